// The drawn people: body, clothing, head with face and hair, and the arms that every kind shares.

#include "zq_motion/character/people_p.h"

#include "zq_motion/character/painter.h"
#include "zq_motion/character/path_builder.h"
#include "zq_motion/character/picture_cache.h"
#include "zq_motion/character/props_p.h"
#include "zq_motion/character/rig.h"
#include "zq_motion/character/wardrobe.h"
#include "zq_motion/character/wardrobe_p.h"

#include <cmath>
#include <utility>

namespace zq {
namespace {

const QColor kWhite(255, 255, 255);
// The picture group of a hand; the person's own groups are numbered below it.
constexpr int kHandPicture = 100;
// The person's picture groups: what the look alone decides, and the eyes and mouth the rig picks.
namespace group {
// Numbered in drawing order: each later group is painted over the earlier ones.
enum : int { body = 1, headUnder, eyes, face, mouth, headOver };
} // namespace group

// Exact and case-sensitive: an unknown value matches nothing and ends in the caller's default.
bool is(const QString &value, const char *text)
{
    return value == QLatin1String(text);
}

// The body width of a look's build.
double bodyWidth(const CharacterLook &look)
{
    // A look without this trait yields "None", which, like other unlisted values, gets the middle
    // width of 92.
    const QString build = look[QStringLiteral("bodyBuild")];
    if (is(build, "Slim"))
        return 78;
    if (is(build, "Athletic"))
        return 105;
    if (is(build, "Heavy"))
        return 122;
    return 92;
}

// The front hair: the wardrobe's styles, curls and waves, or the plain cap, and a tie for tied-up hair.
// The ring of curls of the curly and wavy styles that the wardrobe does not draw itself.
bool hasCurlRing(const CharacterLook &look)
{
    // Case-sensitive, so a style matches on the lower-case word anywhere in its name.
    const QString style = look[QStringLiteral("hairStyle")];
    return style.contains(QLatin1String("curly")) || style.contains(QLatin1String("wavy"));
}

// The centre of curl i of the ring, from the lower left of the face over the crown to the lower right.
std::pair<double, double> curlCentre(int i, bool longHair)
{
    // The same counts stand in curlUnderlay and _hair and must change together: i has to run from
    // 0 to n - 1 for the ring to cover its arc.
    const int n = longHair ? 22 : 12;
    const double span = longHair ? 4.6 : 3.5, start = longHair ? -0.72 : -0.18;
    const double amplitude = longHair ? 77 : 67;
    // x mirrors about 200, and a quarter turn gives the crown. For short hair, i = 0 gives a =
    // -0.18 and a centre near (125, 157); i = 11 gives a = 3.32 and a centre near (275, 157),
    // while the crown peaks at 145 - 67 = 78. Long hair starts and ends lower, near y = 196.
    const double a = start + span * i / (n - 1);
    return {200 - 76 * std::cos(a), 145 - amplitude * std::sin(a)};
}

// Hair behind the face between the curls' centres: the face covers most of it, and what shows
// closes the crevices between the crown curls and the forehead.
void curlUnderlay(const Painter &pt, const QColor &hair, bool longHair)
{
    const int n = longHair ? 22 : 12;
    PathBuilder ring;
    for (int i = 0; i < n; ++i) {
        const auto [x, y] = curlCentre(i, longHair);
        if (i == 0)
            ring.M(x, y);
        else
            ring.L(x, y);
    }
    // Closes straight across the face from the last curl to the first. The fill has no outline,
    // and its edge runs from curl centre to curl centre, where the curls themselves cover it.
    ring.Z();
    pt.flat(ring, hair);
}

// Tries the sources in order: nothing for "Bald", then the wardrobe, then the ring or the plain
// cap. When the wardrobe has drawn the hair the method returns at once, so the tied knot below is
// not added to it.
void _hair(const CharacterLook &look, const Painter &pt, const QColor &hair, bool longHair)
{
    const QString style = look[QStringLiteral("hairStyle")];
    if (is(style, "Bald"))
        return;
    if (Wardrobe::frontHair(look, pt, hair))
        return;
    const QColor hl = mix(hair, kWhite, 0.16);
    if (hasCurlRing(look)) {
        const int n = longHair ? 22 : 12;
        // Wavy hair gets larger curls than curly hair; a style naming both counts as curly.
        // Neighbours overlap, and later curls lie over earlier ones.
        const double radius = style.contains(QLatin1String("curly")) ? 19 : 24;
        for (int i = 0; i < n; ++i) {
            const auto [x, y] = curlCentre(i, longHair);
            pt.material(oval(x - radius, y - radius, 2 * radius, 2 * radius), hair);
            pt.line(PathBuilder().M(x - 0.6 * radius, y + 3).C(x - 0.8 * radius, y - 0.7 * radius, x + 0.6 * radius, y - 0.8 * radius, x + 0.45 * radius, y),
                    hl, 2);
        }
    } else {
        _cap(pt, hair, hl);
    }
    if (style.startsWith(QLatin1String("Tied"))) {
        // The knot, a highlight ring in it and the accent-coloured band at its base, painted in
        // that order so the band crosses the knot.
        pt.material(oval(249, 70, 47, 48), hair);
        pt.line(oval(252, 75, 36, 36), mix(hair, kWhite, 0.15), 2);
        pt.line(segment(256, 111, 274, 116), pt.accent, 5);
    }
}

// Headwear over the hair: the wardrobe's, or a cap, beanie, hat, turban or hijab of the person's own.
void _headwear(const CharacterLook &look, const Painter &pt, const QColor &topColour)
{
    // A true result means the wardrobe has drawn the piece. Names that neither it nor the branches
    // below know leave the head bare.
    if (Wardrobe::headwear(look, pt))
        return;
    const QString wear = look[QStringLiteral("headwear")];
    if (is(wear, "Cap")) {
        pt.material(PathBuilder().M(128, 116).C(125, 55, 263, 53, 271, 117).Z(), topColour);
        pt.material(PathBuilder().M(149, 109).Q(235, 97, 286, 122).Q(261, 142, 196, 128).Z(), mix(topColour, pt.ink, 0.08));
    } else if (is(wear, "Beanie")) {
        pt.material(PathBuilder().M(126, 117).C(120, 47, 280, 47, 274, 117).Z(), topColour);
        pt.material(rounded(123, 109, 154, 26, 9), topColour);
        pt.material(oval(186, 52, 28, 27), topColour);
    } else if (is(wear, "Hat")) {
        pt.material(rounded(150, 62, 100, 68, 24), rgb("C8AA7D"));
        pt.material(oval(111, 108, 178, 28), rgb("DCC29A"));
        pt.material(rounded(150, 102, 100, 13, 3), rgb("9C7D70"));
    } else if (is(wear, "Turban")) {
        const QPainterPath turban = PathBuilder().M(123, 131).C(111, 53, 168, 55, 200, 62).C(232, 55, 289, 53, 277, 131).Q(235, 126, 200, 112).Q(165, 126, 123, 131).Z();
        pt.material(turban, rgb("8F9CA8"));
        // The wraps stay on the cloth: the lowest would otherwise start below its edge, on the forehead.
        QPainter &p = pt.canvas.painter();
        // The clip must end with this save and restore, or it would cut off everything painted on
        // the head afterwards.
        p.save();
        clipTo(p, turban);
        for (int i = 0; i < 5; ++i) {
            const double y = 73 + 10 * i;
            pt.line(PathBuilder().M(132, y + 27).Q(195, y + 10, 250, y - 2), rgb("BBC4CC"), 2);
        }
        p.restore();
    } else if (is(wear, "Hijab")) {
        // Just the front of the hijab. The larger back piece is painted in _human before the face,
        // in the same colour, so a change of colour belongs in both places.
        pt.material(PathBuilder().M(122, 181).C(101, 85, 148, 58, 200, 70).C(255, 58, 299, 91, 278, 181).C(271, 110, 238, 111, 200, 94).C(165, 117, 133, 112, 122, 181).Z(),
                    rgb("BA9ABD"));
        pt.line(PathBuilder().M(119, 202).Q(137, 258, 253, 258).M(128, 218).Q(174, 266, 258, 250), rgb("9C7FA5"), 2);
    }
}

} // namespace

// Paints back to front: body, blanket, head, arms. The head parts share a tilted coordinate frame,
// while body and arms stay in the untilted one. A still group must not read the rig; whatever does
// belongs in a group that passes the rig's value along as its variant, as eyes and mouth do.
void _human(const CharacterLook &look, const Painter &pt, const Rig &rig)
{
    // The layers that depend on the look alone come in four still groups (cached as pictures);
    // the eyes, mouth and arms, which the rig moves, are drawn between them as they are.
    QPainter &p = pt.canvas.painter();
    const QColor skin = Wardrobe::skinOf(look), hair = Wardrobe::hairOf(look), topColour = Wardrobe::topOf(look);
    const double W = bodyWidth(look);
    const QString headwear = look[QStringLiteral("headwear")];
    const QString hairStyle = look[QStringLiteral("hairStyle")];
    // These two hide all hair: back hair, curls and front hair are skipped. Other headwear sits on
    // top of the hair, and facial hair is drawn in either case.
    const bool covered = is(headwear, "Hijab") || is(headwear, "Turban");
    const bool longHair = hairStyle.startsWith(QLatin1String("Long")) || hairStyle.startsWith(QLatin1String("Tied"));
    const bool girl = is(look[QStringLiteral("figure")], "Girl");
    const QString age = look[QStringLiteral("ageLook")];
    const QString facialHair = look[QStringLiteral("facialHair")];
    // Used in two groups that must agree: with curls the blush is painted in headUnder, without
    // them in face. A different test in one of them would paint the cheeks twice or not at all.
    const bool curls = !covered && hasCurlRing(look);

    // Back hair comes before the top so that it hangs behind the shoulders. The neck goes over the
    // top, and the collar closes over the neck.
    PictureCache::draw(look, group::body, pt, [&](const Painter &q) {
        Wardrobe::legs(look, q, skin, W);
        if (!covered)
            Wardrobe::backHair(look, q, hair);
        Wardrobe::top(look, q, topColour, W);
        q.ellipse(184, 216, 32, 28, skin);
        Wardrobe::collar(look, q, topColour, W);
    });
    // Between body and head, so the blanket wraps the body while face and arms stay in front.
    if (is(rig.prop, "blanket"))
        _blanket(pt);

    p.save();
    // Turns the head about the neck at (200, 228). The tilt is in radians and Qt wants degrees:
    // 0.1 becomes about 5.7.
    p.translate(200, 228);
    p.rotate(rig.tilt * 180 / M_PI);
    p.translate(-200, -228);
    // Inside the tilt, so the enlarged head turns with it. It grows about (200, 170): the top of
    // the face at y = 88 moves to about 84.3, and the face's centre stays put.
    if (is(age, "Young")) {
        p.translate(200, 170);
        p.scale(1.045, 1.045);
        p.translate(-200, -170);
    }
    PictureCache::draw(look, group::headUnder, pt, [&](const Painter &q) {
        if (is(headwear, "Hijab"))
            q.material(PathBuilder().M(110, 231).C(100, 73, 134, 62, 200, 63).C(266, 62, 300, 73, 290, 231).Q(260, 281, 200, 267).Q(140, 281, 110, 231).Z(),
                       rgb("BA9ABD"));
        if (curls)
            curlUnderlay(q, hair, longHair);
        // The ears go on before the face, which then covers their inner edges.
        q.ellipse(119, 157, 27, 43, skin);
        q.ellipse(254, 157, 27, 43, skin);
        const QString shape = look[QStringLiteral("faceShape")];
        // Face width and chin height. Round and heart faces change the width, square ones raise
        // the chin; other values keep these defaults.
        double fw = girl ? 132 : 138, chin = girl ? 226 : 230;
        if (is(shape, "Round"))
            fw = girl ? 140 : 146;
        else if (is(shape, "Heart"))
            fw = girl ? 124 : 130;
        else if (is(shape, "Square"))
            chin = girl ? 220 : 224;
        // Both halves mirror about x = 200. With a width of 138, r is 69, and the cheeks end at x
        // = 131 and 269 at y = 178.
        const double r = fw / 2;
        q.material(PathBuilder()
                       .M(200, 88)
                       .C(200 + r, 84, 206 + r, 130, 200 + r, 178)
                       .C(200 + r, 215, 234, chin, 200, chin)
                       .C(166, chin, 200 - r, 215, 200 - r, 178)
                       .C(194 - r, 130, 200 - r, 84, 200, 88)
                       .Z(),
                   skin);
        // Under curls the cheeks' blush goes on before the hair, so that it never tints a curl.
        if (curls) {
            q.blush(151, 187);
            q.blush(249, 187);
        }
        if (!covered)
            _hair(look, q, hair, longHair);
    });

    // An eye colour without a swatch falls back to this dark brown.
    const QColor iris = Wardrobe::swatch(QStringLiteral("eyeColor"), look[QStringLiteral("eyeColor")]).value_or(rgb("492F24"));
    // The openness is part of the variant with 17 significant digits, enough to tell any two
    // different doubles apart, so a blink cannot pick up a picture of another openness. The iris
    // needs no place there because it follows from the look.
    PictureCache::draw(
        look, group::eyes, pt,
        [&](const Painter &q) {
            q.eye(iris, true, 170, 161, rig.eyes);
            q.eye(iris, true, 230, 161, rig.eyes);
            // The same 0.2 limit as in Painter::eye: a closed eye is a single lid curve and gets
            // no lashes.
            if (girl && rig.eyes >= 0.2) {
                const double e = rig.eyes;
                PathBuilder lashes;
                // s mirrors the lashes to the outer corner of each eye, and y follows the lid: 148
                // for a fully open eye, 154.5 at half openness.
                for (auto [x, s] : {std::pair{170.0, -1}, std::pair{230.0, 1}}) {
                    const double y = 161 - 13 * e;
                    lashes.M(x + 10 * s, y).Q(x + 15 * s, y - 4, x + 18 * s, y - 3);
                    lashes.M(x + 12 * s, y + 5 * e).Q(x + 17 * s, y + 3 * e, x + 20 * s, y + 5 * e);
                }
                q.line(lashes, q.ink, 2.2);
            }
        },
        QString::number(rig.eyes, 'g', 17), QRectF(130, 110, 140, 80));
    // The cheeks and beard must be down before the mouth, which the next group paints over them.
    PictureCache::draw(look, group::face, pt, [&](const Painter &q) {
        for (int s : {-1, 1})
            q.line(PathBuilder().M(200 + 17 * s, 137).Q(200 + 31 * s, 130, 200 + 43 * s, 138), hair, 4);
        // Left open on purpose of shape: the fill closes it implicitly, but the outline follows
        // just the drawn curve. The brows above take the hair colour even when the hair itself is
        // hidden or bald.
        q.material(PathBuilder().M(199, 163).Q(193, 180, 200, 180).Q(209, 180, 206, 176), mix(skin, kWhite, 0.08), false);
        if (!curls) {
            q.blush(151, 187);
            q.blush(249, 187);
        }
        Wardrobe::faceDetail(look, q, skin);
        if (is(facialHair, "Goatee"))
            Wardrobe::goatee(q, hair);
        if (is(facialHair, "Full beard")) {
            q.material(PathBuilder().M(137, 184).Q(151, 205, 174, 194).Q(200, 185, 226, 194).Q(249, 205, 263, 184).C(261, 243, 139, 243, 137, 184).Z(),
                       hair);
            // Clears a patch of skin in the beard, from x = 177 to 223, for the mouth that
            // follows.
            q.ellipse(177, 187, 46, 28, skin);
        } else if (is(facialHair, "Stubble")) {
            PathBuilder dots;
            for (int j = 0; j < 44; ++j) {
                // A fixed scatter, the same on each redraw. 17 and 99 share no factor, so all 44
                // marks differ in dx. For j = 1 the offsets are 17 and 7, a short stroke from
                // (168, 212) to (169, 214).
                const double dx = (17 * j) % 99, dy = (7 * j) % 15;
                dots.M(151 + dx, 205 + dy).L(152 + dx, 207 + dy);
            }
            q.line(dots, withAlpha(hair, 0.5), 0.8);
        }
    });
    // The mouth's name serves as the variant because it is all that Painter::mouth takes from the
    // rig.
    PictureCache::draw(look, group::mouth, pt, [&](const Painter &q) { q.mouth(rig, true); }, rig.mouth, QRectF(170, 170, 60, 60));
    // On top of the mouth, so that a moustache overlaps the upper lip. Full beard and goatee
    // include the moustache, too.
    PictureCache::draw(look, group::headOver, pt, [&](const Painter &q) {
        if (is(facialHair, "Mustache") || is(facialHair, "Full beard") || is(facialHair, "Goatee"))
            q.material(PathBuilder().M(200, 186).C(183, 176, 185, 193, 174, 191).Q(186, 203, 200, 191).Q(214, 203, 226, 191).C(215, 193, 217, 176, 200, 186).Z(),
                       hair);
        if (is(age, "Senior")) {
            const QColor lines = mix(skin, q.ink, 0.24);
            for (double y : {118.0, 123.0})
                q.line(PathBuilder().M(182, y).Q(200, y - 4, 218, y), lines, 1);
            for (int s : {-1, 1})
                q.line(segment(200 + 47 * s, 164, 200 + 55 * s, 168), lines, 1);
        }
        Wardrobe::eyewear(look, q);
        const QString earrings = look[QStringLiteral("earrings")];
        // A look without the key also yields "None" and gets no earrings. Values other than
        // "Hoops" become studs.
        if (!is(earrings, "None")) {
            for (double x : {132.0, 268.0}) {
                if (is(earrings, "Hoops"))
                    q.line(oval(x - 5, 192, 10, 16), rgb("E2B65B"), 3);
                else
                    q.flat(oval(x - 3, 191, 6, 6), rgb("E2B65B"));
            }
        }
        // Last in the head, so that headwear covers hair, temples and whatever it overlaps of the
        // eyewear.
        _headwear(look, q, topColour);
    });
    // Ends the tilt and the youthful scaling before the arms, whose rig points are used as they
    // stand, not turned with the head.
    p.restore();

    _arms(look, pt, rig, skin, topColour, true);
}

// Drawn at fixed coordinates, without regard to the body's width.
void _birthdayJumper(const Painter &pt)
{
    pt.material(PathBuilder().M(165, 265).Q(200, 277, 235, 265).Q(253, 268, 268, 294).L(246, 309).L(242, 357).Q(200, 370, 158, 357).L(154, 309)
                    .L(132, 294).Q(147, 268, 165, 265).Z(),
                rgb("D985BC"));
    pt.line(PathBuilder().M(174, 270).Q(200, 291, 226, 270), rgb("F8D8E9"), 5);
    QPainter &p = pt.canvas.painter();
    // Pen and brush stay changed on the shared painter after this. The calls that follow through
    // Painter's fills and strokes set their own.
    p.setPen(Qt::NoPen);
    p.setBrush(rgb("F7DA80"));
    for (double y : {281.0, 306.0, 331.0})
        p.drawEllipse(QRectF(195, y, 10, 10));
    pt.flat(PathBuilder().M(177, 302).L(181, 312).L(191, 316).L(181, 320).L(177, 330).L(173, 320).L(163, 316).L(173, 312).Z(), rgb("FFF1BC"));
}

// Paints the birthday jumper, then the left arm with its hand, then the right, and finally the
// cup. person switches shoulders, arm width and hand shape; the two colours come from the caller,
// who decides whether the arms look sleeved.
void _arms(const CharacterLook &look, const Painter &pt, const Rig &rig, const QColor &hand, const QColor &arm, bool person)
{
    QPainter &p = pt.canvas.painter();
    // The birthday jumper goes on over the body and under the arms, so that a gesture's arms stay
    // in front of it.
    if (is(look[QStringLiteral("birthday")], "yes"))
        _birthdayJumper(pt);
    const bool penguin = is(look.character(), "penguin");
    for (int s : {-1, 1}) {
        const QPointF handPoint = s < 0 ? rig.leftHand : rig.rightHand;
        const QPointF elbow = s < 0 ? rig.leftElbow : rig.rightElbow;
        // s is -1 for the left and 1 for the right: a person's shoulders are at x = 157 and 243,
        // an animal's at 146 and 254 and lower.
        const QPointF shoulder = person ? QPointF(200 + 43 * s, 253) : QPointF(200 + 54 * s, 285);
        QPainterPath armPath = newPath();
        armPath.moveTo(shoulder);
        // The elbow is the curve's control point: the arm bends toward it without passing through
        // it.
        armPath.quadTo(elbow, handPoint);
        pt.strokeBody(armPath, arm, person ? 29 : (penguin ? 32 : 30));
        // The curve's direction as it arrives at the hand. Hands are drawn pointing up, hence the
        // added quarter turn: an arm going straight up has a = -90 degrees and no rotation, one
        // hanging down has 90 and is turned by 180.
        const double a = std::atan2(handPoint.y() - elbow.y(), handPoint.x() - elbow.x());

        p.save();
        p.translate(handPoint);
        // Clasped hands keep upright and are mirrored instead of rotated: the right one is flipped
        // so that the two face each other.
        if (rig.claspedHands)
            p.scale(-s, 1);
        else
            p.rotate((a + M_PI / 2) * 180 / M_PI);
        // Must name everything the drawing below reads besides the look, or one hand would get
        // another's picture. A person's open hand starts with "01010|", followed by the colour in
        // hex. The side is left out because the drawing does not depend on it, so both hands can
        // share a picture.
        const QString variant = QStringLiteral("%1%2%3%4%5|%6").arg(rig.claspedHands).arg(rig.openHands).arg(is(rig.hand, "thumb"))
                                    .arg(person).arg(penguin).arg(hand.rgba(), 0, 16);
        PictureCache::draw(
            look, kHandPicture, pt,
            [&](const Painter &q) {
                if (rig.claspedHands) {
                    q.ellipse(-11, -2, 21, 25, hand);
                    q.strokeBody(PathBuilder().M(-6, 9).C(-22, -4, -12, -23, 1, -16).L(16, -7), hand, 7);
                    q.strokeBody(PathBuilder().M(-2, 15).Q(6, 25, 16, 30), hand, 7);
                    PathBuilder creases;
                    for (double y : {5.0, 11.0, 17.0})
                        creases.M(-8, y).L(-2, y + 2);
                    q.line(creases, mix(hand, q.ink, 0.25), 0.9);
                } else {
                    // An animal's closed hand is just this oval; the branches below add parts for
                    // people and for open hands.
                    q.ellipse(-13, -15, 26, 31, hand);
                    if (person && rig.openHands) {
                        for (int c = 0; c < 4; ++c) {
                            // Four fingers fan out from the palm: d is -10, -3, 4 and 11, the tips
                            // spread to 1.2 times that, and they end at y = -27, -30, -27 and -24,
                            // so the second is the longest.
                            const double d = 7 * c - 10;
                            q.strokeBody(PathBuilder().M(d, -5).L(1.2 * d, -24 - 3 * (2 - std::abs(c - 1))), hand, 5.5);
                        }
                        q.strokeBody(segment(-9, 1, -21, -8), hand, 7);
                    } else if (person) {
                        q.ellipse(-15, -3, 9, 16, hand);
                        PathBuilder creases;
                        for (double x : {-5.0, 1.0, 7.0})
                            creases.M(x, 4).L(x, 10);
                        q.line(creases, mix(hand, q.ink, 0.2), 0.8);
                    } else if (rig.openHands && penguin) {
                        q.material(PathBuilder().M(-10, 9).C(-20, -9, -8, -35, 0, -37).C(10, -34, 20, -10, 10, 9).Z(), hand);
                    } else if (rig.openHands) {
                        for (double c : {-8.0, 0.0, 8.0})
                            q.ellipse(c - 4, -22 - 0.1 * std::abs(c), 8, 14, hand);
                        const QColor pad = mix(hand, q.ink, 0.35);
                        q.ellipse(-7, -3, 14, 12, pad);
                        for (double x : {-8.0, 0.0, 8.0})
                            q.ellipse(x - 2.5, -17, 5, 6, pad);
                    }
                }
                // Separate from the branches above, so a raised thumb can join any of these hands.
                // It comes last to lie over the palm.
                if (is(rig.hand, "thumb"))
                    q.strokeBody(PathBuilder().M(-5, -4).Q(-21, -25, -10, -31).Q(-3, -35, 0, -19).L(5, -7), hand, 9);
            },
            variant, QRectF(-40, -45, 80, 85));
        p.restore();
    }

    if (is(rig.prop, "cup")) {
        // The cup follows the right hand's position but not its rotation, so it stays upright. A
        // hand at (250, 300) puts its origin at (236, 288).
        const double cx = rig.rightHand.x() - 14, cy = rig.rightHand.y() - 12;
        // The handle comes first so that the cup covers its inner side; the drink's surface then
        // goes over the rim, and the two wisps of steam rise from there.
        pt.line(oval(cx + 25, cy + 2, 18, 22), rgb("EFE6D6"), 5);
        pt.material(rounded(cx - 4, cy - 5, 35, 36, 8), rgb("FFF4E4"));
        pt.material(oval(cx - 3, cy - 8, 33, 10), rgb("7A5944"));
        for (double d : {5.0, 17.0})
            pt.line(PathBuilder().M(cx + d, cy - 17).C(cx + d - 8, cy - 25, cx + d + 8, cy - 31, cx + d, cy - 40),
                    rgb("C3B2A8", 0.65), 2);
    }
}

} // namespace zq
