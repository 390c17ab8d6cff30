#pragma once

#include <QString>

#include <span>
#include <string_view>

namespace zq {

class Painter;
struct Rig;

// What the drawings of a gesture receive: the frame's painter (the canvas in the body's frame),
// the frame's rig, the gesture time and whether the look is a partner's.
struct GestureFrame {
    const Painter &painter;
    const Rig &rig;
    double t;
    bool partner;
};

// One row of the gesture table: everything a gesture adds to a drawn character.
struct GestureDefinition {
    std::string_view id;
    // Writes the gesture's pose into `rig` (which carries the idle motion) at gesture time t and
    // blend weight w; the fields it leaves alone keep breathing and blinking.
    void (*pose)(Rig &rig, double t, double w);
    // The prop in the hands (Rig::prop) while the gesture is in full swing; empty for none.
    std::string_view prop = {};
    // Draws that prop; null where the body painters draw it ("cup" with the arms, "blanket").
    void (*held)(const GestureFrame &frame) = nullptr;
    // The decorations around the character, every frame of the gesture.
    void (*decorations)(const GestureFrame &frame) = nullptr;
    // The floating effect, drawn while Rig::effect is above 0.
    void (*effect)(const Painter &painter, const Rig &rig, double t) = nullptr;
    // The uploaded picture a picture avatar shows while the gesture plays.
    std::string_view uploadedPose = "main";
    // A partner's floating heart and cheek glows come with the gesture.
    bool partnerHeart = true;
};

// The 34 gestures in the order they are matched.
std::span<const GestureDefinition> gestureTable();
// The row of a gesture identifier (exact, case-sensitive), or null: "idle" and unknown identifiers.
const GestureDefinition *findGesture(const QString &id);

} // namespace zq
