/*
 * Maps gesture names to the code that poses and decorates the figure. Each row's pose writes
 * values such as hands, tilt, eyes and mouth into a Rig from the time it is given; the row's
 * drawing functions can read that Rig, so a prop follows the hand the pose placed. The rows
 * remember nothing between frames: motion is a formula of time, so a frame can be worked out for
 * any moment and in any order. Positions are in the figure's own units, with x 200 as the middle
 * and y growing downwards. A field that a row leaves out keeps its default.
 */
#include "zq_motion/character/gesture_table.h"

#include "zq_motion/character/painter.h"
#include "zq_motion/character/path_builder.h"
#include "zq_motion/character/props.h"
#include "zq_motion/character/rig.h"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

using std::abs;
using std::cos;
using std::sin;

// The non-negative remainder.
double mod(double x, double m)
{
    // fmod follows the sign of x, so mod(-0.3, 1) is corrected from -0.3 to 0.7; m has to be
    // positive.
    const double r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

// A prop of the prop table in the right hand.
void inRightHand(const GestureFrame &f, const QString &name)
{
    Props::prop(name, f.painter, f.rig.rightHand.x(), f.rig.rightHand.y(), {f.partner, 1});
}

// Two tears running down from the eyes: long ones, or short ones of joy and pride.
void tears(const GestureFrame &f, bool big)
{
    // The first tear starts at phase 0 and the second at 0.6, so they never run level. m wraps
    // whenever f.t has grown by 1.25; in that span a big tear falls 94 units and a small one 22.
    for (int s : {-1, 1}) {
        const double m = mod(0.3 * (s + 1) + 0.8 * f.t, 1);
        f.painter.flat(big ? oval(200 + 46 * s, 192 + 94 * m, 9, 18) : oval(200 + 46 * s, 192 + 22 * m, 5, 9), rgb("8AB6D1", 0.85));
    }
}

// The rows in matching order. A new gesture is one more row: its pose, and what it holds, adds and
// floats about the character.
constexpr GestureDefinition kGestures[] = {
    {.id = "fistbump",
     .pose =
         [](Rig &r, double t, double) {
             r.rightHand = {294 + 14 * sin(4 * t), 250};
             r.rightElbow = {265, 284};
             r.lean = -0.06;
         },
     .decorations =
         [](const GestureFrame &f) {
             const QPointF right = f.rig.rightHand;
             Props::star(f.painter, rgb("EAC775"), right.x() + 18, right.y() - 10, 9 + 3 * sin(5 * f.t));
         },
     .uploadedPose = "cheer"},
    {.id = "thumbsup",
     .pose =
         [](Rig &r, double t, double) {
             r.leftHand = {139, 238};
             r.rightHand = {261, 238};
             r.tilt = 0.06 * sin(4 * t);
             r.hand = QStringLiteral("thumb");
         }},
    {.id = "applause",
     .pose =
         [](Rig &r, double t, double) {
             // a is 0 at each clap, about every 0.45 s: the hands are then 28 units apart, and 54
             // at a = 1. The floating-point abs matters here, since an integer one would drop the
             // fraction.
             const double a = abs(sin(7 * t));
             r.leftHand = {186 - 13 * a, 259};
             r.rightHand = {214 + 13 * a, 259};
             r.openHands = true;
             // Negative bob lifts the figure, and the abs keeps it from sinking below its standing
             // height.
             r.bob = -4 * abs(sin(3 * t));
         },
     .uploadedPose = "cheer"},
    {.id = "salute",
     .pose =
         [](Rig &r, double, double) {
             r.rightHand = {267, 137};
             r.rightElbow = {302, 220};
             r.tilt = -0.06;
             r.openHands = true;
         }},
    {.id = "proud",
     .pose =
         [](Rig &r, double, double) {
             r.leftHand = {189, 275};
             r.rightHand = {232, 288};
             r.tilt = 0.06;
             r.eyes = 0.55;
             r.mouth = QStringLiteral("soft");
         },
     .decorations = [](const GestureFrame &f) { tears(f, false); }},
    {.id = "shy",
     .pose =
         [](Rig &r, double t, double) {
             // The max holds the hands at 168 and 232 for half of each 2.5 s period; in the other
             // half they part by up to 15 units each and come back.
             const double b = std::max(0.0, sin(2.5 * t));
             r.leftHand = {168 - 15 * b, 180};
             r.rightHand = {232 + 15 * b, 180};
             r.tilt = 0.08;
             r.openHands = true;
             r.eyes = 0.65;
         }},
    {.id = "laugh",
     .pose =
         [](Rig &r, double t, double) {
             r.leftHand = {181, 302};
             r.rightHand = {228, 294};
             r.lean = 0.08 * sin(6 * t);
             r.bob = 4 * sin(12 * t);
             r.eyes = 0.05;
             r.mouth = QStringLiteral("open");
         },
     .decorations = [](const GestureFrame &f) { tears(f, false); }},
    {.id = "sob",
     .pose =
         [](Rig &r, double t, double) {
             r.leftHand = {153, 190};
             r.rightHand = {247, 190};
             r.tilt = 0.1 * sin(5 * t);
             r.mouth = QStringLiteral("sad");
             r.eyes = 0.15;
         },
     .decorations = [](const GestureFrame &f) { tears(f, true); }},
    {.id = "sulk",
     .pose =
         [](Rig &r, double t, double) {
             // The left hand lies right of the middle and the right hand left of it, which crosses
             // the arms; swapping the two x values would uncross them.
             r.leftHand = {237, 282};
             r.rightHand = {162, 277};
             r.tilt = -0.11;
             r.mouth = QStringLiteral("oh");
             r.lean = 0.025 * sin(4 * t);
         }},
    {.id = "sorry",
     .pose =
         [](Rig &r, double, double) {
             r.leftHand = {182, 284};
             r.rightHand = {267, 252};
             r.tilt = 0.17;
             r.eyes = 0.5;
             r.mouth = QStringLiteral("soft");
         },
     .prop = "flag",
     .held = [](const GestureFrame &f) { inRightHand(f, QStringLiteral("flag")); }},
    {.id = "breathe",
     .pose =
         [](Rig &r, double t, double) {
             // The -1.5 makes b start near 0 (about 0.001 at t 0), so the gesture opens with the
             // arms rising. b peaks at about 2.2 s, with both hands lifted from 305 to 215, and a
             // full breath takes about 4.5 s.
             const double b = (sin(1.4 * t - 1.5) + 1) / 2;
             r.leftHand = {119 - 18 * b, 305 - 90 * b};
             r.rightHand = {281 + 18 * b, 305 - 90 * b};
             r.eyes = 0.12;
             r.mouth = QStringLiteral("soft");
             r.bob = -7 * b;
         },
     .decorations =
         [](const GestureFrame &f) {
             // The same sine as in the pose, written out again, so the ring widens from 24 to 55
             // as the hands rise. Change the rate or phase in both places.
             const double r = 24 + 31 * (sin(1.4 * f.t - 1.5) + 1) / 2;
             f.painter.line(oval(200 - r, 290 - r, 2 * r, 2 * r), rgb("93B8AD", 0.55), 3);
         }},
    {.id = "cheer",
     .pose =
         [](Rig &r, double t, double) {
             r.leftHand = {104, 165 + 20 * sin(7 * t)};
             r.rightHand = {296, 165 - 20 * sin(7 * t)};
             r.bob = -12 * abs(sin(5 * t));
             r.mouth = QStringLiteral("open");
         },
     .prop = "pompoms",
     .held =
         [](const GestureFrame &f) {
             const QPointF left = f.rig.leftHand, right = f.rig.rightHand;
             Props::prop(QStringLiteral("pompom"), f.painter, left.x(), left.y(), {false, 0.8});
             Props::prop(QStringLiteral("pompom"), f.painter, right.x(), right.y(), {false, 0.8});
         },
     .uploadedPose = "cheer"},
    {.id = "cookie",
     .pose =
         [](Rig &r, double t, double) {
             r.rightHand = {275, 258 + 7 * sin(2 * t)};
             r.leftHand = {171, 286};
             r.tilt = -0.06;
         },
     .prop = "cookie",
     .held = [](const GestureFrame &f) { inRightHand(f, QStringLiteral("cookie")); }},
    {.id = "tea",
     .pose =
         [](Rig &r, double, double) {
             r.rightHand = {257, 255};
             r.leftHand = {159, 290};
             r.tilt = 0.07;
             r.eyes = 0.5;
         },
     .prop = "tea",
     .held =
         [](const GestureFrame &f) {
             QPainter &p = f.painter.canvas.painter();
             const QPointF left = f.rig.leftHand, right = f.rig.rightHand;
             p.save();
             // The origin moves to the hand before the turn, so the pot tips about the hand and is
             // drawn at 0, 0. QPainter::rotate takes degrees: -0.25 radians is about -14.3, a turn
             // to the left, towards the cup.
             p.translate(right);
             p.rotate(-0.25 * 180 / M_PI);
             Props::prop(QStringLiteral("teapot"), f.painter, 0, 0, {false, 0.75});
             p.restore();
             // Drawn after restore(), because the cup's position is in figure units and not
             // relative to the other hand.
             Props::prop(QStringLiteral("cup"), f.painter, left.x(), left.y(), {false, 0.7});
             // Both ends are derived from the hands: with this pose (224, 250) by the pot and
             // (159, 273) above the cup. The pair 192, 252 is fixed and has to be adjusted
             // separately if the pose moves.
             f.painter.line(PathBuilder().M(right.x() - 33, right.y() - 5).Q(192, 252, left.x(), left.y() - 17), rgb("CDA26F", 0.7), 2);
         }},
    {.id = "music",
     .pose =
         [](Rig &r, double t, double) {
             r.leftHand = {139, 180};
             r.rightHand = {288, 229};
             r.tilt = 0.09 * sin(5 * t);
             r.bob = 3 * sin(5 * t);
         },
     .prop = "headphones",
     .held =
         [](const GestureFrame &f) {
             const Painter &pt = f.painter;
             const QPointF right = f.rig.rightHand;
             pt.line(PathBuilder().M(128, 172).C(120, 74, 280, 74, 272, 172), rgb("8778A3"), 11);
             pt.material(rounded(114, 161, 24, 43, 9), rgb("B6A5CB"));
             pt.material(rounded(262, 161, 24, 43, 9), rgb("B6A5CB"));
             pt.material(rounded(right.x() - 12, right.y() - 17, 24, 34, 10), rgb("B6A5CB"));
             pt.ellipse(right.x() - 7, right.y() - 10, 14, 21, rgb("8778A3"));
         },
     .decorations =
         [](const GestureFrame &f) {
             for (int i = 0; i < 3; ++i) {
                 // Three notes 25 units apart in a 75-unit loop: each rises from y 140 to 65 while
                 // f.t grows by 5, then starts again at the bottom, and the spacing in the loop
                 // stays equal.
                 const double m = mod(25 * i + 15 * f.t, 75);
                 f.painter.text(i == 1 ? QStringLiteral("\u266B") : QStringLiteral("\u266A"), rgb("A18AB5"), 285 + 12 * i, 140 - m, 19);
             }
         }},
    {.id = "photo",
     .pose =
         [](Rig &r, double, double) {
             r.leftHand = {172, 216};
             r.rightHand = {228, 216};
             r.eyes = 0.8;
         },
     .prop = "camera",
     // Before the face, whatever the hands do.
     .held = [](const GestureFrame &f) { Props::prop(QStringLiteral("camera"), f.painter, 200, 212, {f.partner, 1}); },
     .decorations =
         [](const GestureFrame &f) {
             const Painter &pt = f.painter;
             const double t = f.t;
             if (t > 1.5) {
                 // The flash lasts from 1.7 to 2.7 and is full at 2.2; at 1.95 it is half. The max
                 // stops the value from going negative outside that span.
                 const double opacity = std::max(0.0, 1 - 2 * std::abs(t - 2.2));
                 if (opacity > 0)
                     pt.faded([&] { Props::star(pt, rgb("FFF3B8"), 244, 187, 28); }, opacity);
             }
             if (t > 2.6) {
                 // The print slides down 50 units between 2.6 and 3.3 and then stays: at 2.95 k is
                 // 0.5 and y0 is 285. Everything on it is placed from y0, so it moves as one
                 // piece.
                 const double k = std::min(1.0, (t - 2.6) / 0.7), y0 = 260 + 50 * k;
                 pt.material(rounded(274, y0, 64, 77, 4), rgb("FFF8E9"));
                 pt.flat(rounded(280, y0 + 6, 52, 48, 3), rgb("C8DCD4"));
                 const double w = f.partner ? 14 : 23;
                 pt.ellipse(290, y0 + 14, w, w, rgb("B79BCB"));
                 if (f.partner) {
                     pt.ellipse(309, y0 + 14, 14, 14, rgb("E4B291"));
                     pt.heart(rgb("DA94AB"), 306, y0 + 39, 9);
                 }
             }
         }},
    {.id = "waiting",
     .pose =
         [](Rig &r, double t, double) {
             r.leftHand = {178, 269};
             r.rightHand = {226, 256};
             r.tilt = 0.1 * sin(2 * t);
             if (t <= 2.8) {
                 r.mouth = QStringLiteral("oh");
                 r.eyes = 0.6;
             } else {
                 r.mouth = QStringLiteral("smile");
                 r.eyes = 1;
             }
         },
     .prop = "watch",
     .held = [](const GestureFrame &f) { inRightHand(f, QStringLiteral("watch")); }},
    {.id = "whisper",
     .pose =
         [](Rig &r, double, double) {
             r.rightHand = {237, 201};
             r.rightElbow = {278, 263};
             r.lean = -0.1;
             r.openHands = true;
             r.mouth = QStringLiteral("oh");
         },
     .decorations =
         [](const GestureFrame &f) {
             PathBuilder strokes;
             for (int i = 0; i < 3; ++i) {
                 const double h = 13 * i;
                 strokes.M(280 + h, 192 - h / 3).L(287 + h, 187 - h / 3);
             }
             f.painter.line(strokes, rgb("B19CC3"), 2);
         }},
    {.id = "adventure",
     .pose =
         [](Rig &r, double t, double) {
             r.leftHand = {107, 207};
             r.rightHand = {277, 311};
             r.rightElbow = {285, 280};
             r.openHands = true;
             r.bob = -8 * abs(sin(4 * t));
         },
     .prop = "bag",
     .held = [](const GestureFrame &f) { inRightHand(f, QStringLiteral("bag")); }},
    {.id = "checkin",
     .pose =
         [](Rig &r, double, double) {
             r.rightHand = {274, 294};
             r.leftHand = {164, 278};
             r.tilt = 0.09;
             r.mouth = QStringLiteral("soft");
         },
     .prop = "can",
     // Mirrored, so that the spout points to the right, towards the plant.
     .held =
         [](const GestureFrame &f) {
             QPainter &p = f.painter.canvas.painter();
             p.save();
             // The move comes before the flip, so the mirror line runs through the hand. Flipped
             // first, the same translation would carry the can to x -274, out of the figure.
             p.translate(f.rig.rightHand);
             p.scale(-1, 1);
             Props::prop(QStringLiteral("can"), f.painter, 0, 0, {f.partner, 1});
             p.restore();
         },
     .decorations =
         [](const GestureFrame &f) {
             Props::prop(QStringLiteral("plant"), f.painter, 319, 368, {false, 0.9});
             for (int i = 0; i < 4; ++i) {
                 // Four drops a quarter loop apart fall from y 315 to 355, once per 1.11 of f.t; i
                 // % 2 spreads them over two columns, 310 and 315.
                 const double m = mod(0.25 * i + 0.9 * f.t, 1);
                 f.painter.flat(oval(310 + 5 * (i % 2), 315 + 40 * m, 3, 7), rgb("8FBCCB"));
             }
         }},
    {.id = "wake",
     .pose =
         [](Rig &r, double t, double) {
             r.leftHand = {100, 110};
             r.rightHand = {300, 110};
             r.leftElbow = {110, 205};
             r.rightElbow = {290, 205};
             // The eyes open evenly, 0.5 at 1 s, and stay fully open from 2 s on because of the
             // cap.
             r.eyes = std::min(t / 2, 1.0);
             r.mouth = QStringLiteral("oh");
             r.bob = -8 * sin(1.3 * t);
         },
     .uploadedPose = "sleep",
     .partnerHeart = false},
    {.id = "cuddle",
     .pose =
         [](Rig &r, double, double) {
             r.leftHand = {236, 277};
             r.rightHand = {164, 286};
             r.tilt = 0.15;
             r.eyes = 0.1;
             r.claspedHands = true;
         },
     .uploadedPose = "hug"},
    {.id = "date",
     .pose =
         [](Rig &r, double, double) {
             r.rightHand = {250, 240};
             r.leftHand = {170, 270};
             r.mouth = QStringLiteral("kiss");
             r.claspedHands = true;
         },
     .uploadedPose = "heart"},
    {.id = "wave",
     .pose =
         [](Rig &r, double t, double) {
             // Sine for x and cosine for y make the hand trace a flat loop, 34 wide and 14 high,
             // in about 0.8 s, where sine alone would slide it along a line.
             r.rightHand = {302 + 17 * sin(8 * t), 155 + 7 * cos(8 * t)};
             r.rightElbow = {284, 231};
             r.tilt = -0.08;
             r.openHands = true;
         },
     .uploadedPose = "wave"},
    {.id = "hug",
     .pose =
         [](Rig &r, double t, double) {
             // The arms open wide, then close over the chest between 1.3 s and 2.0 s.
             const double n = std::clamp((t - 1.3) / 0.7, 0.0, 1.0);
             // At n = 0 the hands are at 90 and 310; at n = 1 they have passed each other to 241
             // and 159. Halfway, at 1.65 s, they are still 69 apart.
             r.leftHand = {90 + 151 * n, 262 + 15 * n};
             r.rightHand = {310 - 151 * n, 262 + 27 * n};
             r.leftElbow = {111 + 14 * n, 282};
             r.rightElbow = {289 - 14 * n, 286};
             r.tilt = 0.09;
             r.eyes = 0.07;
             r.bob = 3 * sin(2.5 * t);
             r.mouth = QStringLiteral("soft");
         },
     .uploadedPose = "hug"},
    {.id = "loveyou",
     .pose =
         [](Rig &r, double, double w) {
             r.leftHand = {184, 266};
             r.rightHand = {216, 266};
             r.leftElbow = {126, 296};
             r.rightElbow = {274, 296};
             r.claspedHands = true;
             r.tilt = -0.055;
             r.effect = w;
         },
     // Two hearts bobbing in opposite directions.
     .effect =
         [](const Painter &pt, const Rig &, double t) {
             const double s = std::sin(2 * t);
             pt.heart(rgb("DEA0AA"), 79, 163 + 5 * s, 21);
             pt.heart(rgb("DEA0AA"), 303, 129 - 5 * s, 16);
         },
     .uploadedPose = "heart"},
    {.id = "missyou",
     .pose =
         [](Rig &r, double t, double) {
             // The blown kiss leaves the lips between 1.7 s and 2.5 s; the effect is its progress.
             const double q = std::clamp((t - 1.7) / 0.8, 0.0, 1.0);
             r.rightHand = {213 + 90 * q, 207 - 10 * q};
             r.rightElbow = {273, 266};
             r.tilt = -0.07;
             r.mouth = QStringLiteral("kiss");
             // Stored in the Rig so that the effect below follows the same progress as the hand
             // without computing it again.
             r.effect = q;
             if (q > 0.7)
                 r.openHands = true;
         },
     // The blown heart flies up to the right, grows and fades.
     .effect =
         [](const Painter &pt, const Rig &rig, double) {
             // At 0 the heart is at (280, 170) with size 22; at 1 it reaches (332, 108) with size
             // 31 and opacity 0.45, so it is not gone at the end.
             const double e = rig.effect;
             pt.faded([&] { pt.heart(rgb("DC8695"), 280 + 52 * e, 170 - 62 * e, 22 + 9 * e); }, 1 - 0.55 * e);
         },
     .uploadedPose = "heart"},
    {.id = "whatdoing",
     .pose =
         [](Rig &r, double t, double) {
             const double y = 241 + 5 * sin(3 * t);
             r.leftHand = {98, y};
             r.rightHand = {302, y};
             r.leftElbow = {122, 284};
             r.rightElbow = {278, 284};
             r.tilt = 0.13 * sin(2 * t);
             r.openHands = true;
             r.mouth = QStringLiteral("oh");
         }},
    {.id = "coffee",
     .pose =
         [](Rig &r, double t, double) {
             // The inner term turns the sine into 0 … 1, so the hand moves between y 255 and 230
             // and starts halfway, at 242.5.
             r.rightHand = {224, 255 - 25 * (0.5 * sin(2 * t) + 0.5)};
             r.rightElbow = {273, 287};
             r.eyes = 0.5;
         },
     .prop = "cup"},
    {.id = "highfive",
     .pose =
         [](Rig &r, double t, double) {
             r.rightHand = {282, 119};
             r.rightElbow = {294, 206};
             r.openHands = true;
             r.lean = -0.05;
             r.bob = -7 * abs(sin(2 * t));
         },
     .uploadedPose = "cheer"},
    {.id = "confetti",
     .pose =
         [](Rig &r, double t, double w) {
             r.leftHand = {103, 161};
             r.rightHand = {297, 161};
             r.leftElbow = {108, 225};
             r.rightElbow = {292, 225};
             r.openHands = true;
             r.bob = -16 * abs(sin(4 * t));
             r.mouth = QStringLiteral("open");
             r.effect = w;
         },
     // Twenty pieces fall from y 60 to y 350 in 4 s, each swaying in its own column.
     .effect =
         [](const Painter &pt, const Rig &, double t) {
             static const char *const colours[] = {"B9A4D2", "E6B578", "A6B98D", "E2A0AA"};
             QPainter &p = pt.canvas.painter();
             for (int i = 0; i < 20; ++i) {
                 // Neighbouring pieces are 0.071 of a fall apart. Piece 19 at t 0 gets 1.349,
                 // which wraps to 0.349; the branch below serves a negative t, for which fmod can
                 // return a negative value.
                 double phase = std::fmod(0.071 * i + 0.25 * t, 1.0);
                 if (phase < 0)
                     phase += 1;
                 p.save();
                 // 47 and 300 share no factor, so twenty values of i give twenty different columns
                 // between 50 and 349: i 7 gives 329 % 300 + 50 = 79. The save and restore around
                 // each piece keep these moves from adding up.
                 p.translate((47 * i) % 300 + 50 + 12 * std::sin(2 * t + i), 60 + 290 * phase);
                 // i + t is in radians and grows by one per second, so neighbours are turned
                 // differently; the rectangle is centred on the origin and spins about its own
                 // middle.
                 p.rotate((i + t) * 180 / M_PI);
                 pt.material(rounded(-2, -4, 4, 8, 1), rgb(colours[i % 4]), false);
                 p.restore();
             }
         },
     .uploadedPose = "cheer"},
    {.id = "poke",
     .pose =
         [](Rig &r, double t, double) {
             r.rightHand = {292 + 13 * sin(7 * t), 267};
             r.rightElbow = {265, 292};
             r.lean = -0.06;
             r.mouth = QStringLiteral("oh");
         }},
    {.id = "blanket",
     .pose =
         [](Rig &r, double, double) {
             r.leftHand = {171, 277};
             r.rightHand = {229, 277};
             r.eyes = 0.1;
             r.tilt = 0.07;
         },
     .prop = "blanket",
     .uploadedPose = "hug"},
    {.id = "goodnight",
     .pose =
         [](Rig &r, double, double w) {
             r.leftHand = {243, 212};
             r.rightHand = {256, 206};
             r.leftElbow = {173, 285};
             r.rightElbow = {283, 267};
             r.tilt = 0.17;
             r.eyes = 0.04;
             r.mouth = QStringLiteral("soft");
             r.effect = w;
         },
     // Two sleepy letters; a sleeping character shows them too.
     .effect =
         [](const Painter &pt, const Rig &, double t) {
             // Both letters move together, the small upper one by up to 7 units and the other by
             // 5, so the gap between them breathes.
             const double s = std::sin(t);
             pt.text(QStringLiteral("z"), rgb("9D98B9"), 286, 120 - 5 * s, 22);
             pt.text(QStringLiteral("z"), rgb("9D98B9", 0.7), 310, 93 - 7 * s, 16);
         },
     .uploadedPose = "sleep"},
};

} // namespace

std::span<const GestureDefinition> gestureTable()
{
    // The span refers to a constant array that lives as long as the program, so callers may keep
    // it and pointers into it.
    return kGestures;
}

const GestureDefinition *findGesture(const QString &id)
{
    // Rows are tried in table order, so a repeated id would hide the later row. The comparison is
    // case-sensitive and passes the length explicitly. An unknown name gives null; "idle" has no
    // row and does too, so the result must be tested before use.
    for (const GestureDefinition &gesture : kGestures)
        if (id == QLatin1String(gesture.id.data(), qsizetype(gesture.id.size())))
            return &gesture;
    return nullptr;
}

} // namespace zq
