#pragma once

#include "app/ui/tween.h"
#include "app/watch/views/couch_services.h"
#include "zq_watch/call_link.h"
#include "zq_watch/video_renderer.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace zq {

class Spinner;

// One square of the floating cams: a person's camera picture, or how their call connection is
// doing, with their name (and the muted badge) along the bottom. A new size grows or shrinks into
// place over 250 ms.
class CamTile : public QWidget {
    Q_OBJECT
public:
    CamTile(CouchServices services, QWidget *parent = nullptr);
    ~CamTile() override;

    void set(int size, std::optional<VideoView> video, const QString &name, bool muted, CallLink link);

    // What it shows: the picture, the failure or the waiting spinner.
    bool showsVideo() const { return _video.has_value(); }
    CallLink link() const { return _link; }
    QString name() const { return _name; }
    bool muted() const { return _muted; }
    int targetSize() const { return _target; }

    static QString failedText();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF _waitingText() const;

    CouchServices _services;
    std::optional<VideoView> _video;
    QPointer<VideoRenderer> _renderer;
    QMetaObject::Connection _frames;
    QString _name;
    bool _muted = false;
    CallLink _link = CallLink::connecting;
    int _target = 0;
    Tween _resize;
    Spinner *_spinner;
    QImage _look;
    QString _lookKey;
};

} // namespace zq
