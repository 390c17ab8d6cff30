#include "zq_core/avatar_prompt.h"

#include <gtest/gtest.h>

using namespace zq;

namespace {

AvatarSpec fixture(double height = 0.72, double padding = 0.085)
{
    return AvatarSpec::fromJson(QStringLiteral(R"({
      "image": {"size": 512, "maxBytes": 9000, "minBytes": 10},
      "layout": {"characterHeightFraction": %1, "baselineFraction": 0.9, "paddingFraction": %2},
      "poses": [{"id": "wave", "label": "W", "required": true, "hint": "waving hello"},
                {"id": "main", "label": "M", "required": false, "hint": "standing tall"}],
      "styles": [{"id": "ink", "label": "Ink", "prompt": "thin ink lines"},
                 {"id": "sticker", "label": "Sticker", "prompt": "a bold sticker"}]
    })")
                                   .arg(height)
                                   .arg(padding));
}

QString line(const QString &prompt, int index)
{
    return prompt.split(u'\n').value(index);
}

} // namespace

TEST(AvatarPrompt, TheWholeTextWithAndWithoutAReference)
{
    const AvatarPrompt prompt(fixture());
    const QString expected = QStringLiteral(
        "Create ONE image of a character for a small desktop companion app.\n"
        "\n"
        "Character: a cat in a scarf.\n"
        "Style: a bold sticker.\n"
        "Pose: standing tall.\n"
        "\n"
        "Strict format rules (follow every one):\n"
        "- A single square image, 512 x 512 pixels, PNG.\n"
        "- ONE character only, full body from head to feet, facing the camera, standing upright. Nothing cropped.\n"
        "- Centred horizontally. The character is about 72% of the image height, with feet near the bottom and at least 9% "
        "empty space on every side.\n"
        "- Transparent background. If you cannot make it transparent, use one flat, plain white background with no gradient, "
        "shadow, floor, border or scenery.\n"
        "- No text, letters, logos, watermarks, speech bubbles or extra objects floating around.\n"
        "- Soft, clean edges. Keep the same simple look for the whole body.\n"
        "\n"
        "Return only the image file.");
    const QString plain = prompt.build("a cat in a scarf", "sticker", false);
    EXPECT_EQ(plain, expected);
    EXPECT_EQ(plain.split(u'\n').size(), 15);

    const QString referenced = prompt.build("a cat in a scarf", "sticker", true);
    QStringList lines = expected.split(u'\n');
    lines.insert(5, "I am attaching a reference image. Base the character on it (face, hair, outfit and colours), but draw it in "
                    "the style above and follow every format rule below.");
    EXPECT_EQ(referenced, lines.join(u'\n'));
    EXPECT_EQ(referenced.split(u'\n').size(), 16);
}

TEST(AvatarPrompt, CleansTheDescriptionAndChoosesTheStyle)
{
    const AvatarPrompt prompt(fixture());
    struct Case {
        QString description;
        QString style;
        QString character;
        QString styleLine;
    };
    const QList<Case> cases{
        {"  a   tiny\t\tfox \n in boots!!!  ", "ink", "Character: a tiny fox in boots.", "Style: thin ink lines."},
        {"   ", "ink", "Character: a friendly, cute character.", "Style: thin ink lines."},
        {"", "sticker", "Character: a friendly, cute character.", "Style: a bold sticker."},
        {"really?!?", "nope", "Character: really?!?.", "Style: thin ink lines."}, // unknown style: the first
        {"what!?", "sticker", "Character: what!?.", "Style: a bold sticker."},
        {"dots... and!.!.", "sticker", "Character: dots... and.", "Style: a bold sticker."},
        {"<b>bold</b> 🦊 שלום", "sticker", "Character: <b>bold</b> 🦊 שלום.", "Style: a bold sticker."},
    };
    for (const Case &c : cases) {
        const QString built = prompt.build(c.description, c.style, false);
        EXPECT_EQ(line(built, 2), c.character) << c.description.toStdString();
        EXPECT_EQ(line(built, 3), c.styleLine) << c.description.toStdString();
    }
}

TEST(AvatarPrompt, PercentagesRoundHalvesUpAndThePoseFallsBackToTheFirstRequired)
{
    EXPECT_EQ(line(AvatarPrompt(fixture(0.8, 0.08)).build("x", "ink", false), 9),
              "- Centred horizontally. The character is about 80% of the image height, with feet near the bottom and at least 8% "
              "empty space on every side.");
    EXPECT_TRUE(line(AvatarPrompt(fixture(0.8, 0.125)).build("x", "ink", false), 9).contains("at least 13%"));

    AvatarSpec noMain = fixture();
    noMain.poses.removeAt(1);
    EXPECT_EQ(line(AvatarPrompt(noMain).build("x", "ink", false), 4), "Pose: waving hello.");
    noMain.poses.first().required = false;
    EXPECT_THROW(AvatarPrompt(noMain).build("x", "ink", false), AvatarSpecError);
    AvatarSpec noStyle = fixture();
    noStyle.styles.clear();
    EXPECT_THROW(AvatarPrompt(noStyle).build("x", "ink", false), AvatarSpecError);
    EXPECT_EQ(AvatarPrompt::tips().size(), 3);
}
