#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace zq {

class AnimationSwitch;

// Holds one Couch view made for the desktop's animation switch, and makes it again when the switch
// flips: the Couch's decorations read the switch as they start, so a new view starts or stills them.
class CouchMotionFrame : public QWidget {
    Q_OBJECT
public:
    using Build = std::function<QWidget *(bool reduced, QWidget *parent)>;

    // `source` may be none (always animated); it outlives the frame.
    CouchMotionFrame(const AnimationSwitch *source, Build build, QWidget *parent = nullptr);

    QWidget *content() const { return _content; }
    bool reduced() const { return _reduced; }

private:
    void _build();

    const AnimationSwitch *_source;
    Build _make;
    QPointer<QWidget> _content;
    bool _reduced = false;
};

} // namespace zq
