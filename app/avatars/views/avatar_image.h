#pragma once

#include "zq_api/profile.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace zq {

class AvatarStore;

// A person's still picture in a square box: the picture uploaded to the relay (from the avatar store
// of the nearest scope), else the picture at the profile's "https://" address, else the shipped
// character picture or a still drawing of the drawn character. A web picture that fails shows the
// shipped picture, or the still drawing for a drawn person or animal.
class AvatarImage : public QWidget {
    Q_OBJECT
public:
    AvatarImage(Profile profile, double size, QWidget *parent = nullptr);

    const Profile &profile() const { return _profile; }
    void setProfile(Profile profile);
    QSize sizeHint() const override;

    // What the box shows now: "uploaded", "network", "asset" or "drawn".
    QString showing() const { return _showing; }

    // Paints the picture of `profile` into `box`; `context` finds the avatar store. Gives what it showed.
    static QString paintProfile(QPainter &painter, const Profile &profile, const QRectF &box, const QWidget *context,
                                QImage *kept = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _listen();

    Profile _profile;
    double _size;
    QString _showing;
    QImage _kept; // the last uploaded picture, shown while a new one loads
    QPointer<AvatarStore> _store;
};

} // namespace zq
