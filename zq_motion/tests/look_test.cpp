/*
 * Checks how a look is built from an avatar's JSON, how missing or bad traits fall back, and how
 * trait values become colours. The first two tests feed fromAvatar with odd, oversized and wrongly
 * typed input and expect a usable look each time. The next two build looks directly and read them
 * back through the index operator and choices(). The last one joins a look to the wardrobe, which
 * finds a swatch by the same key and value texts that the look holds.
 */
#include "zq_motion/character/look.h"
#include "zq_motion/character/painter.h"
#include "zq_motion/character/wardrobe.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace zq;

namespace {

// Text that does not parse, or whose root is not an object, gives an empty object here, so a
// typing slip in a case would quietly test the defaults instead.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

TEST(CharacterLook, FromAvatarTable)
{
    // A numeric style is cut to a whole number and held within the three styles: 1.9 gives
    // speckled, 7 gives stitched, -3 gives plain. The 1e300 cases need the limit applied before
    // any conversion to int, which would overflow. A style given as text counts as absent. An
    // unknown, wrongly cased or non-text character becomes the fox. Trait values that are not text
    // leave the preset's value in place.
    struct Case {
        const char *avatar;
        const char *character;
        PaintStyle style;
        // An empty list here means that the case checks the character and the style alone.
        std::vector<std::pair<const char *, const char *>> traits;
    } cases[] = {
        {"{}", "fox", PaintStyle::plain, {{"hairStyle", "Short curly"}, {"mood", "default"}, {"birthday", "no"}}},
        {R"({"style": 7})", "fox", PaintStyle::stitched, {}},
        {R"({"style": -3})", "fox", PaintStyle::plain, {}},
        {R"({"style": 1.9})", "fox", PaintStyle::speckled, {}},
        {R"({"style": "2"})", "fox", PaintStyle::plain, {}},
        {R"({"style": 1e300})", "fox", PaintStyle::stitched, {}},
        {R"({"style": -1e300})", "fox", PaintStyle::plain, {}},
        {R"({"character": "human-9"})", "fox", PaintStyle::plain, {}},
        {R"({"character": "Human-1"})", "fox", PaintStyle::plain, {}},
        {R"({"character": 3})", "fox", PaintStyle::plain, {}},
        {R"({"character": "penguin", "style": 1})", "penguin", PaintStyle::speckled, {}},
        {R"({"character": "human-4", "traits": {"headwear": "None"}})", "human-4", PaintStyle::plain,
         {{"headwear", "None"}, {"facialHair", "Full beard"}, {"eyewear", "Glasses"}, {"bodyBuild", "Heavy"}}},
        {R"({"character": "human-2", "traits": {"topColor": 5, "bottom": true, "shoes": null, "eyewear": "Sunglasses"}})",
         "human-2", PaintStyle::plain, {{"topColor", "Peach"}, {"bottom", "Jeans"}, {"shoes", "Sneakers"}, {"eyewear", "Sunglasses"}}},
        {R"({"character": "human-1", "traits": {"mood": "sad", "birthday": "yes"}})", "human-1", PaintStyle::plain,
         {{"mood", "default"}, {"birthday", "no"}}},
    };
    for (const auto &c : cases) {
        const CharacterLook look = CharacterLook::fromAvatar(json(c.avatar));
        EXPECT_EQ(look.character(), QLatin1String(c.character)) << c.avatar;
        EXPECT_EQ(look.style(), c.style) << c.avatar;
        for (const auto &[key, value] : c.traits)
            EXPECT_EQ(look[QLatin1String(key)], QLatin1String(value)) << c.avatar << " " << key;
    }
    // Mood and birthday come from the second and third arguments. The "x" inside the traits object
    // is dropped, as "sad" is in the last case above.
    const CharacterLook happy = CharacterLook::fromAvatar(json(R"({"traits": {"mood": "x"}})"), QStringLiteral("happy"), true);
    EXPECT_EQ(happy[QStringLiteral("mood")], QStringLiteral("happy"));
    EXPECT_EQ(happy[QStringLiteral("birthday")], QStringLiteral("yes"));
    // The 19 choices plus mood and birthday make 21, even for an empty avatar.
    EXPECT_EQ(CharacterLook::fromAvatar(json("{}")).traits().size(), 21u);
}

TEST(CharacterLook, FriendsTextsAreCapped)
{
    QJsonObject traits;
    traits.insert(QStringLiteral("hairStyle"), QString(10000, u'x'));
    // Keys that belong to no option are kept up to a limit, so 500 of them must not all end up in
    // the look.
    for (int i = 0; i < 500; ++i)
        traits.insert(QStringLiteral("extra%1").arg(i), QStringLiteral("v"));
    QJsonObject avatar{{"character", "human-1"}, {"traits", traits}};
    const CharacterLook look = CharacterLook::fromAvatar(avatar, QString(5000, u'm'));
    EXPECT_LE(look[QStringLiteral("hairStyle")].size(), CharacterLook::kMaxTraitText);
    EXPECT_LE(look[QStringLiteral("mood")].size(), CharacterLook::kMaxTraitText);
    // The bound is the 19 option keys, mood and birthday, and the capped number of further keys.
    EXPECT_LE(look.traits().size(), size_t(19 + 2 + CharacterLook::kMaxStoredTraits));
}

TEST(CharacterLook, ChoicesHaveNineteenKeysInOptionOrder)
{
    // One known trait overrides the preset, and the unknown "zzz" must not turn up among the
    // choices.
    const CharacterLook look(QStringLiteral("human-3"), PaintStyle::plain, {{"neckwear", "Scarf"}, {"zzz", "1"}});
    const TraitList choices = look.choices();
    // Stops the test on a wrong count, since the indexes below would read past the end of a
    // shorter list.
    ASSERT_EQ(choices.size(), 19u);
    const char *order[] = {"figure",   "skinTone",   "faceShape", "bodyBuild", "ageLook",  "eyeColor",   "faceDetail",
                           "hairStyle", "hairColor", "facialHair", "top",      "topColor", "bottom",     "bottomColor",
                           "shoes",     "eyewear",   "headwear",  "earrings",  "neckwear"};
    for (size_t i = 0; i < 19; ++i)
        EXPECT_EQ(choices[i].first, QLatin1String(order[i]));
    // No headwear was given, so this value comes from the preset of human-3.
    EXPECT_EQ(choices[16].second, QStringLiteral("Hijab"));
    EXPECT_EQ(choices[18].second, QStringLiteral("Scarf"));
}

TEST(CharacterLook, WithTraitKeepsThePresetAndIndexGivesNone)
{
    const CharacterLook two(QStringLiteral("human-2"));
    const CharacterLook navy = two.withTrait(QStringLiteral("topColor"), QStringLiteral("Navy"));
    EXPECT_EQ(navy[QStringLiteral("topColor")], QStringLiteral("Navy"));
    EXPECT_EQ(two[QStringLiteral("topColor")], QStringLiteral("Peach"));
    auto a = two.choices(), b = navy.choices();
    int differing = 0;
    // Indexes both lists by the first one's size, which holds because choices() has the same keys
    // in the same order for either look.
    for (size_t i = 0; i < a.size(); ++i)
        differing += a[i] != b[i];
    EXPECT_EQ(differing, 1);
    // A look built directly reads "None" for a mood that nobody set, whereas fromAvatar fills in
    // "default".
    EXPECT_EQ(two[QStringLiteral("mood")], QStringLiteral("None"));
    EXPECT_TRUE(two.isHuman());
    EXPECT_FALSE(CharacterLook(QStringLiteral("fox")).isHuman());
}

TEST(Wardrobe, EveryOfferedColourHasASwatchAndOthersTakeTheDefaultsColour)
{
    const char *colourKeys[] = {"skinTone", "hairColor", "topColor", "bottomColor", "eyeColor"};
    // The designer shows a chip beside every value of the five colour keys, and beside nothing else.
    for (const char *key : colourKeys)
        for (const QString &value : CharacterLook::options(QLatin1String(key)))
            EXPECT_TRUE(Wardrobe::swatch(QLatin1String(key), value).has_value()) << key << " " << value.toStdString();
    EXPECT_FALSE(Wardrobe::swatch(QStringLiteral("topColor"), QStringLiteral("Plaid")).has_value());
    EXPECT_FALSE(Wardrobe::swatch(QStringLiteral("figure"), QStringLiteral("Boy")).has_value());

    // A look's colours are the swatches of its values; a value outside the table takes the colour of
    // the key's default.
    using Of = QColor (*)(const CharacterLook &);
    const std::pair<const char *, Of> colours[] = {
        {"skinTone", Wardrobe::skinOf}, {"hairColor", Wardrobe::hairOf}, {"topColor", Wardrobe::topOf}, {"bottomColor", Wardrobe::bottomOf}};
    const CharacterLook preset(QStringLiteral("human-2"));
    const CharacterLook unknown(QStringLiteral("human-2"), PaintStyle::plain,
                                {{"skinTone", "green"}, {"hairColor", "None"}, {"topColor", "Plaid"}, {"bottomColor", ""}});
    for (const auto &[key, of] : colours) {
        // Compares a colour with an optional one. An empty optional equals no colour, so a missing
        // swatch fails here too.
        EXPECT_EQ(of(preset), Wardrobe::swatch(QLatin1String(key), preset[QLatin1String(key)])) << key;
        // The fallback is the key's general default, not the value that the human-2 preset holds
        // for it.
        EXPECT_EQ(of(unknown), Wardrobe::swatch(QLatin1String(key), CharacterLook::defaultOf(QLatin1String(key)))) << key;
    }
}
