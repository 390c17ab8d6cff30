// The six hand-drawn creatures and the plain figure of any other identifier.

#include "zq_motion/character/creatures_p.h"

#include "zq_motion/character/animals_p.h"
#include "zq_motion/character/painter.h"
#include "zq_motion/character/path_builder.h"
#include "zq_motion/character/people_p.h"
#include "zq_motion/character/props_p.h"
#include "zq_motion/character/rig.h"

#include <cmath>

namespace zq {
namespace {

using std::sin;

// Paints one character back to front onto the painter's canvas, so whatever is drawn later covers
// what came before. The identifier is turned into a kind once, and that kind then picks colours
// and branches in a single pass from tail to arms. Shapes are handed as lambdas to a StillLayers
// object under a group number, while sway, flap and tilt are set on the canvas around those calls.
// The rig supplies head tilt, eye openness, mouth word and prop; the frame time drives only the
// small idle swings.
const QColor kWhite(255, 255, 255);

// An unknown identifier becomes other, which falls through the colour choices to the fox's orange
// body and gets no tail, ears, muzzle or neckwear.
enum class Kind { fox, cat, dragon, bunny, panda, penguin, other };

// Picture groups of the creatures (those of table animals are numbered below 40). The wings are one
// picture, mirrored.
namespace group {
// Values run on from tail, so blanket is 50. Inserting a name in the middle shifts the later ones;
// keep all of them at 40 or above so they stay apart from the table animals' numbers.
enum : int { tail = 40, leftWing, rightWing, body, leftEar, rightEar, head, face, scarfEnd, neck, blanket };
} // namespace group

Kind kindOf(const QString &id)
{
    // Built on the first call and scanned in order. The match is exact and case-sensitive, so
    // "Fox" or an empty identifier ends as other.
    static const std::pair<const char *, Kind> kinds[] = {{"fox", Kind::fox},     {"cat", Kind::cat},     {"dragon", Kind::dragon},
                                                          {"bunny", Kind::bunny}, {"panda", Kind::panda}, {"penguin", Kind::penguin}};
    for (const auto &[name, kind] : kinds)
        if (id == QLatin1String(name))
            return kind;
    return Kind::other;
}

// Runs draw with the origin at (x, y) and the axes turned by radians, then puts the canvas back.
// Translating before rotating makes (x, y) the pivot, so shapes inside use coordinates relative to
// it. QPainter takes degrees, hence the conversion: 0.6 becomes about 34. Any save inside draw
// needs its own restore, or the final restore undoes the wrong state.
template <typename F>
void at(const Painter &pt, double x, double y, double radians, F &&draw)
{
    QPainter &p = pt.canvas.painter();
    p.save();
    p.translate(x, y);
    if (radians != 0)
        p.rotate(radians * 180 / M_PI);
    draw();
    p.restore();
}

} // namespace

void _creature(const CharacterLook &look, const Painter &pt, const Rig &rig, double t)
{
    QPainter &p = pt.canvas.painter();
    const Kind kind = kindOf(look.character());
    const QColor ink = pt.ink, accent = pt.accent;
    const QColor dark = rgb("494044"), cream = rgb("FFF0D9"), sage = rgb("9AA97F"), pink = rgb("ECA8A5");
    const QColor body = rgb(kind == Kind::cat       ? "615C59"
                            : kind == Kind::dragon  ? "A3C694"
                            : kind == Kind::bunny   ? "F4E6D8"
                            : kind == Kind::panda   ? "F3E9DC"
                            : kind == Kind::penguin ? "88B0D3"
                                                    : "ED933F");
    // Paws and limbs differ only for the cat, whose limbs take the sage of its sweater while the
    // paws stay cream. Both colours are used only by the arms at the very end.
    const QColor pawColour = kind == Kind::cat ? cream : kind == Kind::panda ? dark : body;
    const QColor limbColour = kind == Kind::cat ? sage : kind == Kind::panda ? dark : body;
    const QColor footColour = kind == Kind::fox       ? rgb("77503B")
                              : kind == Kind::cat     ? cream
                              : kind == Kind::panda   ? dark
                              : kind == Kind::penguin ? rgb("EEB349")
                                                      : body;
    const QColor iris = kind == Kind::cat ? rgb("8A995B") : rgb("69422F");

    StillLayers layers(look, pt);

    // 1. Tail layer, swaying about its root.
    if (kind == Kind::fox || kind == Kind::cat || kind == Kind::dragon) {
        // The swing is at most 0.07 radians, about 4 degrees either way. It is applied to the
        // canvas and not inside the lambda, so the tail picture itself does not depend on t; keep
        // it that way when adding shapes.
        p.save();
        rotateAbout(pt, 145, 335, 0.07 * sin(2 * t));
        layers.draw(group::tail, [&](const Painter &q) {
            if (kind == Kind::fox) {
                q.material(animal_paths::bushyTail(), body);
                q.material(PathBuilder().M(70, 229).C(55, 258, 55, 285, 60, 299).L(74, 285).L(78, 309).L(92, 287).L(111, 304).C(86, 279, 101, 243, 70, 229).Z(),
                           cream);
            } else if (kind == Kind::cat) {
                q.strokeBody(animal_paths::thinTail(), body, 32);
                // The cream tip is stroked one unit wider than the tail, 33 against 32, so no body
                // colour shows along its edges.
                q.strokeBody(PathBuilder().M(85, 288).Q(81, 278, 84, 270), cream, 33);
            } else {
                q.material(PathBuilder().M(160, 372).C(64, 391, 67, 332, 67, 316).C(91, 359, 126, 329, 148, 324).Z(), body);
                // Spots step down along the tail from (77, 331) to (128, 349).
                for (int i = 0; i < 4; ++i)
                    q.ellipse(77 + 17 * i, 331 + 6 * i, 15, 18, accent);
            }
        }, QRectF(-60, -60, 520, 580));
        p.restore();
    }

    // 2. Dragon wings, the left one first, each the same picture mirrored.
    if (kind == Kind::dragon) {
        // The scale comes before the rotation, so the mirror also reverses the turn and both wings
        // flap symmetrically. The wing root at x 48 lands at 248 for s = 1 and at 152 for s = -1
        // when the angle is zero.
        for (int s : {-1, 1}) {
            p.save();
            p.translate(200, 276);
            p.scale(s, 1);
            p.rotate(0.04 * sin(3 * t) * 180 / M_PI);
            layers.draw(group::rightWing, [&](const Painter &q) {
                q.material(PathBuilder().M(48, 34).C(65, -53, 111, -56, 133, -17).Q(109, -18, 110, 9).Q(83, -2, 81, 25).Q(62, 15, 48, 34).Z(),
                           rgb("BDA4CE"));
                q.line(PathBuilder().M(48, 34).Q(88, -24, 110, -31).M(81, 25).Q(86, -6, 110, -31), rgb("8E83A3"), 2);
            }, QRectF(20, -80, 140, 140));
            p.restore();
        }
    }

    // 3–4. Body with belly or sweater, and the feet.
    layers.draw(group::body, [&](const Painter &q) {
        q.ellipse(137, 251, 126, 154, body);
        if (kind == Kind::cat) {
            // The sweater spans x 133 to 267, four units beyond the body on each side, and ends at
            // y 350, leaving the lower body bare.
            q.material(rounded(133, 246, 134, 104, 32), sage);
            PathBuilder ribs;
            // Gives seven ribs, at x 150 to 240; the next would be 255, past the limit.
            for (double x = 150; x <= 250; x += 15)
                ribs.M(x, 268).C(x - 9, 286, x + 9, 306, x, 331);
            q.line(ribs, mix(sage, kWhite, 0.25), 3);
        } else {
            q.ellipse(162, 276, 76, 114, cream);
        }
        if (kind == Kind::dragon) {
            PathBuilder ridges;
            // Four ridges, at y 300, 318, 336 and 354.
            for (double y = 300; y <= 370; y += 18)
                ridges.M(173, y).Q(200, y + 8, 227, y);
            q.line(ridges, rgb("D5C69F"), 1.4);
        }
        // The feet start at y 368 and the belly reaches 390, so they must follow it to overlap its
        // lower edge.
        q.ellipse(132, 368, 58, 49, footColour);
        q.ellipse(210, 368, 58, 49, footColour);
        if (kind == Kind::panda) {
            for (double x : {160.0, 240.0}) {
                q.ellipse(x - 12, 389, 24, 19, pink);
                // Toe pads are centred on x + d. The outer two sit about 2 units higher than the
                // middle one, since 0.15 * 13 is 1.95.
                for (double d : {-13.0, 0.0, 13.0})
                    q.ellipse(x + d - 4, 378 - 0.15 * std::abs(d), 8, 10, pink);
            }
        } else if (kind != Kind::penguin) {
            PathBuilder claws;
            for (double x : {146.0, 160.0, 226.0, 240.0})
                claws.M(x, 399).L(x - 1, 409);
            q.line(claws, mix(footColour, ink, 0.2), 1.1);
        }
    }, QRectF(-60, -60, 520, 580));

    // 5. The head group turns about the head pivot.
    p.save();
    // Everything up to the matching restore tilts with the head, including ears, eyes and mouth.
    rotateAbout(pt, 200, 229, rig.tilt);
    if (kind == Kind::bunny) {
        // The sign of s leans each ear outwards, by 0.205 to 0.255 radians as it sways. The ear is
        // symmetric about its own axis, so one picture serves both sides without mirroring. Drawn
        // before the head, which then covers the ear roots.
        for (int s : {-1, 1})
            at(pt, 200 + 52 * s, 133, s * (0.23 + 0.025 * sin(1.6 * t)), [&] {
                layers.draw(group::leftEar, [&](const Painter &q) {
                    q.ellipse(-26, -107, 52, 122, body);
                    q.ellipse(-14, -91, 28, 85, pink);
                }, QRectF(-60, -140, 120, 180));
            });
    }
    layers.add([&](const Painter &q) {
        // Transforms in here must go on the canvas of q, the painter the lambda was given, and not
        // on p.
        QPainter &c = q.canvas.painter();
        if (kind == Kind::fox || kind == Kind::cat) {
            for (int s : {-1, 1}) {
                // The ear paths are relative to the centre line x = 200, so flipping the x axis
                // there yields the opposite ear.
                c.save();
                c.translate(200, 0);
                c.scale(s, 1);
                q.material(animal_paths::pointedEar(), body);
                q.material(animal_paths::pointedInnerEar(), kind == Kind::fox ? cream : pink);
                c.restore();
            }
        } else if (kind == Kind::panda) {
            q.ellipse(105, 77, 59, 63, dark);
            q.ellipse(236, 77, 59, 63, dark);
        } else if (kind == Kind::dragon) {
            q.material(PathBuilder().M(126, 146).Q(77, 151, 78, 113).Q(106, 107, 135, 127).Z(), body);
            q.material(PathBuilder().M(274, 146).Q(323, 151, 322, 113).Q(294, 107, 265, 127).Z(), body);
            q.ellipse(127, 71, 27, 59, rgb("D9BDD5"));
            q.ellipse(245, 71, 27, 59, rgb("D9BDD5"));
            for (auto [x, y] : {std::pair{183.0, 74.0}, std::pair{202.0, 67.0}, std::pair{221.0, 78.0}})
                q.ellipse(x - 10, y, 22, 39, accent);
        }
        // The head goes over the ears, horns and crest; muzzle, patches and tufts must come after
        // it to stay visible.
        q.material(animal_paths::head(), body);
        if (kind == Kind::fox) {
            q.material(PathBuilder()
                           .M(108, 180).Q(133, 189, 153, 181).Q(178, 167, 200, 195).Q(222, 167, 247, 181).Q(267, 189, 292, 180)
                           .L(282, 202).L(296, 202).C(270, 243, 228, 253, 200, 250).C(163, 254, 121, 233, 103, 202).L(119, 203).Z(),
                       cream);
            q.material(PathBuilder().M(189, 104).Q(168, 75, 190, 85).Q(190, 72, 208, 100).Z(), body);
        } else if (kind == Kind::cat) {
            q.material(PathBuilder()
                           .M(198, 111).C(183, 140, 197, 157, 175, 174).C(136, 180, 125, 203, 122, 224).Q(148, 252, 200, 251)
                           .Q(252, 252, 278, 224).C(275, 203, 264, 180, 225, 174).C(203, 157, 217, 140, 198, 111).Z(),
                       cream);
            q.line(animal_paths::whiskers(), cream, 1.8);
        } else if (kind == Kind::penguin) {
            q.material(PathBuilder().M(200, 149).C(152, 104, 117, 144, 121, 193).C(120, 234, 150, 253, 200, 252).C(250, 253, 280, 234, 279, 193)
                           .C(283, 144, 248, 104, 200, 149).Z(),
                       cream);
            q.ellipse(186, 81, 17, 33, body);
            at(q, 207, 98, 0.6, [&] { q.ellipse(-7, -29, 19, 35, body); });
        } else if (kind == Kind::panda) {
            // Opposite angles at 43 units either side of x = 200 make the two patches mirror
            // images, and the eyes are drawn over them later.
            at(q, 157, 179, 0.4, [&] { q.ellipse(-23, -31, 46, 61, dark); });
            at(q, 243, 179, -0.4, [&] { q.ellipse(-23, -31, 46, 61, dark); });
        }
    });
    // Closes the head picture before the eyes are drawn, so that they land on top of it.
    layers.flush(group::head);
    animalEye(layers, pt, iris, 160, 178, rig.eyes);
    animalEye(layers, pt, iris, 240, 178, rig.eyes);
    // Blush, nose and brows lie clear of the eyes and the mouth: one picture ahead of the mouth.
    const bool splitLip = (kind == Kind::bunny || kind == Kind::panda) && rig.mouth != QLatin1String("sad")
                          && rig.mouth != QLatin1String("oh") && rig.mouth != QLatin1String("open");
    layers.draw(group::face, [&](const Painter &q) {
        q.blush(135, 211);
        q.blush(265, 211);
        if (kind == Kind::penguin) {
            q.material(PathBuilder().M(200, 193).C(172, 191, 176, 215, 200, 216).C(224, 215, 228, 191, 200, 193).Z(), rgb("F0B047"));
        } else if (kind == Kind::dragon) {
            q.flat(oval(185, 197, 4, 3), rgb("6B8D67"));
            q.flat(oval(211, 197, 4, 3), rgb("6B8D67"));
        } else {
            q.material(animal_paths::nose(), kind == Kind::bunny || kind == Kind::cat ? pink : rgb("523C32"), false);
        }
        PathBuilder brows;
        // Each brow arches upwards, since its control point at y 138 lies above its ends at 145.
        for (int s : {-1, 1})
            brows.M(200 + 28 * s, 145).Q(200 + 38 * s, 138, 200 + 48 * s, 145);
        q.line(brows, mix(body, ink, 0.5), 2.5);
        // The lip makes two different pictures under the one face group, so the "split" text
        // passed below has to follow this same condition.
        if (splitLip)
            q.line(PathBuilder().M(200, 207).L(200, 215).C(192, 225, 184, 218, 187, 214).M(200, 215).C(208, 225, 216, 218, 213, 214), ink, 2.4);
    }, QRectF(-60, -60, 520, 580), splitLip ? QStringLiteral("split") : QString());
    // The penguin's beak stands in for a mouth, so the rig's mouth word does not change its face.
    if (kind != Kind::penguin && !splitLip)
        animalMouth(layers, pt, rig);
    // Ends the tilt: neckwear, blanket and arms stay in the body's frame.
    p.restore();

    // 6. Neckwear.
    if (kind == Kind::fox || kind == Kind::bunny || kind == Kind::penguin) {
        const QColor scarf = kind == Kind::penguin ? rgb("EFA98F") : accent;
        // The loose end swings about (258, 260) and is drawn before the wrap, which covers the
        // place where it is attached.
        at(pt, 258, 260, 0.06 * sin(2.2 * t), [&] {
            layers.draw(group::scarfEnd, [&](const Painter &q) {
                // Coordinates are relative to that pivot.
                q.material(PathBuilder().M(-8, -7).C(1, 3, 8, 31, 32, 42).L(26, 54).C(-5, 46, -13, 13, -20, 2).Z(), scarf);
                // Fringe strands alternate in length, ending at y 53 for even k and 57 for odd.
                for (int k = 0; k < 4; ++k)
                    q.strokeBody(segment(15 + 5 * k, 44, 12 + 5 * k, 53 + 4 * (k % 2)), scarf, 4);
            }, QRectF(-40, -30, 90, 100));
        });
        layers.draw(group::neck, [&](const Painter &q) {
            q.material(animal_paths::scarfWrap(), scarf);
            q.line(animal_paths::scarfFold(), mix(scarf, kWhite, 0.25), 2);
        }, QRectF(100, 220, 200, 90));
    } else if (kind == Kind::panda) {
        layers.draw(group::neck, [&](const Painter &q) {
            q.material(PathBuilder().M(198, 267).C(154, 238, 163, 287, 198, 274).C(237, 288, 245, 238, 202, 267).Z(), sage);
            // The knot is centred on x = 200 and hides the point where the two loops of the bow
            // meet.
            q.ellipse(191, 260, 18, 21, sage);
        }, QRectF(140, 230, 120, 70));
    }

    // 7–8. Blanket under the arms, then the arms and paws.
    if (rig.prop == QLatin1String("blanket"))
        layers.draw(group::blanket, [](const Painter &q) { _blanket(q); }, QRectF(100, 250, 200, 180));
    // Comes last so that the arms lie over the body, neckwear and blanket.
    _arms(look, pt, rig, pawColour, limbColour, false);
}

} // namespace zq
