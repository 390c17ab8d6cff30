#pragma once

#include "app/ui/tween.h"
#include "app/watch/views/couch_services.h"
#include "zq_api/watch_party.h"
#include "zq_core/timers.h"

#include <QPoint>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;

namespace zq {

class Button;

// The pop-up card of an invitation: the host waving with a popcorn badge, who invites, and Join,
// With camera and Not now. It rises into place with a springy entrance unless the platform asks for
// still pictures.
class WatchInviteCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 340;
    // Room around the card for its shadow; the card itself starts this far inside the widget.
    static constexpr int shadow = 14;
    static constexpr int rise = 40;
    static constexpr double entranceSeconds = 0.7;

    WatchInviteCard(CouchServices services, WatchParty party, QWidget *parent = nullptr);
    ~WatchInviteCard() override;

    const WatchParty &party() const { return _party; }
    // Where the card stands once its entrance is over; it moves there itself.
    void place(const QPoint &home);
    // How far the entrance has gone, 0 to 1.
    double entrance() const { return _entrance.value(); }
    // The message as shown (cut to three lines).
    QString message() const;
    QString fullMessage() const { return _message; }
    bool hasFigure() const { return _figure != nullptr; }

    Button *joinButton() const { return _join; }
    Button *cameraButton() const { return _camera; }
    Button *laterButton() const { return _later; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _refresh();
    void _step(double entrance);

    CouchServices _services;
    WatchParty _party;
    QString _message;
    QPoint _home;
    Tween _entrance;
    QGraphicsOpacityEffect *_fade = nullptr;
    QWidget *_figure = nullptr;
    QLabel *_text = nullptr;
    Button *_join = nullptr;
    Button *_camera = nullptr;
    Button *_later = nullptr;
};

} // namespace zq
