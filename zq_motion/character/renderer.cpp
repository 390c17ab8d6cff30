#include "zq_motion/character/renderer.h"

#include "zq_paint/canvas.h"
#include "zq_motion/character/animals_p.h"
#include "zq_motion/character/creatures_p.h"
#include "zq_motion/character/gesture_table.h"
#include "zq_motion/character/painter.h"
#include "zq_motion/character/path_builder.h"
#include "zq_motion/character/people_p.h"
#include "zq_motion/character/picture_cache.h"
#include "zq_motion/character/props.h"
#include "zq_motion/character/rig.h"

#include <cmath>

namespace zq {
namespace {

// The picture group of the ground shadow (the people's own groups lie below it).
constexpr int kShadowPicture = 101;

bool is(const QString &value, const char *text)
{
    return value == QLatin1String(text);
}

// The rig a frame draws with: the sampled gesture plus the frame's peeking, mood, sleep and
// closed-eye overrides.
Rig frameRig(const CharacterLook &look, const DrawOptions &o)
{
    Rig rig = Rig::sample(o.gesture, o.still ? 0 : o.time, o.reduced);
    if (o.peeking) {
        rig.leftHand = {145, 241};
        rig.rightHand = {255, 241};
        rig.leftElbow = {131, 281};
        rig.rightElbow = {269, 281};
        rig.tilt = o.reduced ? 0.04 : 0.04 + 0.035 * std::sin(0.8 * o.time);
        rig.mouth = QStringLiteral("soft");
        rig.gesture.clear(); // the hands hold still at the chin, whatever the gesture does
    }
    if (is(o.gesture, "idle") && !o.sleeping) {
        const QString mood = look[QStringLiteral("mood")];
        if (is(mood, "sad")) {
            rig.mouth = QStringLiteral("sad");
            rig.tilt = 0.08;
            rig.eyes = 0.65;
        } else if (is(mood, "happy")) {
            rig.eyes = 0.3;
            rig.mouth = QStringLiteral("open");
        } else if (is(mood, "plans")) {
            rig.mouth = QStringLiteral("oh");
            rig.tilt = -0.08;
        }
    }
    if (o.sleeping) {
        rig.eyes = 0.06;
        rig.mouth = QStringLiteral("soft");
        rig.tilt = 0.12;
        rig.bob = o.reduced ? 0 : std::sin(1.1 * o.time);
        rig.effect = 1;
    }
    if (o.eyesClosed)
        rig.eyes = std::min(rig.eyes, 0.06);
    return rig;
}

// The floating effect of a gesture: blown heart, bobbing hearts, sleepy letters or confetti.
void _effects(const Painter &pt, const QString &gesture, const Rig &rig, double t)
{
    if (!(rig.effect > 0))
        return;
    if (const GestureDefinition *definition = findGesture(gesture); definition && definition->effect)
        definition->effect(pt, rig, t);
}

// The birthday party hat, worn on the head: it turns (and, on a young face, grows) with the head
// group of the body painters. The jumper lies under the arms (drawn with them).
void _birthdayHat(const CharacterLook &look, const Painter &pt, const Rig &rig)
{
    QPainter &p = pt.canvas.painter();
    p.save();
    const double pivot = look.isHuman() ? 228 : 229;
    p.translate(200, pivot);
    p.rotate(rig.tilt * 180 / M_PI);
    p.translate(-200, -pivot);
    if (look.isHuman() && is(look[QStringLiteral("ageLook")], "Young")) {
        p.translate(200, 170);
        p.scale(1.045, 1.045);
        p.translate(-200, -170);
    }
    pt.flat(PathBuilder().M(155, 91).L(200, 8).L(245, 91).Z(), rgb("EAC25D"));
    pt.flat(oval(188, 0, 24, 24), rgb("D985BC"));
    pt.line(segment(158, 91, 241, 91), rgb("A888D4"), 9);
    p.setPen(Qt::NoPen);
    p.setBrush(rgb("FFF1BC"));
    for (auto [x, y] : {std::pair{184.0, 50.0}, std::pair{205.0, 66.0}, std::pair{196.0, 28.0}})
        p.drawEllipse(QRectF(x, y, 7, 7));
    p.restore();
}

} // namespace

void CharacterRenderer::draw(QPainter &target, const QSizeF &size, const CharacterLook &look, const DrawOptions &o)
{
    const double k = std::min(size.width() / 400, size.height() / 460);
    // A zero or broken size draws nothing (a zero scale would only make Qt complain).
    if (!(k > 0) || !std::isfinite(k))
        return;
    target.save();
    target.translate((size.width() - 400 * k) / 2, (size.height() - 460 * k) / 2);
    target.scale(k, k);
    {
        Canvas canvas(target);
        const Painter painter(canvas, look.style());
        const Rig rig = frameRig(look, o);

        // The ground shadow: a wide faint fill that Qt would hand to its thread pool on every frame;
        // as a picture it is a plain copy.
        PictureCache::draw(look, kShadowPicture, painter, [](const Painter &q) { q.flat(oval(135, 416, 130, 13), rgb("796754", 0.1)); },
                           {}, QRectF(130, 410, 140, 25));

        target.translate(200, 400 + rig.bob);
        target.rotate(rig.lean * 180 / M_PI);
        target.translate(-200, -400);

        if (look.isHuman())
            _human(look, painter, rig);
        else if (const Species *species = findSpecies(look.character()))
            _species(look, painter, rig, *species, o.time);
        else
            _creature(look, painter, rig, o.time);

        Props::details(o.gesture, look, rig, painter, o.reduced ? 2.5 : o.time);
        if (is(look[QStringLiteral("birthday")], "yes"))
            _birthdayHat(look, painter, rig);
        if (is(look[QStringLiteral("mood")], "sad"))
            painter.flat(oval(246, 188, 7, 14), rgb("81B6D5"));
        if (o.sleeping)
            _effects(painter, QStringLiteral("goodnight"), rig, o.reduced ? 0 : o.time);
        else if (!o.reduced)
            _effects(painter, o.gesture, rig, o.time);
    }
    target.restore();
}

} // namespace zq
