#include "zq_motion/character/props.h"

#include "zq_motion/character/painter.h"
#include "zq_motion/character/path_builder.h"
#include "zq_motion/character/renderer.h"

#include <cmath>

namespace zq {
namespace {

using std::cos;
using std::sin;

bool is(const QString &value, const char *text)
{
    return value == QLatin1String(text);
}

// The non-negative remainder.
double mod(double x, double m)
{
    const double r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

void disc(const Painter &pt, double cx, double cy, double r, const QColor &colour)
{
    pt.flat(oval(cx - r, cy - r, 2 * r, 2 * r), colour);
}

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
    disc(pt, 4, -20, 2.4, rgb("EAC477"));
}

void Props::prop(const QString &name, const Painter &pt, double x, double y, PropOptions options)
{
    static const QStringList known = {"cookie", "flag", "pompom", "teapot", "camera", "watch", "bag", "can", "plant", "cup"};
    if (!known.contains(name))
        return;
    QPainter &p = pt.canvas.painter();
    p.save();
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
    QPainter &p = pt.canvas.painter();
    const bool partner = is(look[QStringLiteral("affection")], "partner");
    const QPointF left = rig.leftHand, right = rig.rightHand;
    const QString &held = rig.prop;

    // 1. The prop in the hands.
    if (is(held, "cookie") || is(held, "flag") || is(held, "watch") || is(held, "bag")) {
        prop(held, pt, right.x(), right.y(), {partner, 1});
    } else if (is(held, "camera")) {
        prop(held, pt, 200, 212, {partner, 1});
    } else if (is(held, "can")) {
        p.save();
        p.translate(right);
        p.scale(-1, 1);
        prop(held, pt, 0, 0, {partner, 1});
        p.restore();
    } else if (is(held, "pompoms")) {
        prop(QStringLiteral("pompom"), pt, left.x(), left.y(), {false, 0.8});
        prop(QStringLiteral("pompom"), pt, right.x(), right.y(), {false, 0.8});
    } else if (is(held, "tea")) {
        p.save();
        p.translate(right);
        p.rotate(-0.25 * 180 / M_PI);
        prop(QStringLiteral("teapot"), pt, 0, 0, {false, 0.75});
        p.restore();
        prop(QStringLiteral("cup"), pt, left.x(), left.y(), {false, 0.7});
        pt.line(PathBuilder().M(right.x() - 33, right.y() - 5).Q(192, 252, left.x(), left.y() - 17), rgb("CDA26F", 0.7), 2);
    } else if (is(held, "headphones")) {
        pt.line(PathBuilder().M(128, 172).C(120, 74, 280, 74, 272, 172), rgb("8778A3"), 11);
        pt.material(rounded(114, 161, 24, 43, 9), rgb("B6A5CB"));
        pt.material(rounded(262, 161, 24, 43, 9), rgb("B6A5CB"));
        pt.material(rounded(right.x() - 12, right.y() - 17, 24, 34, 10), rgb("B6A5CB"));
        pt.ellipse(right.x() - 7, right.y() - 10, 14, 21, rgb("8778A3"));
    }

    // 2. The gesture's decorations.
    if (is(gesture, "checkin")) {
        prop(QStringLiteral("plant"), pt, 319, 368, {false, 0.9});
        for (int i = 0; i < 4; ++i) {
            const double m = mod(0.25 * i + 0.9 * t, 1);
            pt.flat(oval(310 + 5 * (i % 2), 315 + 40 * m, 3, 7), rgb("8FBCCB"));
        }
    } else if (is(gesture, "sob") || is(gesture, "proud") || is(gesture, "laugh")) {
        const bool big = is(gesture, "sob");
        for (int s : {-1, 1}) {
            const double m = mod(0.3 * (s + 1) + 0.8 * t, 1);
            pt.flat(big ? oval(200 + 46 * s, 192 + 94 * m, 9, 18) : oval(200 + 46 * s, 192 + 22 * m, 5, 9), rgb("8AB6D1", 0.85));
        }
    } else if (is(gesture, "breathe")) {
        const double r = 24 + 31 * (sin(1.4 * t - 1.5) + 1) / 2;
        pt.line(oval(200 - r, 290 - r, 2 * r, 2 * r), rgb("93B8AD", 0.55), 3);
    } else if (is(gesture, "music")) {
        for (int i = 0; i < 3; ++i) {
            const double m = mod(25 * i + 15 * t, 75);
            pt.text(i == 1 ? QStringLiteral("\u266B") : QStringLiteral("\u266A"), rgb("A18AB5"), 285 + 12 * i, 140 - m, 19);
        }
    } else if (is(gesture, "whisper")) {
        PathBuilder strokes;
        for (int i = 0; i < 3; ++i) {
            const double h = 13 * i;
            strokes.M(280 + h, 192 - h / 3).L(287 + h, 187 - h / 3);
        }
        pt.line(strokes, rgb("B19CC3"), 2);
    } else if (is(gesture, "fistbump")) {
        star(pt, rgb("EAC775"), right.x() + 18, right.y() - 10, 9 + 3 * sin(5 * t));
    } else if (is(gesture, "photo")) {
        if (t > 1.5) {
            const double opacity = std::max(0.0, 1 - 2 * std::abs(t - 2.2));
            if (opacity > 0)
                pt.faded([&] { star(pt, rgb("FFF3B8"), 244, 187, 28); }, opacity);
        }
        if (t > 2.6) {
            const double k = std::min(1.0, (t - 2.6) / 0.7), y0 = 260 + 50 * k;
            pt.material(rounded(274, y0, 64, 77, 4), rgb("FFF8E9"));
            pt.flat(rounded(280, y0 + 6, 52, 48, 3), rgb("C8DCD4"));
            const double w = partner ? 14 : 23;
            pt.ellipse(290, y0 + 14, w, w, rgb("B79BCB"));
            if (partner) {
                pt.ellipse(309, y0 + 14, 14, 14, rgb("E4B291"));
                pt.heart(rgb("DA94AB"), 306, y0 + 39, 9);
            }
        }
    }

    // 3. A partner's floating heart and cheek glows.
    if (partner && !is(gesture, "idle") && !is(gesture, "wake")) {
        pt.heart(rgb("DD91A9"), 302, 124 + 8 * sin(2 * t), 13);
        pt.blush(142, 208);
        pt.blush(258, 208);
    }
}

void CharacterRenderer::_blanket(const Painter &pt)
{
    pt.material(PathBuilder().M(128, 269).Q(200, 289, 272, 269).L(278, 384).Q(200, 411, 122, 384).Z(), rgb("B5B6CC"));
    PathBuilder stripes;
    for (double x = 139; x <= 265; x += 18)
        stripes.M(x, 290).L(x - 3, 381);
    // A plain stroke, not through the drawing style.
    QPainter &p = pt.canvas.painter();
    p.setPen(QPen(rgb("DAD8E6"), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(stripes);
}

} // namespace zq
