#include "zq_motion/character/rig.h"

#include "zq_paint/easing.h"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

QPointF towards(QPointF a, QPointF b, double w)
{
    return a + (b - a) * w;
}

} // namespace

const QStringList &Rig::gestures()
{
    static const QStringList ids = {
        "fistbump", "thumbsup", "applause", "salute",  "proud",    "shy",       "laugh",     "sob",    "sulk",
        "sorry",    "breathe",  "cheer",    "cookie",  "tea",      "music",     "photo",     "waiting", "whisper",
        "adventure", "checkin", "wake",     "cuddle",  "date",     "wave",      "hug",       "loveyou", "missyou",
        "whatdoing", "coffee",  "highfive", "confetti", "poke",    "blanket",   "goodnight"};
    return ids;
}

double Rig::weight(double t)
{
    return smoothstep(std::min(t / 0.65, 1.0)) * smoothstep(std::min((kGestureSeconds - t) / 0.65, 1.0));
}

Rig Rig::sample(const QString &gesture, double t, bool reduced)
{
    Rig rig;
    if (!std::isfinite(t))
        t = 0;
    t = std::max(t, 0.0);
    const bool idle = gesture == QLatin1String("idle");
    if (reduced)
        return idle ? rig : sample(gesture, 2.5, false);

    rig.bob = 2 * std::sin(1.8 * t);
    rig.tilt = 0.025 * std::sin(0.85 * t);
    const double p = std::fmod(t, 4.6);
    if (p > 4.35)
        rig.eyes = std::max(0.05, std::abs(p - 4.475) / 0.125);

    if (idle || t >= kGestureSeconds)
        return rig;

    const double w = weight(t);
    Rig target = rig;
    _apply(gesture, target, t, w);

    rig.leftHand = towards(rig.leftHand, target.leftHand, w);
    rig.rightHand = towards(rig.rightHand, target.rightHand, w);
    rig.leftElbow = towards(rig.leftElbow, target.leftElbow, w);
    rig.rightElbow = towards(rig.rightElbow, target.rightElbow, w);
    rig.tilt = lerp(rig.tilt, target.tilt, w);
    rig.bob = lerp(rig.bob, target.bob, w);
    rig.eyes = lerp(rig.eyes, target.eyes, w);
    rig.lean = target.lean * w;
    rig.hand = target.hand;
    rig.mouth = target.mouth;
    rig.effect = target.effect;
    rig.prop = w > 0.5 ? target.prop : QString();
    rig.openHands = w > 0.6 && target.openHands;
    rig.claspedHands = w > 0.8 && target.claspedHands;
    return rig;
}

void Rig::_apply(const QString &g, Rig &r, double t, double w)
{
    using std::abs;
    using std::cos;
    using std::sin;
    auto is = [&g](const char *id) { return g == QLatin1String(id); };
    if (is("fistbump")) {
        r.rightHand = {294 + 14 * sin(4 * t), 250};
        r.rightElbow = {265, 284};
        r.lean = -0.06;
    } else if (is("thumbsup")) {
        r.leftHand = {139, 238};
        r.rightHand = {261, 238};
        r.tilt = 0.06 * sin(4 * t);
        r.hand = QStringLiteral("thumb");
    } else if (is("applause")) {
        const double a = abs(sin(7 * t));
        r.leftHand = {186 - 13 * a, 259};
        r.rightHand = {214 + 13 * a, 259};
        r.openHands = true;
        r.bob = -4 * abs(sin(3 * t));
    } else if (is("salute")) {
        r.rightHand = {267, 137};
        r.rightElbow = {302, 220};
        r.tilt = -0.06;
        r.openHands = true;
    } else if (is("proud")) {
        r.leftHand = {189, 275};
        r.rightHand = {232, 288};
        r.tilt = 0.06;
        r.eyes = 0.55;
        r.mouth = QStringLiteral("soft");
    } else if (is("shy")) {
        const double b = std::max(0.0, sin(2.5 * t));
        r.leftHand = {168 - 15 * b, 180};
        r.rightHand = {232 + 15 * b, 180};
        r.tilt = 0.08;
        r.openHands = true;
        r.eyes = 0.65;
    } else if (is("laugh")) {
        r.leftHand = {181, 302};
        r.rightHand = {228, 294};
        r.lean = 0.08 * sin(6 * t);
        r.bob = 4 * sin(12 * t);
        r.eyes = 0.05;
        r.mouth = QStringLiteral("open");
    } else if (is("sob")) {
        r.leftHand = {153, 190};
        r.rightHand = {247, 190};
        r.tilt = 0.1 * sin(5 * t);
        r.mouth = QStringLiteral("sad");
        r.eyes = 0.15;
    } else if (is("sulk")) {
        r.leftHand = {237, 282};
        r.rightHand = {162, 277};
        r.tilt = -0.11;
        r.mouth = QStringLiteral("oh");
        r.lean = 0.025 * sin(4 * t);
    } else if (is("sorry")) {
        r.leftHand = {182, 284};
        r.rightHand = {267, 252};
        r.tilt = 0.17;
        r.eyes = 0.5;
        r.mouth = QStringLiteral("soft");
        r.prop = QStringLiteral("flag");
    } else if (is("breathe")) {
        const double b = (sin(1.4 * t - 1.5) + 1) / 2;
        r.leftHand = {119 - 18 * b, 305 - 90 * b};
        r.rightHand = {281 + 18 * b, 305 - 90 * b};
        r.eyes = 0.12;
        r.mouth = QStringLiteral("soft");
        r.bob = -7 * b;
    } else if (is("cheer")) {
        r.leftHand = {104, 165 + 20 * sin(7 * t)};
        r.rightHand = {296, 165 - 20 * sin(7 * t)};
        r.bob = -12 * abs(sin(5 * t));
        r.mouth = QStringLiteral("open");
        r.prop = QStringLiteral("pompoms");
    } else if (is("cookie")) {
        r.rightHand = {275, 258 + 7 * sin(2 * t)};
        r.leftHand = {171, 286};
        r.prop = QStringLiteral("cookie");
        r.tilt = -0.06;
    } else if (is("tea")) {
        r.rightHand = {257, 255};
        r.leftHand = {159, 290};
        r.prop = QStringLiteral("tea");
        r.tilt = 0.07;
        r.eyes = 0.5;
    } else if (is("music")) {
        r.leftHand = {139, 180};
        r.rightHand = {288, 229};
        r.tilt = 0.09 * sin(5 * t);
        r.bob = 3 * sin(5 * t);
        r.prop = QStringLiteral("headphones");
    } else if (is("photo")) {
        r.leftHand = {172, 216};
        r.rightHand = {228, 216};
        r.prop = QStringLiteral("camera");
        r.eyes = 0.8;
    } else if (is("waiting")) {
        r.leftHand = {178, 269};
        r.rightHand = {226, 256};
        r.tilt = 0.1 * sin(2 * t);
        r.prop = QStringLiteral("watch");
        if (t <= 2.8) {
            r.mouth = QStringLiteral("oh");
            r.eyes = 0.6;
        } else {
            r.mouth = QStringLiteral("smile");
            r.eyes = 1;
        }
    } else if (is("whisper")) {
        r.rightHand = {237, 201};
        r.rightElbow = {278, 263};
        r.lean = -0.1;
        r.openHands = true;
        r.mouth = QStringLiteral("oh");
    } else if (is("adventure")) {
        r.leftHand = {107, 207};
        r.rightHand = {277, 311};
        r.rightElbow = {285, 280};
        r.openHands = true;
        r.prop = QStringLiteral("bag");
        r.bob = -8 * abs(sin(4 * t));
    } else if (is("checkin")) {
        r.rightHand = {274, 294};
        r.leftHand = {164, 278};
        r.prop = QStringLiteral("can");
        r.tilt = 0.09;
        r.mouth = QStringLiteral("soft");
    } else if (is("wake")) {
        r.leftHand = {100, 110};
        r.rightHand = {300, 110};
        r.leftElbow = {110, 205};
        r.rightElbow = {290, 205};
        r.eyes = std::min(t / 2, 1.0);
        r.mouth = QStringLiteral("oh");
        r.bob = -8 * sin(1.3 * t);
    } else if (is("cuddle")) {
        r.leftHand = {236, 277};
        r.rightHand = {164, 286};
        r.tilt = 0.15;
        r.eyes = 0.1;
        r.claspedHands = true;
    } else if (is("date")) {
        r.rightHand = {250, 240};
        r.leftHand = {170, 270};
        r.mouth = QStringLiteral("kiss");
        r.claspedHands = true;
    } else if (is("wave")) {
        r.rightHand = {302 + 17 * sin(8 * t), 155 + 7 * cos(8 * t)};
        r.rightElbow = {284, 231};
        r.tilt = -0.08;
        r.openHands = true;
    } else if (is("hug")) {
        const double n = std::clamp((t - 1.3) / 0.7, 0.0, 1.0);
        r.leftHand = {90 + 151 * n, 262 + 15 * n};
        r.rightHand = {310 - 151 * n, 262 + 27 * n};
        r.leftElbow = {111 + 14 * n, 282};
        r.rightElbow = {289 - 14 * n, 286};
        r.tilt = 0.09;
        r.eyes = 0.07;
        r.bob = 3 * sin(2.5 * t);
        r.mouth = QStringLiteral("soft");
    } else if (is("loveyou")) {
        r.leftHand = {184, 266};
        r.rightHand = {216, 266};
        r.leftElbow = {126, 296};
        r.rightElbow = {274, 296};
        r.claspedHands = true;
        r.tilt = -0.055;
        r.effect = w;
    } else if (is("missyou")) {
        const double q = std::clamp((t - 1.7) / 0.8, 0.0, 1.0);
        r.rightHand = {213 + 90 * q, 207 - 10 * q};
        r.rightElbow = {273, 266};
        r.tilt = -0.07;
        r.mouth = QStringLiteral("kiss");
        r.effect = q;
        if (q > 0.7)
            r.openHands = true;
    } else if (is("whatdoing")) {
        const double y = 241 + 5 * sin(3 * t);
        r.leftHand = {98, y};
        r.rightHand = {302, y};
        r.leftElbow = {122, 284};
        r.rightElbow = {278, 284};
        r.tilt = 0.13 * sin(2 * t);
        r.openHands = true;
        r.mouth = QStringLiteral("oh");
    } else if (is("coffee")) {
        r.rightHand = {224, 255 - 25 * (0.5 * sin(2 * t) + 0.5)};
        r.rightElbow = {273, 287};
        r.prop = QStringLiteral("cup");
        r.eyes = 0.5;
    } else if (is("highfive")) {
        r.rightHand = {282, 119};
        r.rightElbow = {294, 206};
        r.openHands = true;
        r.lean = -0.05;
        r.bob = -7 * abs(sin(2 * t));
    } else if (is("confetti")) {
        r.leftHand = {103, 161};
        r.rightHand = {297, 161};
        r.leftElbow = {108, 225};
        r.rightElbow = {292, 225};
        r.openHands = true;
        r.bob = -16 * abs(sin(4 * t));
        r.mouth = QStringLiteral("open");
        r.effect = w;
    } else if (is("poke")) {
        r.rightHand = {292 + 13 * sin(7 * t), 267};
        r.rightElbow = {265, 292};
        r.lean = -0.06;
        r.mouth = QStringLiteral("oh");
    } else if (is("blanket")) {
        r.leftHand = {171, 277};
        r.rightHand = {229, 277};
        r.prop = QStringLiteral("blanket");
        r.eyes = 0.1;
        r.tilt = 0.07;
    } else if (is("goodnight")) {
        r.leftHand = {243, 212};
        r.rightHand = {256, 206};
        r.leftElbow = {173, 285};
        r.rightElbow = {283, 267};
        r.tilt = 0.17;
        r.eyes = 0.04;
        r.mouth = QStringLiteral("soft");
        r.effect = w;
    }
}

} // namespace zq
