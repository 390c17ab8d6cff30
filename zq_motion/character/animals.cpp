/*
 * Draws the table's animals from plain shapes, posed by a Rig and a time t. findSpecies() yields a
 * row of the table, and _species() paints it from back to front: tail, body, head group, neck
 * item, arms and held item, with words in the row selecting the branch for each part. Still parts
 * are gathered in StillLayers and flushed under a group id, while moving parts are drawn between
 * flushes or as a still picture under a changing transform. A separate set of functions decides
 * whether the held item would hide the face. The only state that outlives a call is that
 * decision's cache.
 */
#include "zq_motion/character/animals.h"

#include "zq_motion/character/animals_p.h"
#include "zq_motion/character/painter.h"
#include "zq_motion/character/path_builder.h"
#include "zq_motion/character/people_p.h"
#include "zq_motion/character/props.h"
#include "zq_motion/character/props_p.h"
#include "zq_motion/character/rig.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>

namespace zq {
namespace {

using std::cos;
using std::sin;

const QColor kWhite(255, 255, 255);

// A string_view need not end in a zero byte, so its length is passed along.
QColor hex(std::string_view digits)
{
    return rgb(QString::fromLatin1(digits.data(), qsizetype(digits.size())));
}

// Rows in table order; columns as the fields of Species.
constexpr SpeciesEntry kTable[] = {
    {"kitty", {"Stanley cat", "E9A55B", "FFF0D9", "pointy", "ECA8A5", "cream", "523C32", "thin", "stripes", "C9783A", "6E9B5B", "", "pashmina", "stanley", "", {"whiskers", ""}}},
    {"pup", {"Golden pup", "DDAE72", "FFF0D9", "floppy", "B9834B", "cream", "523C32", "thin", "none", "494044", "69422F", "", "bandana", "", "", {"", ""}}},
    {"pug", {"Boba pug", "E6CFA8", "FFF0D9", "floppy", "4A3B36", "dark", "523C32", "curly", "none", "5A4840", "69422F", "", "", "boba", "", {"", ""}}},
    {"corgi", {"Corgi cutie", "E59F5F", "FFF0D9", "pointy", "FFF0D9", "cream", "523C32", "puff", "none", "494044", "69422F", "", "bow", "", "", {"", ""}}},
    {"bear", {"Honey bear", "A8744F", "E8C9A3", "round", "D9B08C", "cream", "523C32", "puff", "none", "494044", "69422F", "", "", "honey", "", {"", ""}}},
    {"koala", {"Sleepy koala", "A9A8B0", "E6E3E8", "big", "F2EEF2", "none", "3F3A40", "none", "none", "494044", "69422F", "", "", "leaf", "", {"bignose", ""}}},
    {"raccoon", {"Snacky raccoon", "8E8A8E", "FFF0D9", "pointy", "E9E4E6", "mask", "523C32", "bushy", "rings", "4C464B", "69422F", "", "", "cookie", "", {"", ""}}},
    {"redpanda", {"Red panda", "C9613A", "6B3A2C", "round", "FFF6EC", "cream", "523C32", "bushy", "rings", "8E3F24", "69422F", "4A2C24", "scarf", "", "", {"", ""}}},
    {"hamster", {"Hammy", "E8BE8A", "FFF4E4", "tiny", "ECA8A5", "cream", "E58E95", "none", "none", "494044", "69422F", "", "", "seed", "", {"cheeks", ""}}},
    {"mouse", {"Tiny mouse", "BDB6BC", "FFF0D9", "big", "F3B7BC", "none", "E58E95", "thin", "none", "494044", "69422F", "", "bow", "", "", {"whiskers", ""}}},
    {"otter", {"Otter", "9A6D4E", "E9D2B5", "tiny", "ECA8A5", "cream", "523C32", "flat", "none", "494044", "69422F", "", "", "flower", "", {"whiskers", ""}}},
    {"lamb", {"Lamb", "F7F0E4", "FFF9F0", "floppy", "E9C9C0", "none", "C98F92", "none", "curls", "494044", "69422F", "", "", "", "flowers", {"", ""}}},
    {"cow", {"Moo cow", "F8F4EE", "FFF0D9", "side", "F1C2BE", "snout", "B9707A", "none", "spots", "4A4246", "69422F", "", "bell", "", "", {"horns", ""}}},
    {"piggy", {"Piglet", "F4BDB8", "FAD6D2", "side", "E9918E", "snout", "D8817F", "curly", "none", "494044", "69422F", "", "bow", "", "", {"", ""}}},
    {"frog", {"Frog prince", "9CC57E", "E5F0C9", "none", "ECA8A5", "none", "5E7F4A", "none", "none", "494044", "69422F", "", "", "", "crown", {"eyetops", ""}}},
    {"duckling", {"Duckling", "F6D66A", "FFF1B8", "none", "ECA8A5", "bill", "F09A3E", "none", "none", "494044", "69422F", "", "", "", "beanie", {"tuft", ""}}},
    {"owl", {"Bookish owl", "A3836B", "EADBC4", "tufts", "ECA8A5", "beak", "E8A84A", "none", "feathers", "7E634F", "C98B2E", "", "", "book", "", {"discs", ""}}},
    {"axolotl", {"Axolotl", "F6B9C9", "FCDCE5", "none", "ECA8A5", "none", "D9879C", "none", "none", "494044", "3F2E35", "", "", "boba", "", {"gills", ""}}},
    {"unicorn", {"Unicorn", "FBF6F8", "FFFFFF", "pointy", "F6C7D6", "none", "D9A2B5", "mane", "none", "494044", "7C5BA6", "", "bow", "", "", {"horn", "mane"}}},
    {"lion", {"Lion cub", "EBB665", "FFF0D9", "round", "F6D9A6", "cream", "523C32", "thin", "none", "494044", "69422F", "", "", "", "", {"lionmane", ""}}},
    {"tiger", {"Tiger cub", "EE9A48", "FFF0D9", "round", "FFF0D9", "cream", "523C32", "thin", "stripes", "5A3A2C", "69422F", "", "", "", "", {"whiskers", ""}}},
    {"elephant", {"Elephant", "AEB5C6", "C8CEDB", "elephant", "E7BFCB", "trunk", "8E95A8", "none", "none", "494044", "69422F", "", "", "balloon", "", {"", ""}}},
    {"fawn", {"Fawn", "C98F5D", "FFF0D9", "side", "F4D7C3", "cream", "3F3330", "puff", "dots", "FFF4E6", "69422F", "", "scarf", "", "", {"antlers", ""}}},
    {"capybara", {"Capybara", "A97E58", "C29A73", "tiny", "ECA8A5", "capy", "4E3A2C", "none", "none", "494044", "69422F", "", "", "", "yuzu", {"", ""}}},
    {"sloth", {"Sloth", "B49C84", "D9C7B1", "none", "ECA8A5", "slothmask", "3F3330", "none", "none", "6B5442", "69422F", "", "", "coffee", "", {"", ""}}},
    {"hedgehog", {"Hedgehog", "E9D3B4", "FFF4E4", "tiny", "ECA8A5", "none", "3F3330", "none", "none", "8A6A4F", "69422F", "", "", "apple", "", {"spikes", ""}}},
};

// Draws `draw` with the canvas saved, moved to (x, y) and turned by `radians`.
template <typename F>
void at(const Painter &pt, double x, double y, double radians, F &&draw)
{
    QPainter &p = pt.canvas.painter();
    p.save();
    // Moving before turning makes (x, y) the pivot, and draw then works in coordinates around its
    // own origin.
    p.translate(x, y);
    if (radians != 0)
        p.rotate(radians * 180 / M_PI);
    draw();
    p.restore();
}

void disc(const Painter &pt, double cx, double cy, double r, const QColor &colour)
{
    pt.flat(oval(cx - r, cy - r, 2 * r, 2 * r), colour);
}

// The balloon swaying by s: its string from the hand, and the balloon itself, which only moves.
void balloonString(const Painter &pt, double s)
{
    // The string starts at the hand and ends at (s - 70, -110), just inside the balloon, whose
    // middle is x = -70 and whose lower edge is y = -108 before it is moved by s. Change one and
    // the join has to follow.
    pt.line(PathBuilder().M(0, 0).Q(s - 40, -60, s - 70, -110), withAlpha(pt.ink, 0.5), 1.4);
}

// Takes no sway on purpose of reuse: the caller shifts the canvas by s, so the same picture serves
// every frame.
void balloonBody(const Painter &pt)
{
    pt.ellipse(-100, -180, 60, 72, rgb("F28B9B"));
    pt.flat(oval(-88, -170, 14, 20), withAlpha(kWhite, 0.5));
}

// Where each held item reaches from the hand: its body, without a thin straw or handle.
QRectF heldReach(std::string_view item)
{
    // The rectangles are relative to the hand, with negative y upwards, and repeat the extents
    // drawn in _hold(), so the two must change together. The cup spans y from -74 (lid) to 26
    // (base), hence the height of 100; its handle and straw are left out.
    if (item == "stanley")
        return QRectF(-23, -74, 46, 100);
    if (item == "boba")
        return QRectF(-18, -52, 36, 64);
    if (item == "coffee")
        return QRectF(-17, -46, 34, 56);
    if (item == "honey")
        return QRectF(-22, -48, 44, 50);
    if (item == "leaf")
        return QRectF(-26, -48, 52, 48);
    if (item == "cookie")
        return QRectF(-22, -30, 44, 44);
    if (item == "seed")
        return QRectF(-10, -28, 20, 30);
    if (item == "flower")
        return QRectF(-16, -63, 32, 67);
    if (item == "book")
        return QRectF(-30, -48, 60, 48);
    if (item == "balloon")
        return QRectF(-100, -180, 60, 72);
    if (item == "apple")
        return QRectF(-16, -46, 32, 42);
    // An unknown item gives a null rectangle, which heldItemCoversFace() treats as covering
    // nothing.
    return {};
}

} // namespace

bool heldItemCoversFace(std::string_view item, QPointF hand)
{
    // Eyes, nose and mouth of every table animal lie in this box.
    static const QRectF features(145, 150, 110, 85);
    // With the cup and a hand at (150, 300) the reach spans y from 226 to 326 and touches the box,
    // which ends at 235. With the hand at y = 320 it begins at 246 and is clear.
    const QRectF reach = heldReach(item).translated(hand);
    return reach.isValid() && reach.intersects(features);
}

namespace {

// Whether `gesture` ever holds `item` over the face while its weight is above one half.
bool gestureHidesHeldItem(std::string_view item, const QString &gesture)
{
    // The answer depends only on the item and the gesture, so it is worked out once per pair and
    // kept. The lock covers both the lookup and the sampling, so calls from several threads cannot
    // disturb the map.
    static std::mutex lock;
    static std::map<std::pair<std::string, QString>, bool> decided;
    const std::lock_guard<std::mutex> guard(lock);
    const auto key = std::make_pair(std::string(item), gesture);
    if (const auto found = decided.find(key); found != decided.end())
        return found->second;
    bool hides = false;
    constexpr double kStep = 0.01;
    for (double t = 0; t < Rig::kGestureSeconds && !hides; t += kStep) {
        // Samples at half weight or less are skipped, matching the threshold on rig.blend in
        // heldItemShown(). One covering sample settles the whole gesture.
        if (Rig::weight(t) > 0.5)
            hides = heldItemCoversFace(item, Rig::sample(gesture, t).leftHand);
    }
    decided.emplace(key, hides);
    return hides;
}

} // namespace

bool heldItemShown(std::string_view item, const Rig &rig)
{
    // Clasped hands leave no hand free, and a gesture's own prop takes the place of the animal's
    // item.
    if (item.empty() || rig.claspedHands || !rig.prop.isEmpty())
        return false;
    if (rig.gesture.isEmpty()) // a pose held still (at rest or peeking): the hand where it is
        return !heldItemCoversFace(item, rig.leftHand);
    // During a gesture the answer comes from the gesture as a whole, not from the hand's present
    // position. The item therefore goes once as blend rises past one half and returns once as it
    // falls, instead of flickering each time the hand crosses the face.
    return !(rig.blend > 0.5 && gestureHidesHeldItem(item, rig.gesture));
}

std::span<const SpeciesEntry> speciesTable()
{
    return kTable;
}

// Compares ids exactly, including case, and returns null for an unknown one. The result points
// into the constant table, so it stays valid for the whole run and must not be deleted.
const Species *findSpecies(const QString &id)
{
    for (const SpeciesEntry &entry : kTable)
        if (id == QLatin1String(entry.key.data(), qsizetype(entry.key.size())))
            return &entry.species;
    return nullptr;
}

QString speciesLabel(const Species &species)
{
    return QString::fromLatin1(species.label.data(), qsizetype(species.label.size()));
}

// Turns the canvas while keeping the picture's own coordinates, unlike at(), which moves the
// origin. It neither saves nor restores, so the caller has to do both around it.
void rotateAbout(const Painter &pt, double x, double y, double radians)
{
    QPainter &p = pt.canvas.painter();
    p.translate(x, y);
    p.rotate(radians * 180 / M_PI);
    p.translate(-x, -y);
}

namespace animal_paths {

QPainterPath head()
{
    return PathBuilder().M(200, 99).C(261, 97, 296, 131, 297, 182).C(302, 227, 263, 253, 200, 252).C(137, 253, 98, 227, 103, 182)
        .C(104, 131, 139, 97, 200, 99).Z();
}

QPainterPath nose()
{
    return PathBuilder().M(190, 196).Q(200, 191, 210, 196).Q(210, 205, 200, 208).Q(190, 205, 190, 196).Z();
}

QPainterPath pointedEar()
{
    // Drawn as an offset from the head's middle line: _ears() moves the origin to x = 200 and
    // mirrors it, so x = 40 lands at 240 on one side and 160 on the other.
    return PathBuilder().M(40, 125).C(56, 74, 85, 46, 101, 47).C(112, 74, 105, 126, 88, 151).Z();
}

QPainterPath pointedInnerEar()
{
    return PathBuilder().M(62, 119).Q(79, 77, 92, 68).Q(101, 106, 87, 132).Z();
}

QPainterPath thinTail()
{
    // Left open, because it is a centre line to be stroked at a given width, not an outline to be
    // filled.
    return PathBuilder().M(151, 361).C(92, 380, 67, 331, 85, 288);
}

QPainterPath bushyTail()
{
    return PathBuilder().M(155, 360).C(54, 391, 42, 312, 70, 229).C(103, 241, 89, 293, 140, 291).C(191, 294, 189, 343, 155, 360).Z();
}

QPainterPath scarfWrap()
{
    return PathBuilder().M(131, 242).Q(200, 263, 269, 241).Q(280, 257, 266, 270).Q(200, 291, 132, 268).Q(121, 257, 131, 242).Z();
}

QPainterPath scarfFold()
{
    return PathBuilder().M(138, 258).Q(198, 277, 260, 257);
}

QPainterPath whiskers()
{
    PathBuilder b;
    for (int s : {-1, 1})
        for (int k = 0; k < 3; ++k)
            b.M(200 + 63 * s, 204 + 7 * k).Q(200 + 93 * s, 197 + 11 * k, 200 + 119 * s, 198 + 12 * k);
    return b;
}

} // namespace animal_paths

// Draws the ears that belong behind the head. "floppy" and "none" match no branch and draw
// nothing; floppy ears hang in front and are added by _species() after the head.
void _ears(const Painter &pt, const Species &sp, const QColor &fur, const QColor &inner, double t)
{
    QPainter &p = pt.canvas.painter();
    const std::string_view kind = sp.ears;
    if (kind == "pointy") {
        for (int s : {-1, 1}) {
            p.save();
            p.translate(200, 0);
            p.scale(s, 1);
            pt.material(animal_paths::pointedEar(), fur);
            pt.material(animal_paths::pointedInnerEar(), inner);
            p.restore();
        }
    } else if (kind == "round") {
        for (double c : {124.0, 276.0}) {
            pt.ellipse(c - 32, 82, 64, 62, fur);
            pt.ellipse(c - 19, 95, 38, 36, inner);
        }
    } else if (kind == "big") {
        for (double c : {112.0, 288.0}) {
            pt.ellipse(c - 52, 70, 104, 100, fur);
            pt.ellipse(c - 34, 88, 68, 64, inner);
        }
    } else if (kind == "tiny") {
        for (double c : {138.0, 262.0}) {
            pt.ellipse(c - 18, 94, 36, 32, fur);
            pt.ellipse(c - 10, 101, 20, 18, inner);
        }
    } else if (kind == "side") {
        for (int s : {-1, 1})
            at(pt, 200 + 86 * s, 126, 0.5 * s, [&] {
                // The ellipse starts at the pivot and extends outwards, so its x range is 0 to 66
                // on the right and -66 to 0 on the left. The inner ear mirrors in the same way, 10
                // to 54 and -54 to -10.
                pt.ellipse(s > 0 ? 0 : -66, -20, 66, 40, fur);
                pt.ellipse(s > 0 ? 10 : -54, -11, 44, 22, inner);
            });
    } else if (kind == "elephant") {
        // Swings between -1 and 1. Multiplying by s below turns the two ears in opposite senses,
        // so they flap as mirror images.
        const double k = sin(1.4 * t);
        for (int s : {-1, 1})
            at(pt, 200 + 88 * s, 168, 0.05 * s * k, [&] {
                pt.ellipse(s > 0 ? -6 : -84, -62, 90, 126, fur);
                pt.ellipse(s > 0 ? 6 : -70, -44, 64, 92, inner);
            });
    } else if (kind == "tufts") {
        for (int s : {-1, 1})
            pt.material(PathBuilder().M(200 + 60 * s, 112).L(200 + 92 * s, 70).L(200 + 96 * s, 130).Z(), fur);
    }
}

void _floppy(const Painter &pt, const QColor &colour, double t)
{
    // The angle stays between 0.24 and 0.32 radians, with opposite signs on the two sides.
    const double k = sin(1.5 * t);
    for (int s : {-1, 1})
        at(pt, 200 + 84 * s, 116, s * (0.28 + 0.04 * k), [&] { pt.ellipse(-22, -8, 44, 96, colour); });
}

void _hat(const Painter &pt, std::string_view hat, double t)
{
    if (hat == "flowers") {
        static const char *const petals[] = {"F6A6B8", "FCE38A", "C8B6E8", "A8D8B9"};
        for (int i = 0; i < 7; ++i) {
            // Seven flowers stand 24 apart from x = 128 to 272. The sine lifts the middle one by
            // 12, to y = 92, so the row arches over the head.
            const double cx = 128 + 24 * i, cy = 104 - 12 * sin(M_PI * i / 6);
            const QColor petal = rgb(petals[i % 4]);
            for (int j = 0; j < 5; ++j) {
                const double a = 2 * M_PI * j / 5;
                disc(pt, cx + 7 * cos(a), cy + 7 * sin(a), 6, petal);
            }
            disc(pt, cx, cy, 4, rgb("F2B84B"));
        }
    } else if (hat == "crown") {
        pt.material(PathBuilder().M(158, 104).L(156, 62).L(178, 82).L(200, 56).L(222, 82).L(244, 62).L(242, 104).Z(), rgb("F4C542"));
        pt.flat(oval(194, 80, 12, 12), rgb("E36B86"));
    } else if (hat == "beanie") {
        pt.material(PathBuilder().M(118, 140).C(116, 70, 284, 70, 282, 140).Z(), rgb("8FB7E0"));
        pt.material(rounded(112, 128, 176, 22, 10), rgb("6F98C6"));
        pt.ellipse(186, 52, 28, 26, rgb("F3F0EC"));
    } else if (hat == "yuzu") {
        at(pt, 200, 84 + 2 * sin(1.2 * t), 0, [&] {
            pt.ellipse(-26, -24, 52, 46, rgb("F5C84A"));
            pt.material(PathBuilder().M(2, -22).Q(18, -40, 30, -30).Q(18, -18, 2, -22).Z(), rgb("8DB86B"));
        });
    }
}

void _neck(const Painter &pt, std::string_view neck, double t)
{
    // _species() draws these same shapes itself, in three pieces, because the hanging end swings.
    // A change to the shape or colours here has to be made there too.
    if (neck == "pashmina") {
        const QColor wool = rgb("C9A6C7"), stripe = rgb("F4E3D7");
        pt.material(PathBuilder().M(118, 238).Q(200, 268, 282, 238).Q(300, 262, 284, 286).Q(200, 314, 116, 286).Q(100, 262, 118, 238).Z(), wool);
        at(pt, 236, 270, 0.05 * sin(2.2 * t), [&] {
            pt.material(rounded(-12, 0, 44, 106, 10), wool);
            PathBuilder stripes, fringe;
            for (double y : {14.0, 36.0, 58.0, 80.0})
                stripes.M(-10, y).L(30, y);
            pt.line(stripes, stripe, 2);
            for (int k = 0; k < 7; ++k)
                fringe.M(6.5 * k - 9, 104).L(6.5 * k - 10, 116);
            pt.line(fringe, wool, 2.2);
        });
        // The cross stripes come last so that they run over the top of the hanging end as well.
        PathBuilder across;
        for (double y : {256.0, 276.0})
            across.M(126, y).Q(200, y + 26, 274, y);
        pt.line(across, stripe, 2);
    } else if (neck == "scarf") {
        const QColor scarf = rgb("E8857A");
        pt.material(animal_paths::scarfWrap(), scarf);
        pt.material(rounded(236, 262, 26, 62, 8), scarf);
        pt.line(animal_paths::scarfFold(), mix(scarf, kWhite, 0.3), 2);
    } else if (neck == "bandana") {
        pt.material(PathBuilder().M(132, 246).Q(200, 266, 268, 246).L(200, 318).Z(), rgb("D9534F"));
        const QColor dot = withAlpha(kWhite, 0.85);
        for (auto [x, y] : {std::pair{180.0, 262.0}, std::pair{214.0, 266.0}, std::pair{198.0, 286.0}})
            pt.flat(oval(x, y, 6, 6), dot);
    } else if (neck == "bow") {
        const QColor bow = rgb("E98AA8");
        pt.material(PathBuilder().M(200, 262).L(168, 244).L(166, 282).Z(), bow);
        pt.material(PathBuilder().M(200, 262).L(232, 244).L(234, 282).Z(), bow);
        pt.ellipse(190, 252, 20, 20, mix(bow, pt.ink, 0.1));
    } else if (neck == "bell") {
        pt.line(PathBuilder().M(134, 250).Q(200, 272, 266, 250), rgb("D9534F"), 9);
        pt.ellipse(186, 262, 28, 28, rgb("F2C14E"));
        pt.flat(oval(197, 280, 6, 4), pt.ink);
    }
}

// Draws an item with the hand at the origin and negative y upwards. heldReach() repeats these
// extents, and _species() draws the result inside kLocalArea, so a larger item may need both
// adjusted.
void _hold(const Painter &pt, std::string_view item, QPointF anchor, double t)
{
    QPainter &p = pt.canvas.painter();
    p.save();
    p.translate(anchor);
    if (item == "stanley") {
        const QColor body = rgb("9CC9C1");
        pt.material(PathBuilder().M(-20, -62).L(20, -62).L(14, 26).L(-14, 26).Z(), body);
        pt.line(PathBuilder().M(20, -50).C(44, -48, 44, -6, 18, -6), mix(body, pt.ink, 0.2), 7);
        pt.material(rounded(-23, -74, 46, 14, 5), rgb("E9E4DC"));
        pt.line(segment(4, -74, 10, -104), rgb("F2EEE6"), 5);
        pt.line(segment(-14, -30, 14, -30), mix(body, kWhite, 0.35), 2);
    } else if (item == "boba") {
        pt.material(PathBuilder().M(-16, -46).L(16, -46).L(12, 12).L(-12, 12).Z(), rgb("E7CDB0"));
        for (auto [x, y] : {std::pair{-10.0, -3.0}, std::pair{-1.0, 1.0}, std::pair{5.0, -7.0}, std::pair{-6.0, -11.0}})
            pt.flat(oval(x, y, 7, 7), rgb("4A3530"));
        pt.ellipse(-18, -52, 36, 10, rgb("F4F1EC"));
        pt.line(segment(4, -50, 12, -76), rgb("E98AA8"), 5);
    } else if (item == "coffee") {
        pt.material(PathBuilder().M(-15, -38).L(15, -38).L(11, 10).L(-11, 10).Z(), rgb("F3EEE6"));
        pt.material(rounded(-14, -22, 28, 16, 3), rgb("B98A62"));
        pt.material(rounded(-17, -46, 34, 10, 4), rgb("7B5B47"));
    } else if (item == "honey") {
        pt.ellipse(-22, -40, 44, 42, rgb("F2B84B"));
        pt.material(rounded(-18, -48, 36, 12, 4), rgb("C98B4A"));
        pt.text(QStringLiteral("HONEY"), rgb("7A4E22"), -15, -24, 7);
    } else if (item == "leaf") {
        // Four leaves fan out from the hand at -0.6, -0.2, 0.2 and 0.6 radians.
        for (int i = 0; i < 4; ++i)
            at(pt, 0, 0, 0.4 * i - 0.6, [&] { pt.ellipse(-7, -48, 14, 30, rgb("8FB394")); });
    } else if (item == "cookie") {
        Props::prop(QStringLiteral("cookie"), pt, 0, -8);
    } else if (item == "seed") {
        pt.ellipse(-10, -28, 20, 30, rgb("4A3B36"));
        pt.line(segment(0, -26, 0, 0), rgb("EDE3D0"), 2);
    } else if (item == "flower") {
        pt.line(segment(0, 4, 0, -50), rgb("7FA36A"), 4);
        for (int i = 0; i < 5; ++i) {
            const double b = 2 * M_PI * i / 5;
            disc(pt, 9 * cos(b), -56 + 9 * sin(b), 7, rgb("F6A6B8"));
        }
        disc(pt, 0, -56, 5, rgb("F2B84B"));
    } else if (item == "book") {
        // Tilts everything drawn after it in this branch; the restore at the end of the function
        // undoes the turn.
        p.rotate(-0.2 * 180 / M_PI);
        pt.material(rounded(-26, -40, 52, 38, 4), rgb("7C9CC9"));
        pt.material(rounded(-22, -36, 44, 30, 3), rgb("FFF7EA"));
        pt.line(segment(0, -36, 0, -6), rgb("7C9CC9"), 2);
    } else if (item == "balloon") {
        const double s = 6 * sin(1.3 * t);
        // The string is drawn before the shift because its lower end must stay in the hand while
        // only the balloon moves.
        balloonString(pt, s);
        p.translate(s, 0);
        balloonBody(pt);
    } else if (item == "apple") {
        pt.ellipse(-16, -34, 32, 30, rgb("E3655B"));
        pt.line(segment(0, -34, 2, -44), rgb("6B4A33"), 3);
        pt.ellipse(2, -46, 14, 8, rgb("8DB86B"));
    }
    p.restore();
}

namespace {

// Picture groups of animals and creatures (the people's own are numbered below 20).
namespace group {
// Each value names one picture for StillLayers. Two different pictures of the same animal need
// different values, unless an extra key tells them apart, as the iris colour does for eye and the
// shape for mouth.
enum : int {
    tail = 20,
    body,
    headBack,
    head,
    headFront,
    face,
    mouth,
    hat,
    neck,
    neckEnd,
    neckOver,
    blanket,
    held,
    leftEar,
    rightEar,
    eye,
};
} // namespace group

// Bounds for pictures drawn around a moved origin, such as ears and held items: 160 to either
// side, 200 above and 120 below. A shape added to such a picture has to fit inside.
const QRectF kLocalArea(-160, -200, 320, 320);

} // namespace

// Draws an eye as one fully open picture squashed to the wanted openness, so blinking needs no new
// picture: at 0.5 the 48-high area covers 24. Below 0.2, and for NaN, which fails the comparison,
// the eye is drawn directly with its real openness.
void animalEye(StillLayers &layers, const Painter &pt, const QColor &iris, double x, double y, double openness)
{
    if (!(openness >= 0.2)) {
        pt.eye(iris, false, x, y, openness);
        return;
    }
    QPainter &p = pt.canvas.painter();
    p.save();
    // Moving to the eye's centre before scaling makes the lids close towards the centre; the other
    // order would also shift the eye up the face.
    p.translate(x, y);
    p.scale(1, openness);
    // The iris colour is part of the key, since the picture differs with it.
    layers.draw(group::eye, [iris](const Painter &q) { q.eye(iris, false, 0, 0, 1); }, QRectF(-20, -24, 40, 48), iris.name());
    p.restore();
}

void animalMouth(StillLayers &layers, const Painter &pt, const Rig &rig, double dy)
{
    // Every word the mouth table does not name draws the open smile: one picture serves them all.
    static const QStringList named = {"sad", "kiss", "oh", "soft"};
    const QString shape = named.contains(rig.mouth) ? rig.mouth : QStringLiteral("smile");
    // A fresh rig carrying only the mouth keeps the rest of the pose out of the picture, so the
    // shape alone is enough as its key.
    Rig mouth;
    mouth.mouth = shape;
    QPainter &p = pt.canvas.painter();
    p.save();
    // The shift is made on the canvas, so animals with a lower mouth use the same drawing.
    p.translate(0, dy);
    layers.draw(group::mouth, [mouth](const Painter &q) { q.mouth(mouth); }, QRectF(170, 190, 60, 60), shape);
    p.restore();
}

// Paints one animal from back to front, and the order of the blocks is the stacking order. Steps
// passed to layers.add() must not depend on t or the pose; whatever moves is placed by a canvas
// transform or drawn directly. Before anything is drawn directly, the steps gathered so far have
// to be flushed, or they would end up on top of it.
void _species(const CharacterLook &look, const Painter &pt, const Rig &rig, const Species &sp, double t)
{
    QPainter &p = pt.canvas.painter();
    StillLayers layers(look, pt);
    const QColor ink = pt.ink;
    const QColor fur = hex(sp.fur), belly = hex(sp.belly), innerEar = hex(sp.innerEar), nose = hex(sp.nose);
    const QColor pattern = hex(sp.patternColor), iris = hex(sp.eyeColor);
    // Without a paw colour of its own, the animal gets paws and feet mixed from its fur and the
    // ink, the feet slightly nearer to the ink. A bill lends its colour to the feet instead.
    const QColor paw = sp.pawColor.empty() ? mix(fur, ink, 0.12) : hex(sp.pawColor);
    const QColor foot = sp.pawColor.empty() ? mix(fur, ink, 0.15) : hex(sp.pawColor);
    const QColor feet = sp.muzzle == "bill" ? nose : foot;
    const bool eyetops = sp.has("eyetops");
    const std::string_view muzzle = sp.muzzle;

    // 1. Tail, swaying about its root.
    p.save();
    // The sway, at most 0.07 radians either way, is set on the canvas and not in the shapes, so
    // the tail's picture stays the same from frame to frame.
    rotateAbout(pt, 145, 335, 0.07 * sin(2 * t));
    layers.add([&](const Painter &q) {
        if (sp.tail == "thin") {
            q.strokeBody(animal_paths::thinTail(), fur, 22);
            if (sp.has("lionmane"))
                q.ellipse(70, 270, 30, 30, rgb("C97B34"));
        } else if (sp.tail == "bushy") {
            q.material(animal_paths::bushyTail(), fur);
            // v places three bands along the tail: at 0.3 a band starts at (78, 271), at 0.8 at
            // (98, 306).
            for (double v : {0.3, 0.55, 0.8})
                q.line(PathBuilder().M(66 + 40 * v, 250 + 70 * v).Q(85 + 45 * v, 262 + 64 * v, 100 + 46 * v, 250 + 76 * v), pattern, 10);
        } else if (sp.tail == "puff") {
            q.ellipse(92, 318, 54, 50, belly);
        } else if (sp.tail == "curly") {
            q.line(PathBuilder().M(148, 352).C(118, 352, 106, 330, 122, 320).C(136, 312, 142, 334, 126, 334), mix(fur, ink, 0.08), 9);
        } else if (sp.tail == "flat") {
            q.material(PathBuilder().M(158, 362).C(110, 376, 70, 372, 62, 352).C(80, 338, 120, 340, 150, 340).Z(), mix(fur, ink, 0.1));
        } else if (sp.tail == "mane") {
            static const char *const strands[] = {"F6C7D6", "BFD9F2", "D9C8F0", "FCE3B0"};
            for (int i = 0; i < 4; ++i)
                q.strokeBody(PathBuilder().M(150, 352).C(110 - 6 * i, 366 + 4 * i, 82 - 4 * i, 330, 92 - 3 * i, 300 + 6 * i), rgb(strands[i]), 15);
        }
    });
    // With "none" the step above matches no branch and draws nothing, so no picture is needed for
    // the tail.
    if (sp.tail != "none")
        layers.flush(group::tail);
    p.restore();

    // 2–5. Spikes, body, belly, coat pattern and feet.
    layers.add([&](const Painter &q) {
        if (sp.has("spikes")) {
            // Thirteen spikes run from 0.95π to 2.03π. As y grows downwards, that is the arc over
            // the top of the animal. Each has its base at radius 112 and its tip at 150 around
            // (200, 210), and the body and head drawn later cover the inner part.
            for (int j = 0; j <= 12; ++j) {
                const double a = (0.95 + 0.09 * j) * M_PI;
                q.material(PathBuilder()
                               .M(200 + 112 * cos(a - 0.12), 210 + 112 * sin(a - 0.12))
                               .L(200 + 150 * cos(a), 210 + 150 * sin(a))
                               .L(200 + 112 * cos(a + 0.12), 210 + 112 * sin(a + 0.12))
                               .Z(),
                           pattern);
            }
            q.ellipse(90, 150, 220, 240, pattern);
        }
        q.ellipse(137, 251, 126, 154, fur);
        q.ellipse(162, 276, 76, 114, belly);
        if (sp.pattern == "stripes") {
            PathBuilder stripes;
            for (double y : {280.0, 310.0, 340.0})
                for (int s : {-1, 1})
                    stripes.M(200 + 62 * s, y).Q(200 + 48 * s, y + 6, 200 + 40 * s, y + 2);
            q.line(stripes, pattern, 5);
        } else if (sp.pattern == "spots") {
            q.ellipse(145, 300, 26, 30, pattern);
            q.ellipse(232, 330, 30, 24, pattern);
        } else if (sp.pattern == "dots") {
            for (auto [x, y] : {std::pair{150.0, 290.0}, std::pair{160.0, 320.0}, std::pair{240.0, 300.0}, std::pair{232.0, 335.0}})
                q.flat(oval(x, y, 9, 8), pattern);
        } else if (sp.pattern == "feathers") {
            PathBuilder feathers;
            for (double y : {300.0, 320.0, 340.0, 360.0})
                for (double x : {180.0, 200.0, 220.0})
                    feathers.M(x - 8, y).Q(x, y + 8, x + 8, y);
            q.line(feathers, pattern, 2);
        } else if (sp.pattern == "curls") {
            // Nine curls fill a grid of three by three: i = 5 is column 2, row 1, which puts its
            // corner at (216, 300).
            for (int i = 0; i < 9; ++i)
                q.ellipse(140 + 38 * (i % 3), 270 + 30 * (i / 3), 30, 24, mix(fur, kWhite, 0.4));
        }
        q.ellipse(132, 368, 58, 49, feet);
        q.ellipse(210, 368, 58, 49, feet);
        PathBuilder toes;
        for (double x : {146.0, 160.0, 226.0, 240.0})
            toes.M(x, 399).L(x - 1, 409);
        q.line(toes, mix(foot, ink, 0.2), 1.1);
    });
    layers.flush(group::body);

    // 6. The head group turns about the head pivot.
    p.save();
    // This turn holds until the matching restore after the hat, so ears, eyes, mouth and headgear
    // all tilt together with the head.
    rotateAbout(pt, 200, 229, rig.tilt);
    layers.add([&](const Painter &q) {
        if (sp.has("lionmane")) {
            // Sixteen overlapping discs in two alternating colours form a ring around the head's
            // middle. They come before the head, which hides their inner halves.
            for (int i = 0; i < 16; ++i) {
                const double a = 2 * M_PI * i / 16, cx = 200 + 92 * cos(a), cy = 176 + 82 * sin(a);
                q.ellipse(cx - 36, cy - 36, 72, 72, rgb(i % 2 == 0 ? "D98A3A" : "C97B34"));
            }
        }
        if (sp.has("mane")) {
            static const char *const locks[] = {"F6C7D6", "BFD9F2", "D9C8F0", "FCE3B0", "C9E8D2"};
            for (int i = 0; i < 5; ++i)
                q.ellipse(255 + 4 * i, 96 + 26 * i, 52, 44, rgb(locks[i]));
        }
    });
    if (sp.has("gills")) {
        // Flushed first because the gills are drawn directly and must lie over anything gathered
        // so far, yet under the head that follows.
        layers.flush(group::headBack);
        // The three gills of a side start from angles of 0.9, 0.45 and 0 radians. Adding j to the
        // phase makes each one wave a little apart from its neighbour.
        for (int s : {-1, 1})
            for (int j = 0; j < 3; ++j)
                at(pt, 200 + 92 * s, 150 + 30 * j, s * (0.45 * j - 0.9) + 0.06 * sin(j + 2 * t),
                   [&] { pt.strokeBody(segment(0, 0, 46 * s, 0), rgb("E77C9B"), 13); });
    }
    if (sp.ears == "elephant") {
        // Flapping ears: each the same picture, turned.
        layers.flush(group::headBack);
        const double k = sin(1.4 * t);
        for (int s : {-1, 1})
            at(pt, 200 + 88 * s, 168, 0.05 * s * k, [&] {
                // The ellipses are offset differently on each side, so the two ears are different
                // pictures and need an id each.
                layers.draw(
                    s < 0 ? group::leftEar : group::rightEar,
                    [&](const Painter &q) {
                        q.ellipse(s > 0 ? -6 : -84, -62, 90, 126, fur);
                        q.ellipse(s > 0 ? 6 : -70, -44, 64, 92, innerEar);
                    },
                    kLocalArea);
            });
    } else {
        // The ear kinds that get here ignore t, since the flapping elephant ears are handled
        // above, so they can join a still picture.
        layers.add([&](const Painter &q) { _ears(q, sp, fur, innerEar, t); });
    }
    layers.add([&](const Painter &q) {
        if (sp.has("horns"))
            for (int s : {-1, 1})
                q.strokeBody(PathBuilder().M(200 + 52 * s, 112).Q(200 + 70 * s, 92, 200 + 62 * s, 74), rgb("E9DCC2"), 13);
        if (sp.has("antlers"))
            for (int s : {-1, 1})
                q.line(PathBuilder().M(200 + 44 * s, 108).Q(200 + 56 * s, 74, 200 + 52 * s, 50).M(200 + 52 * s, 78).L(200 + 74 * s, 64),
                       rgb("9C7452"), 8);
        // The bumps for high-set eyes go under the head, so their lower edges blend into it.
        if (eyetops) {
            q.ellipse(126, 104, 68, 60, fur);
            q.ellipse(206, 104, 68, 60, fur);
        }
        q.material(animal_paths::head(), fur);
    });
    // Only these ears lie over the head and move, so only here is the head flushed on its own.
    // Otherwise the head stays gathered and goes out together with its markings in headFront.
    if (sp.ears == "floppy") {
        layers.flush(group::head);
        const double k = sin(1.5 * t);
        // Both sides use one id because the ellipse is the same and only its place and angle
        // differ. It cannot clash with the elephant's left ear, as an animal has a single kind of
        // ears.
        for (int s : {-1, 1})
            at(pt, 200 + 84 * s, 116, s * (0.28 + 0.04 * k),
               [&] { layers.draw(group::leftEar, [&](const Painter &q) { q.ellipse(-22, -8, 44, 96, innerEar); }, kLocalArea); });
    }
    layers.add([&](const Painter &q) {
        if (sp.pattern == "stripes") {
            PathBuilder forehead, cheeks;
            // The middle stripe runs from y = 103 to 124. The outer two lean inwards, from 16 to
            // 12.8 off the middle, and stop earlier, at 117.6.
            for (double d : {-16.0, 0.0, 16.0})
                forehead.M(200 + d, 103).L(200 + 0.8 * d, 124 - 0.4 * std::abs(d));
            q.line(forehead, pattern, 5);
            for (int s : {-1, 1})
                for (double y : {176.0, 196.0})
                    cheeks.M(200 + 98 * s, y).L(200 + 80 * s, y + 4);
            q.line(cheeks, pattern, 4);
        } else if (sp.pattern == "spots") {
            q.ellipse(212, 112, 52, 40, pattern);
        } else if (sp.pattern == "curls") {
            for (int i = 0; i < 7; ++i)
                q.ellipse(130 + 20 * i, 88 + 8 * (i % 2), 34, 30, mix(fur, kWhite, 0.3));
        } else if (sp.pattern == "feathers") {
            q.ellipse(132, 136, 136, 112, belly);
        }
        if (sp.has("tuft"))
            q.line(PathBuilder().M(198, 102).Q(190, 78, 206, 74).M(202, 101).Q(214, 82, 222, 88), fur, 5);
        if (muzzle == "cream") {
            // Where belly and fur share a colour the muzzle would vanish into the face, so a fixed
            // cream is used instead.
            q.ellipse(156, 182, 88, 58, belly.rgb() == fur.rgb() ? rgb("FFF0D9") : mix(belly, kWhite, 0.35));
        } else if (muzzle == "dark") {
            q.ellipse(160, 180, 80, 56, pattern);
        } else if (muzzle == "mask") {
            q.material(PathBuilder()
                           .M(110, 168).Q(150, 150, 200, 172).Q(250, 150, 290, 168).Q(282, 200, 244, 204).Q(220, 202, 200, 190)
                           .Q(180, 202, 156, 204).Q(118, 200, 110, 168).Z(),
                       pattern);
            q.ellipse(166, 186, 68, 48, rgb("F4EFEF"));
        } else if (muzzle == "slothmask") {
            for (int s : {-1, 1})
                at(q, 200 + 40 * s, 182, 0.35 * s, [&] { q.ellipse(-30, -16, 60, 32, pattern); });
            q.ellipse(170, 188, 60, 40, mix(fur, kWhite, 0.3));
        } else if (muzzle == "snout") {
            q.ellipse(164, 190, 72, 46, mix(nose, kWhite, 0.45));
        } else if (muzzle == "capy") {
            q.material(rounded(150, 180, 100, 62, 30), mix(fur, ink, 0.12));
        }
        if (sp.has("cheeks")) {
            q.ellipse(106, 186, 54, 50, rgb("FFF4E4"));
            q.ellipse(240, 186, 54, 50, rgb("FFF4E4"));
        }
        if (sp.has("discs")) {
            q.ellipse(126, 142, 68, 68, belly);
            q.ellipse(206, 142, 68, 68, belly);
        }
    });
    // The face markings have to be on the canvas before the eyes, or a mask or disc would cover
    // them.
    layers.flush(group::headFront);

    // With eye bumps the eyes move up to y = 136, close to the middle of the bumps, which span 104
    // to 164.
    const double eyeY = eyetops ? 136 : 178;
    animalEye(layers, pt, iris, 160, eyeY, rig.eyes);
    animalEye(layers, pt, iris, 240, eyeY, rig.eyes);

    // The rest of the face lies clear of the eyes (a bill excepted, which covers them as it should)
    // and of the mouth, so it can go ahead of the mouth as one picture.
    layers.add([&](const Painter &q) {
        q.blush(135, 211);
        q.blush(265, 211);
        if (muzzle == "bill") {
            q.material(PathBuilder().M(160, 200).C(170, 186, 230, 186, 240, 200).C(236, 222, 164, 222, 160, 200).Z(), nose);
            q.line(PathBuilder().M(170, 205).Q(200, 211, 230, 205), mix(nose, ink, 0.35), 1.6);
        } else if (muzzle == "beak") {
            q.material(PathBuilder().M(188, 192).L(212, 192).L(200, 218).Z(), nose);
        } else if (muzzle == "snout") {
            q.flat(oval(188, 204, 8, 11), nose);
            q.flat(oval(204, 204, 8, 11), nose);
        } else if (muzzle == "capy") {
            q.material(rounded(178, 186, 44, 16, 8), nose);
        } else if (muzzle != "trunk" && sp.has("bignose")) {
            // The muzzle types with a nose of their own are settled first, so "bignose" counts
            // only for the others. A trunk gets no nose here: its tip is drawn at the end of the
            // trunk, which moves.
            q.material(rounded(178, 180, 44, 44, 20), nose);
        } else if (muzzle != "trunk") {
            q.material(animal_paths::nose(), nose, false);
        }
        if (sp.has("whiskers"))
            q.line(animal_paths::whiskers(), mix(fur, ink, 0.45), 1.4);
        if (sp.has("horn")) {
            q.material(PathBuilder().M(186, 108).L(200, 38).L(214, 108).Z(), rgb("F8D98A"));
            PathBuilder rings;
            // The rings narrow with the horn: the lowest runs from x = 191 to 209, the top one
            // from 195 to 205, each rising by 8 to the right.
            for (int k = 1; k <= 3; ++k)
                rings.M(189 + 2 * k, 108 - 17 * k).L(211 - 2 * k, 100 - 17 * k);
            q.line(rings, rgb("D9AE55"), 1.6);
        }
        const double browY = eyetops ? 103 : 145;
        PathBuilder brows;
        for (int s : {-1, 1})
            brows.M(200 + 28 * s, browY).Q(200 + 38 * s, browY - 7, 200 + 48 * s, browY);
        q.line(brows, mix(fur, ink, 0.5), 2.5);
        // The yuzu bobs with t and is drawn separately below; the other hats do not use t and can
        // stay in the still face.
        if (sp.hat != "yuzu")
            _hat(q, sp.hat, t);
    });
    layers.flush(group::face);

    if (muzzle == "trunk") {
        // The mouth lies under the trunk, its corners showing either side; drawn over it, it
        // would sit on the trunk like a sticker.
        const double w = 6 * sin(1.6 * t);
        animalMouth(layers, pt, rig);
        // The root stays at (200, 192) while the lower part swings by up to 6 either way. The nose
        // tip uses the same w, which keeps it centred on the trunk's end at x = 214 + w.
        pt.strokeBody(PathBuilder().M(200, 192).C(200, 228, 196 + w, 248, 214 + w, 262), fur, 26);
        pt.ellipse(205 + w, 252, 18, 14, nose);
    } else if (muzzle == "snout") {
        // A large snout reaches down to y = 236, so the mouth is lowered by 26 to clear it. The
        // two cases below lower it less, for smaller noses.
        animalMouth(layers, pt, rig, 26);
    } else if (muzzle == "capy") {
        animalMouth(layers, pt, rig, 14);
    } else if (sp.has("bignose")) {
        // A bill or beak stands in for the mouth: neither condition below holds for them, so the
        // rig's mouth is not drawn.
        animalMouth(layers, pt, rig, 18);
    } else if (muzzle != "bill" && muzzle != "beak") {
        animalMouth(layers, pt, rig);
    }
    if (sp.hat == "yuzu") {
        // The canvas does the bobbing and the fruit itself is drawn at time 0, so one still
        // picture is enough.
        at(pt, 0, 2 * sin(1.2 * t), 0, [&] { layers.draw(group::hat, [](const Painter &q) { _hat(q, "yuzu", 0); }, QRectF(140, 20, 120, 120)); });
    }
    // Ends the head's tilt: neck item, arms and held item follow the body instead.
    p.restore();

    // 7–10. Neck item, blanket, arms and the animal's own held item.
    if (sp.neck == "pashmina") {
        const QColor wool = rgb("C9A6C7"), stripe = rgb("F4E3D7");
        layers.draw(group::neck, [&](const Painter &q) {
            q.material(PathBuilder().M(118, 238).Q(200, 268, 282, 238).Q(300, 262, 284, 286).Q(200, 314, 116, 286).Q(100, 262, 118, 238).Z(), wool);
        }, QRectF(80, 200, 240, 140));
        // The hanging end is a picture of its own because it swings by up to 0.05 radians, while
        // the wrap beneath and the stripes above stay still.
        at(pt, 236, 270, 0.05 * sin(2.2 * t), [&] {
            layers.draw(group::neckEnd, [&](const Painter &q) {
                q.material(rounded(-12, 0, 44, 106, 10), wool);
                PathBuilder stripes, fringe;
                for (double y : {14.0, 36.0, 58.0, 80.0})
                    stripes.M(-10, y).L(30, y);
                q.line(stripes, stripe, 2);
                for (int k = 0; k < 7; ++k)
                    fringe.M(6.5 * k - 9, 104).L(6.5 * k - 10, 116);
                q.line(fringe, wool, 2.2);
            }, QRectF(-30, -20, 80, 160));
        });
        layers.draw(group::neckOver, [&](const Painter &q) {
            PathBuilder across;
            for (double y : {256.0, 276.0})
                across.M(126, y).Q(200, y + 26, 274, y);
            q.line(across, stripe, 2);
        }, QRectF(100, 230, 200, 90));
    } else if (!sp.neck.empty()) {
        // t has no effect on the neck items that reach this call, so the picture stays still.
        layers.draw(group::neck, [&](const Painter &q) { _neck(q, sp.neck, t); }, QRectF(80, 200, 240, 160));
    }
    // The blanket goes over the neck item but under the arms, which are drawn next and so appear
    // in front of it.
    if (rig.prop == QLatin1String("blanket"))
        layers.draw(group::blanket, [](const Painter &q) { _blanket(q); }, QRectF(100, 250, 200, 180));
    _arms(look, pt, rig, paw, fur, false);
    if (heldItemShown(sp.held, rig)) {
        if (sp.held == "balloon") {
            // The same sway as in _hold(). The string bends with s and is drawn anew each time,
            // while the balloon keeps its shape and is only moved.
            const double s = 6 * sin(1.3 * t);
            at(pt, rig.leftHand.x(), rig.leftHand.y(), 0, [&] {
                balloonString(pt, s);
                at(pt, s, 0, 0, [&] { layers.draw(group::held, [](const Painter &q) { balloonBody(q); }, QRectF(-110, -190, 80, 92)); });
            });
        } else {
            // The canvas is already moved to the hand, so the anchor passed on is the origin. t
            // matters only to the balloon, handled above, so the picture does not change with
            // time.
            at(pt, rig.leftHand.x(), rig.leftHand.y(), 0,
               [&] { layers.draw(group::held, [&](const Painter &q) { _hold(q, sp.held, QPointF(0, 0), t); }, kLocalArea); });
        }
    }
}

} // namespace zq
