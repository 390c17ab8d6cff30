/*
 * Draws a person's clothes, shoes, hair, headwear, eyewear and face details from the named options
 * of a look. Each method compares option strings with literals and issues fills and lines at fixed
 * places in the character box, mirrored about x = 200. Later calls cover earlier ones, so the
 * order of statements is the layering, and the caller's order of methods matters in the same way.
 * The body width W must be the same for legs, torso, top and collar, since their edges are all
 * measured from half of it. Colour names are resolved through the tables at the top.
 */
#include "zq_motion/character/wardrobe.h"

#include "zq_motion/character/painter.h"
#include "zq_motion/character/path_builder.h"
#include "zq_motion/character/wardrobe_p.h"

#include <cmath>
#include <utility>
#include <vector>

namespace zq {
namespace {

using ColourTable = std::vector<std::pair<const char *, const char *>>;

// The names in these tables are matched exactly, case included, against the values held in a look.
// Renaming an entry makes looks that hold the old name fall back to the default colour.
const ColourTable kSkin = {{"Very fair", "F8DFD0"}, {"Fair", "EDC6AA"},  {"Light", "E6BB93"}, {"Medium", "D9A379"},
                           {"Olive", "C79B6B"},     {"Wheatish", "C38B5E"}, {"Tan", "AC7449"},  {"Brown", "965F3C"},
                           {"Deep brown", "74452B"}, {"Dark", "583525"}};
const ColourTable kHair = {{"Black", "30282C"},      {"Dark brown", "45302A"}, {"Brown", "594035"},
                           {"Auburn", "8A3F28"},     {"Red", "AF5E3C"},        {"Blonde", "D8B05D"},
                           {"Platinum", "E6DCC4"},   {"Grey/white", "C6C3BF"}, {"Fun colors", "AA7BC6"},
                           {"Pink", "E59AB8"},       {"Blue", "6E9BD1"},       {"Mint", "86C4A8"}};
const ColourTable kTop = {{"Lavender", "B39BCB"}, {"Sage", "95A17D"},  {"Peach", "EBA98C"},   {"Lilac", "B2AACD"},
                          {"Mint grey", "A9B8A5"}, {"Mustard", "E4BF72"}, {"Rose", "E39AAE"},  {"Sky", "8FB8DE"},
                          {"Coral", "E57C6A"},    {"Cream", "F1E6CF"},  {"Red", "C8524B"},     {"Forest", "4E7356"},
                          {"Navy", "3E4D72"},     {"Charcoal", "4A4648"}};
const ColourTable kBottom = {{"Beige", "E7D7BA"}, {"Denim", "879FBB"}, {"Dark denim", "4F6487"}, {"Khaki", "C2A878"},
                             {"Olive", "7D8556"}, {"Grey", "9A9A9E"},  {"Black", "3A3638"},      {"Brown", "7A5A44"},
                             {"Navy", "3E4D72"},  {"Pink", "E5AFC0"},  {"White", "F2EEE6"}};
const ColourTable kEyes = {{"Dark brown", "492F24"}, {"Brown", "87532E"}, {"Hazel", "A5944C"},
                           {"Green", "568C71"},      {"Blue", "558FBD"},  {"Grey", "8A929D"}};

// A linear scan that returns the first match. An unknown name gives an empty result rather than a
// default, which lets the drawing getters substitute a colour while swatch() reports that there is
// none.
std::optional<QColor> lookUp(const ColourTable &table, const QString &value)
{
    for (const auto &[name, hex] : table)
        if (value == QLatin1String(name))
            return rgb(hex);
    return std::nullopt;
}

const QColor kWhite(255, 255, 255);

} // namespace

// This getter and the three after it always yield a colour, as drawing needs one. Their fallbacks
// repeat table entries by hand: "Medium" skin, "Black" hair, "Lavender" top and "Beige" bottom.
// Changing one of those entries means changing its fallback too.
QColor Wardrobe::skinOf(const CharacterLook &look)
{
    return lookUp(kSkin, look[QStringLiteral("skinTone")]).value_or(rgb("D9A379"));
}

QColor Wardrobe::hairOf(const CharacterLook &look)
{
    return lookUp(kHair, look[QStringLiteral("hairColor")]).value_or(rgb("30282C"));
}

QColor Wardrobe::topOf(const CharacterLook &look)
{
    return lookUp(kTop, look[QStringLiteral("topColor")]).value_or(rgb("B39BCB"));
}

QColor Wardrobe::bottomOf(const CharacterLook &look)
{
    return lookUp(kBottom, look[QStringLiteral("bottomColor")]).value_or(rgb("E7D7BA"));
}

// Unlike the getters above, this has no fallback: an unknown key and an unknown value both give
// nothing.
std::optional<QColor> Wardrobe::swatch(const QString &key, const QString &value)
{
    if (key == QLatin1String("skinTone"))
        return lookUp(kSkin, value);
    if (key == QLatin1String("hairColor"))
        return lookUp(kHair, value);
    if (key == QLatin1String("topColor"))
        return lookUp(kTop, value);
    if (key == QLatin1String("bottomColor"))
        return lookUp(kBottom, value);
    if (key == QLatin1String("eyeColor"))
        return lookUp(kEyes, value);
    return std::nullopt;
}

// ---- Legs ------------------------------------------------------------------------------------

void Wardrobe::legs(const CharacterLook &look, const Painter &pt, const QColor &skin, double W)
{
    // A dress overrides whatever bottom the look names. "Bare" matches none of the garment
    // branches below, so just the legs and shoes are drawn.
    const QString bottom = look[QStringLiteral("top")] == QLatin1String("Dress") ? QStringLiteral("Bare")
                                                                                : look[QStringLiteral("bottom")];
    const QColor B = bottomOf(look);
    const double h = W / 2;
    const bool bare = bottom == QLatin1String("Shorts") || bottom == QLatin1String("Skirt") || bottom == QLatin1String("Bare");
    // Bare legs go first so that shorts or a skirt cover their tops. Each is 24 wide and centred
    // 30 from the middle, so the left one spans x 158 to 182 and the right one 218 to 242. They
    // run down to y = 396, where the shoes drawn later overlap them.
    if (bare)
        for (int s : {-1, 1})
            pt.material(rounded(200 + 30 * s - 12, 326, 24, 70, 11), skin);

    const bool trousers = bottom == QLatin1String("Trousers") || bottom == QLatin1String("Jeans");
    // s mirrors each leg: an x offset is multiplied by it and added to 200. With W = 100 the
    // trouser waist runs from 204 to 247 on the right and from 196 to 153 on the left. The y
    // values are not multiplied, so both legs stay level.
    for (int s : {-1, 1}) {
        if (trousers) {
            pt.material(PathBuilder()
                            .M(200 + 4 * s, 319)
                            .L(200 + (h - 3) * s, 318)
                            .L(200 + 48 * s, 390)
                            .Q(200 + 29 * s, 404, 200 + 12 * s, 391)
                            .Z(),
                        B);
            pt.line(segment(200 + 32 * s, 339, 200 + 35 * s, 381), mix(B, pt.ink, 0.16), 1.5);
            if (bottom == QLatin1String("Jeans")) {
                // Jeans are trousers plus two lighter seams, a curved one near the waist and one
                // just above the hem.
                const QColor J = mix(B, kWhite, 0.45);
                pt.line(PathBuilder().M(200 + 14 * s, 326).Q(200 + 24 * s, 338, 200 + (h - 4) * s, 330), J, 1.2);
                pt.line(segment(200 + 14 * s, 386, 200 + 46 * s, 384), J, 1.4);
            }
        } else if (bottom == QLatin1String("Shorts")) {
            pt.material(PathBuilder()
                            .M(200 + 2 * s, 318)
                            .L(200 + (h - 1) * s, 316)
                            .L(200 + (h + 4) * s, 352)
                            .Q(200 + 28 * s, 360, 200 + 6 * s, 352)
                            .Z(),
                        B);
        }
    }

    // The skirt is one piece across both legs, so it stays outside the per-leg loop. Its hem is 20
    // units wider on each side than its waist, and the pleats fan out to match: the one for v = 18
    // goes from x = 212.6 at the top to 223.4 at the bottom.
    if (bottom == QLatin1String("Skirt")) {
        pt.material(PathBuilder().M(200 - h - 2, 312).L(200 + h + 2, 312).L(200 + h + 22, 360).Q(200, 374, 200 - h - 22, 360).Z(),
                    B);
        for (double v : {-18.0, 0.0, 18.0})
            pt.line(segment(200 + 0.7 * v, 318, 200 + 1.3 * v, 364), mix(B, pt.ink, 0.14), 1.3);
    }

    // Shoes come after the legs and bottoms because they overlap the lower ends of both; boots
    // start as high as y = 368, over the trouser cuffs. A value other than "Boots" or "Sandals",
    // even an empty one, gets the pale shoe of the last branch.
    const QString shoes = look[QStringLiteral("shoes")];
    for (int s : {-1, 1}) {
        const double x = 200 + 30 * s;
        if (shoes == QLatin1String("Boots")) {
            const QColor boot = rgb("7A5340");
            pt.material(rounded(x - 25, 368, 51, 48, 13), boot);
            pt.line(segment(x - 23, 408, x + 24, 408), mix(boot, pt.ink, 0.3), 3);
            pt.line(segment(x - 20, 378, x + 20, 378), mix(boot, kWhite, 0.2), 1.5);
        } else if (shoes == QLatin1String("Sandals")) {
            // The foot is painted in the skin colour first, then the sole along its lower edge and
            // the strap across it.
            pt.material(rounded(x - 22, 390, 45, 22, 10), skin);
            pt.material(rounded(x - 25, 408, 51, 8, 4), rgb("9C7058"), false);
            pt.line(PathBuilder().M(x - 18, 399).Q(x, 393, x + 18, 399), rgb("C98B5B"), 4);
        } else {
            pt.material(rounded(x - 25, 387, 53, 29, 12), rgb("F5EEE3"));
            pt.line(PathBuilder().M(x - 19, 407).Q(x, 414, x + 23, 407), rgb("C7BFB2"), 1.2);
            for (double y : {394.0, 399.0})
                pt.line(segment(x - 7, y, x + 8, y + 1), kWhite, 2);
        }
    }
}

// ---- Tops and collars ------------------------------------------------------------------------

QPainterPath Wardrobe::torso(const CharacterLook &look, double W)
{
    const double h = W / 2;
    const QString top = look[QStringLiteral("top")];
    const bool kurta = top == QLatin1String("Kurta"), dress = top == QLatin1String("Dress");
    // Every figure value but "Girl" takes this outline. It starts at the left shoulder, crosses
    // the neckline, and goes down the right side, along the hem and back up by closing the path.
    // The sides are straight except in a dress, which narrows to h - 2 at y = 296 and then flares
    // to h + 28.
    if (look[QStringLiteral("figure")] != QLatin1String("Girl")) {
        PathBuilder p;
        p.M(200 - h, 245).Q(200, 225, 200 + h, 245);
        if (kurta)
            p.L(200 + h + 14, 360).Q(200, 372, 200 - h - 14, 360);
        else if (dress)
            p.L(200 + h - 2, 296).L(200 + h + 28, 366).Q(200, 384, 200 - h - 28, 366).L(200 - h + 2, 296);
        else
            p.L(200 + h + 6, 317).Q(200, 338, 200 - h - 6, 317);
        return p.Z();
    }
    // Half-widths of the shoulders and the waist. With W = 100, h is 50, so a is 42 and b is 34,
    // against 50 at the shoulders of the straight outline. The right side is drawn downwards and
    // the left side upwards with the same numbers negated, so a change to one side must be made to
    // the other.
    const double a = 0.84 * h, b = 0.68 * h;
    PathBuilder p;
    p.M(200 - a, 245).Q(200, 227, 200 + a, 245);
    if (kurta) {
        p.C(200 + a + 2, 266, 200 + b, 280, 200 + b, 292)
            .L(200 + h + 14, 360)
            .Q(200, 372, 200 - h - 14, 360)
            .L(200 - b, 292)
            .C(200 - b, 280, 200 - a - 2, 266, 200 - a, 245);
    } else if (dress) {
        p.C(200 + a + 2, 266, 200 + b, 280, 200 + b, 294)
            .L(200 + h + 30, 366)
            .Q(200, 384, 200 - h - 30, 366)
            .L(200 - b, 294)
            .C(200 - b, 280, 200 - a - 2, 266, 200 - a, 245);
    } else {
        // The hem ends at h + 6 and y = 317, just as in the straight outline, so hem details
        // measured from h suit either figure. It is wider than the waist, 56 against 34 for W =
        // 100, and the extra curve at each side joins the two.
        p.C(200 + a + 2, 266, 200 + b, 280, 200 + b, 292)
            .Q(200 + h + 6, 303, 200 + h + 6, 317)
            .Q(200, 338, 200 - h - 6, 317)
            .Q(200 - h - 6, 303, 200 - b, 292)
            .C(200 - b, 280, 200 - a - 2, 266, 200 - a, 245);
    }
    return p.Z();
}

// Fills the torso and lays the details of the garment's body on it. A T-shirt, sweater or shirt
// has no branch here and stays a plain fill until collar() adds its lines. The torso has to come
// first, or its fill would hide the details.
void Wardrobe::top(const CharacterLook &look, const Painter &pt, const QColor &T, double W)
{
    const double h = W / 2;
    const QColor D = mix(T, pt.ink, 0.2), Lt = mix(T, kWhite, 0.25);
    pt.material(torso(look, W), T);
    const QString top = look[QStringLiteral("top")];
    if (top == QLatin1String("Hoodie")) {
        pt.material(PathBuilder().M(162, 242).Q(158, 220, 184, 216).Q(200, 212, 216, 216).Q(242, 220, 238, 242).Q(200, 262, 162, 242).Z(),
                    mix(T, pt.ink, 0.1));
        pt.line(rounded(172, 284, 56, 24, 8), D, 2);
    } else if (top == QLatin1String("Jacket")) {
        // The pale panel narrows from 28 units at the neck to 14 at the hem and reads as the shirt
        // under an open jacket. The lower lines stop at x = 186 and 214 to leave the opening
        // clear.
        pt.material(PathBuilder().M(186, 236).L(214, 236).L(207, 324).L(193, 324).Z(), rgb("F4EEE4"), false);
        pt.line(PathBuilder().M(184, 238).L(194, 284).M(216, 238).L(206, 284), D, 2.5);
        pt.line(PathBuilder().M(200 - h + 10, 300).L(186, 300).M(214, 300).L(200 + h - 10, 300), D, 1.5);
    } else if (top == QLatin1String("Overalls")) {
        // The bib and straps take the bottom colour, the same one legs() uses, so the overalls
        // look like one garment over a top in T.
        const QColor B = bottomOf(look);
        pt.material(rounded(170, 270, 60, 56, 7), B);
        pt.line(rounded(184, 280, 32, 18, 4), mix(B, pt.ink, 0.18), 1.5);
        for (int s : {-1, 1}) {
            // The straps are drawn over the bib's upper edge, and each button is then centred on
            // its strap's lower end at y = 274 or close to it.
            pt.line(segment(200 + 24 * s, 274, 200 + 32 * s, 244), B, 7);
            pt.flat(oval(200 + 24 * s - 3, 272, 6, 6), rgb("E2B65B"));
        }
    } else if (top == QLatin1String("Dress")) {
        pt.line(PathBuilder().M(200 - h + 3, 296).Q(200, 304, 200 + h - 3, 296), Lt, 4);
        for (double v : {-20.0, 0.0, 20.0})
            pt.line(segment(200 + 0.8 * v, 306, 200 + 1.5 * v, 370), mix(T, pt.ink, 0.12), 1.3);
    } else if (top == QLatin1String("Kurta")) {
        for (int s : {-1, 1})
            pt.line(segment(200 + (h + 9) * s, 334, 200 + (h + 14) * s, 360), D, 1.6);
        pt.line(PathBuilder().M(200 - h - 12, 352).Q(200, 364, 200 + h + 12, 352), rgb("D7B873"), 2);
    }
}

// Adds the neckline, fastenings and neckwear over a torso already painted by top(). The garment's
// part and the neckwear are chosen separately, so any pair can occur; a garment name that matches
// no branch simply gets no neckline.
void Wardrobe::collar(const CharacterLook &look, const Painter &pt, const QColor &T, double W)
{
    const double h = W / 2;
    const QColor D = mix(T, pt.ink, 0.2), Lt = mix(T, kWhite, 0.25);
    const QString top = look[QStringLiteral("top")];
    if (top == QLatin1String("Hoodie")) {
        for (double x : {192.0, 208.0}) {
            // Makes the drawstrings spread as they fall: the one at x = 192 ends at 190.4 and the
            // one at 208 ends at 209.6. The tips use the same offset, less half their width, to
            // stay centred on the ends.
            const double d = 0.2 * (x - 200);
            pt.line(segment(x, 246, x + d, 274), withAlpha(kWhite, 0.85), 2);
            pt.flat(oval(x + d - 3, 272, 6, 7), withAlpha(kWhite, 0.85));
        }
    } else if (top == QLatin1String("Sweater")) {
        pt.line(PathBuilder().M(178, 240).Q(200, 258, 222, 240), mix(T, pt.ink, 0.15), 6);
        pt.line(PathBuilder().M(200 - h - 2, 310).Q(200, 326, 200 + h + 2, 310), mix(T, pt.ink, 0.12), 6);
        for (double x : {178.0, 200.0, 222.0})
            pt.line(PathBuilder().M(x, 262).Q(x + 4, 278, x, 294), Lt, 1.4);
    } else if (top == QLatin1String("Shirt")) {
        const QColor K = mix(T, kWhite, 0.4);
        // Two triangles share the point (200, 248), and the button line starts just under it. The
        // buttons sit to the right of that line, from x = 203 to 208, whereas those of the kurta
        // below are centred on it.
        pt.material(PathBuilder().M(200, 248).L(178, 234).L(182, 258).Z(), K, false);
        pt.material(PathBuilder().M(200, 248).L(222, 234).L(218, 258).Z(), K, false);
        pt.line(segment(200, 250, 200, 324), D, 1.5);
        for (double y : {266.0, 286.0, 306.0})
            pt.flat(oval(203, y, 5, 5), withAlpha(kWhite, 0.9));
    } else if (top == QLatin1String("Kurta")) {
        pt.line(PathBuilder().M(182, 238).Q(200, 250, 218, 238), rgb("D7B873"), 3);
        pt.line(segment(200, 246, 200, 292), D, 1.5);
        for (double y : {256.0, 270.0, 284.0})
            pt.flat(oval(197, y, 6, 6), rgb("E2B65B"));
    } else if (top == QLatin1String("T-shirt") || top == QLatin1String("Jacket") || top == QLatin1String("Overalls")
               || top == QLatin1String("Dress")) {
        pt.line(PathBuilder().M(178, 240).Q(200, 256, 222, 240), D, 3);
        // Only these two get a lighter hem band; top() draws the lower lines of the jacket and the
        // dress.
        if (top == QLatin1String("T-shirt") || top == QLatin1String("Overalls"))
            pt.line(PathBuilder().M(200 - h + 4, 315).Q(200, 329, 200 + h - 4, 315), Lt, 3);
    }

    // Neckwear comes last so that it lies over whatever collar was drawn above.
    const QString neckwear = look[QStringLiteral("neckwear")];
    if (neckwear == QLatin1String("Necklace")) {
        pt.line(PathBuilder().M(182, 240).Q(200, 264, 218, 240), rgb("E2B65B"), 2);
        pt.flat(oval(195, 255, 10, 10), rgb("E2B65B"));
    } else if (neckwear == QLatin1String("Scarf")) {
        // The scarf normally has the same hex value as the "Red" top, so on that top it changes to
        // the "Mustard" value to stay visible. The test is on the option's name, not on the colour
        // T that was passed in.
        const QColor S = look[QStringLiteral("topColor")] == QLatin1String("Red") ? rgb("E4BF72") : rgb("C8524B");
        // The hanging end goes before the wrap, whose lower edge at y = 254 then covers the end's
        // top at 246.
        pt.material(rounded(204, 246, 22, 50, 7), mix(S, pt.ink, 0.08));
        pt.material(rounded(162, 230, 76, 24, 12), S);
        for (double y : {262.0, 278.0})
            pt.line(segment(206, y, 224, y), mix(S, kWhite, 0.4), 2);
    } else if (neckwear == QLatin1String("Bow tie")) {
        // The usual colour equals the "Navy" top's, hence the swap to red on that top. The two
        // wings meet at (200, 252), and the knot centred there hides the joint.
        const QColor K = look[QStringLiteral("topColor")] == QLatin1String("Navy") ? rgb("C8524B") : rgb("3E4D72");
        pt.material(PathBuilder().M(200, 252).L(182, 242).L(182, 262).Z(), K, false);
        pt.material(PathBuilder().M(200, 252).L(218, 242).L(218, 262).Z(), K, false);
        pt.flat(oval(195, 247, 10, 10), mix(K, pt.ink, 0.2));
    }
}

// ---- Hair and headwear -----------------------------------------------------------------------

void _cap(const Painter &pt, const QColor &hair, const QColor &strands)
{
    // The hair over the crown, shared by the spiky, ponytail, buns and braids styles. The path
    // goes over the top from left to right and returns along the fringe, which rises to y = 103 at
    // x = 214 to leave the forehead open.
    pt.material(PathBuilder()
                    .M(128, 145)
                    .C(116, 78, 166, 66, 212, 77)
                    .C(263, 67, 279, 109, 270, 143)
                    .C(242, 137, 223, 120, 214, 103)
                    .C(190, 134, 148, 113, 128, 145)
                    .Z(),
                hair);
    for (int i = 0; i < 7; ++i) {
        const double x = 144 + 16 * i;
        pt.line(PathBuilder().M(x, 99).Q(x + 4, 80, x + 25, 87), strands, 1.5);
    }
}

// Draws the hair that lies over the head and returns true only if the style has a branch here. The
// long styles and the tied-up one are known to backHair() but not here, so they return false and
// the caller can tell that no front hair was painted. Bob, Afro and Ponytail have a part in both
// methods.
bool Wardrobe::frontHair(const CharacterLook &look, const Painter &pt, const QColor &hair)
{
    const QString style = look[QStringLiteral("hairStyle")];
    const QColor hl = mix(hair, kWhite, 0.16);
    if (style == QLatin1String("Buzz cut")) {
        // Mixing in the skin colour makes the hair look cropped close to the scalp.
        pt.material(PathBuilder().M(131, 142).C(126, 86, 160, 76, 200, 76).C(240, 76, 274, 86, 269, 142).Q(258, 110, 200, 104).Q(142, 110, 131, 142).Z(),
                    mix(hair, Wardrobe::skinOf(look), 0.3));
    } else if (style == QLatin1String("Spiky")) {
        // Seven triangles, each 30 wide and 21 apart, so neighbours overlap by 9 units. They go
        // before the cap, which then lies over their lower parts and joins them into one shape.
        for (int a = 0; a < 7; ++a) {
            const double x = 124 + 21 * a;
            // Even spikes are taller than odd ones, and height falls off towards the sides. The
            // tips from left to right are at y = 62, 72, 54, 64, 54, 72 and 62, where a smaller y
            // is higher.
            const double tip = (a % 2 ? 64 : 50) + 4 * std::abs(a - 3);
            pt.material(PathBuilder().M(x, 112).L(x + 14, tip).L(x + 30, 108).Z(), hair, false);
        }
        _cap(pt, hair, hl);
    } else if (style == QLatin1String("Side part")) {
        pt.material(PathBuilder().M(128, 150).C(118, 80, 170, 66, 214, 76).C(262, 70, 282, 108, 272, 146).C(262, 120, 236, 104, 200, 100).C(170, 104, 150, 120, 128, 150).Z(),
                    hair);
        // The second piece starts at the parting, (214, 76), and sweeps left over the first; the
        // highlight follows its direction.
        pt.material(PathBuilder().M(214, 76).C(176, 90, 146, 116, 130, 154).C(152, 126, 184, 112, 222, 102).Z(), hair);
        pt.line(PathBuilder().M(208, 82).Q(170, 98, 146, 132), hl, 2);
    } else if (style == QLatin1String("Bob")) {
        pt.material(PathBuilder().M(126, 156).C(118, 80, 166, 66, 200, 68).C(234, 66, 282, 80, 274, 156).L(268, 126).Q(200, 114, 132, 126).Z(),
                    hair);
        for (int i = 0; i < 6; ++i) {
            const double x = 146 + 22 * i;
            pt.line(segment(x, 90, x + 2, 120), hl, 1.5);
        }
    } else if (style == QLatin1String("Afro")) {
        for (int i = 0; i <= 12; ++i) {
            // Places overlapping discs along an arch at the hairline: the centre is (134, 104) for
            // i = 0, rises to (200, 86) for i = 6 and is back down at (266, 104) for i = 12. The
            // large mass behind them comes from backHair().
            const double cx = 134 + 11 * i, cy = 104 - 3 * (6 - std::abs(i - 6));
            pt.material(oval(cx - 13, cy - 13, 26, 26), hair);
        }
    } else if (style == QLatin1String("Ponytail")) {
        _cap(pt, hair, hl);
        // The tie is centred at (246, 120), over the root of the tail that backHair() starts at
        // (246, 112). Moving one means moving the other.
        pt.material(oval(238, 112, 16, 16), pt.accent);
    } else if (style == QLatin1String("Two buns")) {
        // The buns precede the cap so that their lower edges are tucked under it. Each highlight
        // ring shares its bun's centre, being 10 units in from every side.
        pt.material(oval(104, 46, 56, 56), hair);
        pt.material(oval(240, 46, 56, 56), hair);
        pt.line(oval(114, 56, 36, 36), hl, 2);
        pt.line(oval(250, 56, 36, 36), hl, 2);
        _cap(pt, hair, hl);
    } else if (style == QLatin1String("Braids")) {
        _cap(pt, hair, hl);
        for (int s : {-1, 1}) {
            for (int j = 0; j < 6; ++j) {
                // Each plait is six links, 28 tall and 23 apart, so they overlap by 5. The plait
                // drifts outwards as it falls, from 66 units off the middle at y = 150 to 73.5 at
                // y = 265. The tie at y = 290 overlaps the last link, which ends at 293.
                const double y = 150 + 23 * j, x = 200 + s * (66 + 1.5 * j);
                pt.material(oval(x - 12, y, 24, 28), hair);
                pt.line(PathBuilder().M(x - 8, y + 8).Q(x, y + 14, x + 8, y + 8), mix(hair, pt.ink, 0.25), 1.2);
            }
            pt.material(oval(200 + 74 * s - 6, 290, 12, 10), pt.accent);
        }
    } else {
        return false;
    }
    return true;
}

// Hair that hangs behind the head. These shapes extend across the face area, so they have to be
// painted before the head or they would cover it. Styles without a branch draw nothing.
void Wardrobe::backHair(const CharacterLook &look, const Painter &pt, const QColor &hair)
{
    const QString style = look[QStringLiteral("hairStyle")];
    if (style == QLatin1String("Long straight") || style == QLatin1String("Long wavy") || style == QLatin1String("Long curly")
        || style == QLatin1String("Tied up (bun/ponytail/braid)")) {
        pt.material(rounded(112, 97, 176, 162, 68), hair);
    } else if (style == QLatin1String("Bob")) {
        pt.material(rounded(110, 90, 180, 142, 58), hair);
    } else if (style == QLatin1String("Afro")) {
        pt.material(oval(84, 30, 232, 206), hair);
        const QColor mark = mix(hair, kWhite, 0.14);
        for (int i = 0; i < 14; ++i) {
            // Scatters the curl marks without random numbers, so each frame has them in the same
            // places. The angle advances 2.4 radians per mark while k, the fraction of the radius,
            // jumps between 0.35 and 0.83, which keeps the marks inside the oval. For i = 1, k is
            // 0.72 and the mark starts near (141, 175). Starting from 194 rather than 200 allows
            // for the mark's width of 12.
            const double k = double((37 * i) % 50) / 100 + 0.35;
            const double x = 194 + 100 * k * std::cos(2.4 * i), y = 133 + 86 * k * std::sin(2.4 * i);
            pt.line(PathBuilder().M(x, y).Q(x + 6, y - 7, x + 12, y), mark, 1.6);
        }
    } else if (style == QLatin1String("Ponytail")) {
        pt.material(PathBuilder().M(246, 112).C(306, 120, 304, 236, 262, 268).C(280, 206, 268, 158, 236, 132).Z(), hair);
    }
}

// Returns true only if something was drawn; an unknown name counts as no headwear.
bool Wardrobe::headwear(const CharacterLook &look, const Painter &pt)
{
    const QString wear = look[QStringLiteral("headwear")];
    if (wear == QLatin1String("Headband")) {
        pt.line(PathBuilder().M(126, 132).Q(136, 70, 200, 68).Q(264, 70, 274, 132), pt.accent, 10);
    } else if (wear == QLatin1String("Bow")) {
        const QColor bow = rgb("E58FAE");
        pt.material(PathBuilder().M(244, 86).L(216, 66).L(218, 106).Z(), bow);
        pt.material(PathBuilder().M(244, 86).L(272, 66).L(270, 106).Z(), bow);
        // The knot is centred on (244, 86), the point where both loops meet, and covers it.
        pt.material(oval(236, 78, 16, 16), mix(bow, pt.ink, 0.12));
    } else if (wear == QLatin1String("Flower crown")) {
        pt.line(PathBuilder().M(124, 130).Q(136, 76, 200, 74).Q(264, 76, 276, 130), rgb("8FB073"), 3);
        static const QPointF centres[] = {{132, 112}, {151, 88}, {175, 78}, {200, 75}, {225, 78}, {249, 88}, {268, 112}};
        static const char *petals[] = {"F2A7B9", "F7DA80", "FFFFFF", "B7A3E0"};
        static const QPointF offsets[] = {{0, -6}, {6, -2}, {4, 5}, {-4, 5}, {-6, -2}};
        // The stem is already down, so the flowers sit on it. Four petal colours serve seven
        // flowers, so the fifth flower repeats the first one's colour. The five petals are set
        // around the centre, and the disc painted after them covers the middle. The loop bound
        // must match the number of centres.
        for (int i = 0; i < 7; ++i) {
            const QPointF c = centres[i];
            const QColor petal = rgb(petals[i % 4]);
            for (const QPointF &o : offsets)
                pt.flat(oval(c.x() + o.x() - 4.5, c.y() + o.y() - 4.5, 9, 9), petal);
            pt.flat(oval(c.x() - 3, c.y() - 3, 6, 6), rgb("E8B44C"));
        }
    } else if (wear == QLatin1String("Headphones")) {
        pt.line(PathBuilder().M(116, 165).C(108, 58, 292, 58, 284, 165), rgb("4A4648"), 9);
        // The cups go over the band: its ends at x = 116 and 284 fall in the middle of each cup.
        pt.material(rounded(100, 136, 32, 54, 13), rgb("9C86C4"));
        pt.material(rounded(268, 136, 32, 54, 13), rgb("9C86C4"));
    } else {
        return false;
    }
    return true;
}

// ---- Face layers -----------------------------------------------------------------------------

void Wardrobe::eyewear(const CharacterLook &look, const Painter &pt)
{
    const QString wear = look[QStringLiteral("eyewear")];
    // Only the exact value "None" draws nothing. Any other name without a branch below, even an
    // empty one, gets round glasses in the default frame colour.
    if (wear == QLatin1String("None"))
        return;
    QColor E = rgb("D7B873");
    if (wear == QLatin1String("Square glasses"))
        E = rgb("3E3437");
    else if (wear == QLatin1String("Cat-eye glasses"))
        E = rgb("C25A7C");
    else if (wear == QLatin1String("Heart sunglasses"))
        E = rgb("B83A55");
    for (int s : {-1, 1}) {
        // The lens centres are 30 units either side of the middle. Shapes that use just x look the
        // same on both lenses, so the glints slant the same way, while the cat-eye tips multiply
        // by s to point outwards.
        const double x = s < 0 ? 170 : 230;
        if (wear == QLatin1String("Square glasses")) {
            pt.line(rounded(x - 25, 142, 50, 38, 9), E, 3.2);
        } else if (wear == QLatin1String("Cat-eye glasses")) {
            pt.line(oval(x - 23, 141, 46, 40), E, 3);
            pt.flat(PathBuilder().M(x + 14 * s, 141).L(x + 30 * s, 132).L(x + 24 * s, 152).Z(), E);
        } else if (wear == QLatin1String("Sunglasses")) {
            pt.material(oval(x - 22, 140, 44, 43), rgb("34343F"), false);
            pt.line(segment(x - 13, 151, x + 4, 146), withAlpha(kWhite, 0.35), 3);
            pt.line(oval(x - 23, 138, 46, 46), E, 2.7);
        } else if (wear == QLatin1String("Heart sunglasses")) {
            pt.heart(rgb("D9475F", 0.88), x - 25, 136, 50);
            pt.line(segment(x - 12, 150, x - 2, 146), withAlpha(kWhite, 0.45), 3);
        } else {
            pt.line(oval(x - 23, 138, 46, 46), E, 2.7);
        }
    }
    // The bridge and the side arms are shared by every frame. Their inner ends, at x = 193, 207,
    // 147 and 253, are exactly 23 units from the lens centres, the half-width of the round frames;
    // a frame made narrower than that would no longer touch them.
    pt.line(PathBuilder().M(193, 157).Q(200, 153, 207, 157).M(147, 154).L(130, 149).M(253, 154).L(270, 149), E, 2.5);
}

void Wardrobe::faceDetail(const CharacterLook &look, const Painter &pt, const QColor &skin)
{
    const QString detail = look[QStringLiteral("faceDetail")];
    if (detail == QLatin1String("Freckles")) {
        // Mixing towards the skin colour keeps the freckles soft on any tone.
        const QColor F = mix(skin, rgb("6B3A26"), 0.45);
        static const QPointF offsets[] = {{-9, -2}, {0, 4}, {9, -1}, {-4, 9}, {6, 10}};
        // The cheeks lie 42 units either side of the middle, but the offsets are not mirrored, so
        // both show the same pattern. The dots are centred across on their offsets, while 178 plus
        // the offset is their top edge.
        for (double c : {158.0, 242.0})
            for (const QPointF &o : offsets)
                pt.flat(oval(c + o.x() - 1.6, 178 + o.y(), 3.2, 3.2), F);
    } else if (detail == QLatin1String("Beauty mark")) {
        pt.flat(oval(227, 198, 4.5, 4.5), withAlpha(pt.ink, 0.8));
    } else if (detail == QLatin1String("Bindi")) {
        pt.flat(oval(195.5, 128, 9, 9), rgb("C8384B"));
    } else if (detail == QLatin1String("Rosy cheeks")) {
        pt.blush(151, 187);
        pt.blush(249, 187);
    }
}

// The chin hair takes the colour it is given, so it matches the head when passed the same one. Its
// top edge arches up to y = 204 in the middle and its lower edge hangs to 229.
void Wardrobe::goatee(const Painter &pt, const QColor &hair)
{
    pt.material(PathBuilder().M(186, 207).Q(200, 201, 214, 207).Q(216, 225, 200, 229).Q(184, 225, 186, 207).Z(), hair);
}

} // namespace zq
