/*
 * Draws what a gesture adds to a character beyond its pose: a held prop, decorations, a partner's
 * heart and cheek glows, and a blanket. The renderer calls details after the body painter; it
 * packs painter, rig, time and partner flag into one frame and hands that to drawing functions
 * found in the gesture table. Prop, star and flower are plain shape routines that use the
 * painter's current transform. Layering is purely call order, so later shapes cover earlier ones.
 * Only constant colours and the list of prop names outlive a call.
 */
#include "zq_motion/character/props.h"

#include "zq_motion/character/gesture_table.h"
#include "zq_motion/character/painter.h"
#include "zq_motion/character/path_builder.h"
#include "zq_motion/character/props_p.h"

#include <cmath>

namespace zq {
namespace {

using std::cos;
using std::sin;

// Exact, case-sensitive comparison that builds no temporary QString.
bool is(const QString &value, const char *text)
{
    return value == QLatin1String(text);
}

void disc(const Painter &pt, double cx, double cy, double r, const QColor &colour)
{
    pt.flat(oval(cx - r, cy - r, 2 * r, 2 * r), colour);
}

// Each palette colour is parsed on first use and then shared, so the returned reference stays
// valid between calls.
const QColor &pink()
{
    static const QColor c = rgb("D999AF");
    return c;
}
const QColor &gold()
{
    static const QColor c = rgb("E8BA64");
    return c;
}
const QColor &sage()
{
    static const QColor c = rgb("8FAC90");
    return c;
}
const QColor &plum()
{
    static const QColor c = rgb("66536C");
    return c;
}
const QColor &cream()
{
    static const QColor c = rgb("FFF1D6");
    return c;
}

} // namespace

void Props::star(const Painter &pt, const QColor &colour, double cx, double cy, double r)
{
    PathBuilder b;
    for (int k = 0; k < 10; ++k) {
        // Ten corners 36 degrees apart alternate between the full radius and 0.43 of it. With r =
        // 10, k = 0 gives (cx, cy - 10), the top point, and k = 1 an inner corner near (cx + 2.5,
        // cy - 3.5).
        const double a = k * M_PI / 5, d = k % 2 == 0 ? r : 0.43 * r;
        const double x = cx + d * sin(a), y = cy - d * cos(a);
        if (k == 0)
            b.M(x, y);
        else
            b.L(x, y);
    }
    pt.flat(b.Z(), colour);
}

void Props::flower(const Painter &pt, const QColor &colour)
{
    for (int k = 0; k < 6; ++k) {
        const double a = k * M_PI / 3;
        disc(pt, 4 + 4.8 * cos(a), -20 + 4.8 * sin(a), 4, colour);
    }
    // The petals stop 0.8 short of the centre (4.8 - 4), so this disc goes last to close the gap
    // and cover their inner ends.
    disc(pt, 4, -20, 2.4, rgb("EAC477"));
}

void Props::prop(const QString &name, const Painter &pt, double x, double y, PropOptions options)
{
    // A new prop needs an entry here as well as a branch below, or it draws nothing. "blanket" is
    // absent because _blanket draws it.
    static const QStringList known = {"cookie", "flag", "pompom", "teapot", "camera", "watch", "bag", "can", "plant", "cup"};
    if (!known.contains(name))
        return;
    QPainter &p = pt.canvas.painter();
    p.save();
    // Translating before scaling keeps x and y in the caller's units: with x = 100 and scale 2,
    // the cookie's left edge at -22 lands at 56.
    p.translate(x, y);
    p.scale(options.scale, options.scale);
    if (is(name, "cookie")) {
        pt.ellipse(-22, -22, 44, 44, rgb("DBB07A"));
        for (auto [cx, cy] : {std::pair{-9.0, -9.0}, std::pair{10.0, -3.0}, std::pair{-4.0, 11.0}})
            disc(pt, cx, cy, 3, plum());
        if (options.partner)
            pt.heart(pink(), 0, -2, 11);
    } else if (is(name, "flag")) {
        pt.line(segment(-14, 35, -14, -33), plum(), 3);
        pt.material(PathBuilder().M(-13, -32).Q(5, -40, 24, -26).L(24, -1).Q(5, -15, -13, -6).Z(), cream());
        if (options.partner)
            pt.heart(pink(), 5, -19, 10);
        else
            flower(pt, sage());
    } else if (is(name, "pompom")) {
        for (int k = 0; k < 14; ++k) {
            const double a = k * M_PI / 7;
            // The control point lies halfway along the same ray, so each strand is straight and 30
            // long. An even number of strands keeps the two colours alternating all the way round.
            pt.line(PathBuilder().M(0, 0).Q(15 * cos(a), 15 * sin(a), 30 * cos(a), 30 * sin(a)), k % 2 == 0 ? pink() : gold(), 5);
        }
    } else if (is(name, "teapot")) {
        pt.ellipse(-29, -14, 52, 35, sage());
        pt.line(oval(13, -12, 26, 28), sage(), 6);
        pt.material(PathBuilder().M(-23, -4).L(-44, -19).Q(-46, -30, -50, -24).L(-38, 8).L(-22, 14).Z(), sage());
        pt.flat(rounded(-17, -20, 30, 8, 4), plum());
        pt.flat(oval(-5, -27, 9, 9), gold());
    } else if (is(name, "camera")) {
        pt.material(rounded(-31, -21, 62, 43, 8), rgb("A6B9CF"));
        pt.flat(rounded(-20, -28, 20, 11, 3), plum());
        pt.ellipse(-15, -15, 30, 30, plum());
        pt.ellipse(-9, -9, 18, 18, rgb("D4E4EB"));
        pt.flat(oval(20, -13, 6, 6), gold());
    } else if (is(name, "watch")) {
        pt.line(segment(0, -21, 0, 21), sage(), 12);
        // The dial covers the middle of the strap: 13 of the 21 units on either side, leaving the
        // ends visible.
        pt.ellipse(-13, -13, 26, 26, cream());
        pt.line(PathBuilder().M(0, -8).L(0, 0).L(7, 4), plum(), 2);
    } else if (is(name, "bag")) {
        pt.material(rounded(-25, -19, 50, 46, 8), rgb("C89571"));
        pt.line(rounded(-12, -30, 24, 16, 6), plum(), 4);
        pt.line(PathBuilder().M(-9, -15).L(-9, 22).M(11, -15).L(11, 22), cream(), 3);
    } else if (is(name, "can")) {
        pt.material(rounded(-24, -15, 43, 33, 7), sage());
        pt.line(oval(8, -28, 31, 32), sage(), 5);
        pt.material(PathBuilder().M(-23, -5).L(-44, -25).L(-49, -18).L(-28, 12).Z(), sage());
        pt.line(segment(-50, -27, -56, -19), plum(), 5);
    } else if (is(name, "plant")) {
        pt.material(PathBuilder().M(-20, 0).L(20, 0).L(14, 32).L(-14, 32).Z(), rgb("CB957E"));
        pt.line(segment(0, 0, 0, -42), sage(), 4);
        pt.ellipse(-26, -42, 28, 14, sage());
        pt.ellipse(0, -29, 28, 14, sage());
    } else if (is(name, "cup")) {
        pt.material(rounded(-22, -16, 39, 31, 6), cream());
        pt.line(oval(11, -10, 21, 20), cream(), 5);
        pt.flat(oval(-20, -19, 35, 10), rgb("A57551"));
        pt.line(PathBuilder().M(-9, -25).Q(-16, -33, -9, -41).M(3, -25).Q(-4, -33, 3, -41), withAlpha(gold(), 0.65), 2);
    }
    p.restore();
}

void Props::details(const QString &gesture, const CharacterLook &look, const Rig &rig, const Painter &pt, double t)
{
    const bool partner = is(look[QStringLiteral("affection")], "partner");
    const GestureFrame frame{pt, rig, t, partner};

    // 1. The prop in the hands, as the gesture that holds it draws it.
    if (!rig.prop.isEmpty()) {
        // The lookup goes by the prop the rig holds, not by the gesture name, and the first
        // matching entry that has a drawing function wins.
        for (const GestureDefinition &holder : gestureTable()) {
            if (holder.held && rig.prop == QLatin1String(holder.prop.data(), qsizetype(holder.prop.size()))) {
                holder.held(frame);
                break;
            }
        }
    }

    // 2. The gesture's decorations.
    const GestureDefinition *definition = findGesture(gesture);
    // An identifier missing from the table gives null: no decorations, yet a partner look still
    // gets the heart below.
    if (definition && definition->decorations)
        definition->decorations(frame);

    // 3. A partner's floating heart and cheek glows, with any identifier but rest and the
    // gestures that go without them.
    if (partner && !is(gesture, "idle") && (!definition || definition->partnerHeart)) {
        // The heart bobs 8 units either side of y = 124. Reduced motion passes a fixed t of 2.5,
        // which holds it near y = 116.
        pt.heart(rgb("DD91A9"), 302, 124 + 8 * sin(2 * t), 13);
        pt.blush(142, 208);
        pt.blush(258, 208);
    }
}

void _blanket(const Painter &pt)
{
    pt.material(PathBuilder().M(128, 269).Q(200, 289, 272, 269).L(278, 384).Q(200, 411, 122, 384).Z(), rgb("B5B6CC"));
    PathBuilder stripes;
    // Eight stripes, from x = 139 to 265 inclusive, each leaning 3 units left towards the hem.
    // Their span of y = 290 to 381 stays inside the blanket's curved edges.
    for (double x = 139; x <= 265; x += 18)
        stripes.M(x, 290).L(x - 3, 381);
    // A plain stroke, not through the drawing style.
    QPainter &p = pt.canvas.painter();
    p.setPen(QPen(rgb("DAD8E6"), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(stripes);
}

} // namespace zq
