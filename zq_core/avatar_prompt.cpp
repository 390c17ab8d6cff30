/*
 * Builds the text for an outside image tool from the avatar rules and the user's choices. build
 * settles the style, pose and cleaned description first, then lays out the request, an optional
 * reference note and the format rules as lines to be joined. Size and proportions come from the
 * held spec, so the wording follows the rules when they change.
 */
#include "zq_core/avatar_prompt.h"

#include <QRegularExpression>

#include <cmath>
#include <utility>

namespace zq {

namespace {

// Folds each run of whitespace, line breaks included, into one space, then drops closing full
// stops and exclamation marks because build adds its own. Trimming must come before the removal,
// since the pattern matches only at the very end: "A cat\n in a hat!! " becomes "A cat in a hat".
QString cleaned(const QString &description)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    static const QRegularExpression closing(QStringLiteral("[.!]+$"));
    QString text = description;
    text.replace(spaces, QStringLiteral(" "));
    return text.trimmed().remove(closing);
}

// Whole per cent, halves away from zero.
int percent(double fraction)
{
    // Rounding matters because a fraction may fall just short once multiplied: 0.29 * 100 is
    // slightly under 29, and a bare cast would print 28.
    return int(std::round(fraction * 100));
}

} // namespace

AvatarPrompt::AvatarPrompt(AvatarSpec spec) : _spec(std::move(spec))
{
}

QString AvatarPrompt::build(const QString &description, const QString &styleId, bool withReference) const
{
    // This check must stay ahead of first(), which needs a non-empty list.
    if (_spec.styles.isEmpty())
        throw AvatarSpecError(QStringLiteral("avatar-spec.json: there is no style"));
    // The first style stands in when no id matches, so an unknown or empty styleId still gives a
    // prompt. With duplicate ids the earliest wins.
    AvatarStyle style = _spec.styles.first();
    for (const AvatarStyle &candidate : _spec.styles) {
        if (candidate.id == styleId) {
            style = candidate;
            break;
        }
    }
    // main() is consulted only when pose() gives none.
    const std::optional<AvatarPose> named = _spec.pose();
    const AvatarPose pose = named ? *named : _spec.main();
    // Input of only spaces or closing marks, such as "...", cleans to nothing and gets the stock
    // character below.
    const QString character = cleaned(description);
    const QString side = QString::number(_spec.size);

    QStringList lines{
        QStringLiteral("Create ONE image of a character for a small desktop companion app."),
        QString(),
        QStringLiteral("Character: ") + (character.isEmpty() ? QStringLiteral("a friendly, cute character") : character) + u'.',
        QStringLiteral("Style: ") + style.prompt + u'.',
        QStringLiteral("Pose: ") + pose.hint + u'.',
    };
    // Added before the rules because its wording points to the style above and the format rules
    // below.
    if (withReference)
        lines.append(QStringLiteral("I am attaching a reference image. Base the character on it (face, hair, outfit and colours), "
                                    "but draw it in the style above and follow every format rule below."));
    // Empty strings become blank lines between the sections. In the proportions line the first arg
    // fills %1 and the second %2, and the per cent sign after each stays as text, so a height
    // fraction of 0.8 reads "80%".
    lines += {
        QString(),
        QStringLiteral("Strict format rules (follow every one):"),
        QStringLiteral("- A single square image, ") + side + QStringLiteral(" x ") + side + QStringLiteral(" pixels, PNG."),
        QStringLiteral("- ONE character only, full body from head to feet, facing the camera, standing upright. Nothing cropped."),
        QStringLiteral("- Centred horizontally. The character is about %1% of the image height, with feet near the bottom and at "
                       "least %2% empty space on every side.")
            .arg(percent(_spec.characterHeightFraction))
            .arg(percent(_spec.paddingFraction)),
        QStringLiteral("- Transparent background. If you cannot make it transparent, use one flat, plain white background with no "
                       "gradient, shadow, floor, border or scenery."),
        QStringLiteral("- No text, letters, logos, watermarks, speech bubbles or extra objects floating around."),
        QStringLiteral("- Soft, clean edges. Keep the same simple look for the whole body."),
        QString(),
        QStringLiteral("Return only the image file."),
    };
    return lines.join(u'\n');
}

QStringList AvatarPrompt::tips()
{
    return {
        QStringLiteral("Copy the prompt, paste it into ChatGPT, Gemini or any AI image tool, and add the picture it makes here."),
        QStringLiteral("No transparent background? That is fine. We remove a plain background for you."),
        QStringLiteral("Do not use a photo of a real person you do not have permission to use."),
    };
}

} // namespace zq
