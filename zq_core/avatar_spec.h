#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace zq {

// One pose a picture avatar can have.
struct AvatarPose {
    QString id;
    bool required = false;
    QString hint; // how the prompt words it, after "Pose: "

    friend bool operator==(const AvatarPose &, const AvatarPose &) = default;
};

// One drawing style the wizard offers.
struct AvatarStyle {
    QString id;
    QString label;  // the style chip's text
    QString prompt; // how the prompt words it, after "Style: "

    friend bool operator==(const AvatarStyle &, const AvatarStyle &) = default;
};

// The avatar file is broken; the message names the member.
class AvatarSpecError : public std::runtime_error {
public:
    explicit AvatarSpecError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// The picture avatar's rules, read from the text of "shared/avatar-spec.json". Every member is
// required and strictly typed: there are no defaults, so a broken file is found at once.
class AvatarSpec {
public:
    // Raises AvatarSpecError on any missing or mistyped member.
    static AvatarSpec fromJson(const QString &text);

    int size = 0;     // side of the square picture, in pixels
    qint64 maxBytes = 0;
    double characterHeightFraction = 0;
    double baselineFraction = 0;
    double paddingFraction = 0;
    QList<AvatarPose> poses;
    QList<AvatarStyle> styles;

    // The first required pose; raises AvatarSpecError when there is none.
    AvatarPose main() const;
    // The pose with the id "main", or none.
    std::optional<AvatarPose> pose() const;
};

} // namespace zq
