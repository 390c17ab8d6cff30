/*
 * Carries the outcome of normalising a picture. Each factory fills one of the two optionals and
 * leaves the other empty, so callers can test either to tell success from failure. message()
 * passes a stored problem to messageOf for its sentence.
 */
#include "zq_core/avatar_result.h"

#include <utility>

namespace zq {

AvatarResult AvatarResult::ofPicture(QByteArray png)
{
    AvatarResult result;
    result._main = std::move(png);
    return result;
}

AvatarResult AvatarResult::ofProblem(AvatarProblem problem)
{
    AvatarResult result;
    result._problem = problem;
    return result;
}

QString AvatarResult::message() const
{
    return _problem ? messageOf(*_problem) : QString();
}

QString AvatarResult::messageOf(AvatarProblem problem)
{
    // There is no default case, so compilers can warn when a new problem lacks a sentence. The
    // limits are plain text here: a change to maxFileBytes, maxPixels or minSide in
    // AvatarNormalizer needs the matching sentence changed too.
    switch (problem) {
    case AvatarProblem::tooSmallFile:
    case AvatarProblem::notAnImage:
        return QStringLiteral("That does not look like a picture. Please choose a PNG, JPG or WebP file.");
    case AvatarProblem::tooBigFile:
        return QStringLiteral("That file is too large. Please choose one under 20 MB.");
    case AvatarProblem::tooManyPixels:
        return QStringLiteral("That picture is too large. Please use one under 50 megapixels.");
    case AvatarProblem::tooTiny:
        return QStringLiteral("That picture is too small. Please use one at least 256 pixels wide.");
    case AvatarProblem::empty:
        return QStringLiteral("We could not find a character in that picture. Try one with a plain or transparent background.");
    }
    return {};
}

} // namespace zq
