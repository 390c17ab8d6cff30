/*
 * Makes its single child view again when the platform's animation setting changes. _build() stores
 * the setting and the change handler compares against it, so a signal that leaves the setting as
 * it was keeps the view and its state.
 */
#include "app/watch/views/couch_motion_frame.h"

#include "app/ui/platform_motion.h"
#include "platform/animation_switch.h"

#include <QVBoxLayout>

namespace zq {

CouchMotionFrame::CouchMotionFrame(const AnimationSwitch *source, Build build, QWidget *parent)
    : QWidget(parent), _source(source), _make(std::move(build))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (_source) {
        connect(_source, &AnimationSwitch::changed, this, [this] {
            if (platformDisablesAnimations(_source) != _reduced)
                _build();
        });
    }
    _build();
}

void CouchMotionFrame::_build()
{
    _reduced = platformDisablesAnimations(_source);
    // The switch, not the view, calls: the old view can go at once.
    delete _content;
    _content = _make(_reduced, this);
    // A builder may return null; the frame then stays empty.
    if (_content)
        layout()->addWidget(_content);
}

} // namespace zq
