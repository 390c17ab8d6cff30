/*
 * Draws a shaded band and stands two characters on it, the friend's and the user's. New values go
 * through the play object, which decides each profile's current gesture; both views are then
 * rebuilt from the stored values. The play object's change signal triggers the same rebuild, so a
 * gesture can start or end without new values.
 */
#include "app/chats/views/gesture_stage.h"

#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>

namespace zq {

GestureStage::GestureStage(MotionServices services, double playSeconds, QWidget *parent)
    : QWidget(parent)
    , _services(services)
    , _play(services.timers, playSeconds)
{
    setFixedHeight(kHeight);
    setAccessibleName(QStringLiteral("Gesture stage"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(40);
    row->addStretch(1);
    CharacterView::Values rest;
    rest.size = kCharacterSize;
    _friend = new CharacterView(rest, services, this);
    rest.mirrored = true;
    _me = new CharacterView(rest, services, this);
    row->addWidget(_friend, 0, Qt::AlignBottom);
    row->addWidget(_me, 0, Qt::AlignBottom);
    row->addStretch(1);
    connect(&_play, &StagePlay::changed, this, &GestureStage::_apply);
}

// Only the friend can rest: a profile whose id matches the user's, ignoring case, never does. A
// friend whose "online" entry is missing counts as offline and rests.
CharacterView::Values GestureStage::_one(const Profile &profile, bool mirrored) const
{
    CharacterView::Values values;
    values.profile = profile;
    values.gesture = _play.gestureOf(profile.id());
    values.size = kCharacterSize;
    values.reduced = _values.reduceMotion;
    values.mirrored = mirrored;
    values.peeking = false;
    const bool mine = profile.id().compare(_values.me.id(), Qt::CaseInsensitive) == 0;
    values.resting = !mine && !profile.toJson().value(QStringLiteral("online")).toBool(false);
    return values;
}

void GestureStage::setValues(Values values)
{
    _values = std::move(values);
    static const Catalogue none;
    // Comes after storing `_values` and before `_apply()`, which reads both the stored profiles
    // and the gestures updated here.
    _play.update(_values.friendProfile.id(), _values.latest, _values.catalogue ? *_values.catalogue : none);
    _apply();
}

void GestureStage::_apply()
{
    _friend->setValues(_one(_values.friendProfile, false));
    _me->setValues(_one(_values.me, true));
}

void GestureStage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient shade(0, 0, 0, height());
    QColor top = theme().palette.lilac;
    top.setAlphaF(0.35);
    shade.setColorAt(0, top);
    shade.setColorAt(1, theme().palette.paper);
    painter.fillRect(rect(), shade);
}

} // namespace zq
