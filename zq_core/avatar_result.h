#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>

namespace zq {

// Why a picture could not become an avatar.
enum class AvatarProblem {
    tooSmallFile,
    notAnImage,
    tooBigFile,
    tooManyPixels,
    tooTiny,
    empty,
};

// What the normaliser made of one picture: the finished PNG of the pose "main", or a problem.
class AvatarResult {
public:
    static AvatarResult ofPicture(QByteArray png);
    static AvatarResult ofProblem(AvatarProblem problem);

    const std::optional<QByteArray> &main() const { return _main; }
    const std::optional<AvatarProblem> &problem() const { return _problem; }
    // The sentence the wizard shows; empty on success.
    QString message() const;
    static QString messageOf(AvatarProblem problem);

private:
    std::optional<QByteArray> _main;
    std::optional<AvatarProblem> _problem;
};

} // namespace zq

Q_DECLARE_METATYPE(zq::AvatarResult)
