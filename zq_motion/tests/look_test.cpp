#include "zq_motion/character/look.h"
#include "zq_motion/character/painter.h"
#include "zq_motion/character/wardrobe.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace zq;

namespace {

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

TEST(CharacterLook, FromAvatarTable)
{
    struct Case {
        const char *avatar;
        const char *character;
        int style;
        std::vector<std::pair<const char *, const char *>> traits;
    } cases[] = {
        {"{}", "fox", 0, {{"hairStyle", "Short curly"}, {"mood", "default"}, {"birthday", "no"}}},
        {R"({"style": 7})", "fox", 2, {}},
        {R"({"style": -3})", "fox", 0, {}},
        {R"({"style": 1.9})", "fox", 1, {}},
        {R"({"style": "2"})", "fox", 0, {}},
        {R"({"style": 1e300})", "fox", 2, {}},
        {R"({"style": -1e300})", "fox", 0, {}},
        {R"({"character": "human-9"})", "fox", 0, {}},
        {R"({"character": "Human-1"})", "fox", 0, {}},
        {R"({"character": 3})", "fox", 0, {}},
        {R"({"character": "penguin", "style": 1})", "penguin", 1, {}},
        {R"({"character": "human-4", "traits": {"headwear": "None"}})", "human-4", 0,
         {{"headwear", "None"}, {"facialHair", "Full beard"}, {"eyewear", "Glasses"}, {"bodyBuild", "Heavy"}}},
        {R"({"character": "human-2", "traits": {"topColor": 5, "bottom": true, "shoes": null, "eyewear": "Sunglasses"}})",
         "human-2", 0, {{"topColor", "Peach"}, {"bottom", "Jeans"}, {"shoes", "Sneakers"}, {"eyewear", "Sunglasses"}}},
        {R"({"character": "human-1", "traits": {"mood": "sad", "birthday": "yes"}})", "human-1", 0,
         {{"mood", "default"}, {"birthday", "no"}}},
    };
    for (const auto &c : cases) {
        const CharacterLook look = CharacterLook::fromAvatar(json(c.avatar));
        EXPECT_EQ(look.character(), QLatin1String(c.character)) << c.avatar;
        EXPECT_EQ(look.style(), c.style) << c.avatar;
        for (const auto &[key, value] : c.traits)
            EXPECT_EQ(look[QLatin1String(key)], QLatin1String(value)) << c.avatar << " " << key;
    }
    const CharacterLook happy = CharacterLook::fromAvatar(json(R"({"traits": {"mood": "x"}})"), QStringLiteral("happy"), true);
    EXPECT_EQ(happy[QStringLiteral("mood")], QStringLiteral("happy"));
    EXPECT_EQ(happy[QStringLiteral("birthday")], QStringLiteral("yes"));
    EXPECT_EQ(CharacterLook::fromAvatar(json("{}")).traits().size(), 21u);
}

TEST(CharacterLook, FriendsTextsAreCapped)
{
    QJsonObject traits;
    traits.insert(QStringLiteral("hairStyle"), QString(10000, u'x'));
    for (int i = 0; i < 500; ++i)
        traits.insert(QStringLiteral("extra%1").arg(i), QStringLiteral("v"));
    QJsonObject avatar{{"character", "human-1"}, {"traits", traits}};
    const CharacterLook look = CharacterLook::fromAvatar(avatar, QString(5000, u'm'));
    EXPECT_LE(look[QStringLiteral("hairStyle")].size(), CharacterLook::kMaxTraitText);
    EXPECT_LE(look[QStringLiteral("mood")].size(), CharacterLook::kMaxTraitText);
    EXPECT_LE(look.traits().size(), size_t(19 + 2 + CharacterLook::kMaxStoredTraits));
}

TEST(CharacterLook, ChoicesHaveNineteenKeysInOptionOrder)
{
    const CharacterLook look(QStringLiteral("human-3"), 0, {{"neckwear", "Scarf"}, {"zzz", "1"}});
    const TraitList choices = look.choices();
    ASSERT_EQ(choices.size(), 19u);
    const char *order[] = {"figure",   "skinTone",   "faceShape", "bodyBuild", "ageLook",  "eyeColor",   "faceDetail",
                           "hairStyle", "hairColor", "facialHair", "top",      "topColor", "bottom",     "bottomColor",
                           "shoes",     "eyewear",   "headwear",  "earrings",  "neckwear"};
    for (size_t i = 0; i < 19; ++i)
        EXPECT_EQ(choices[i].first, QLatin1String(order[i]));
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
    for (size_t i = 0; i < a.size(); ++i)
        differing += a[i] != b[i];
    EXPECT_EQ(differing, 1);
    EXPECT_EQ(two[QStringLiteral("mood")], QStringLiteral("None"));
    EXPECT_TRUE(two.isHuman());
    EXPECT_FALSE(CharacterLook(QStringLiteral("fox")).isHuman());
}

TEST(Wardrobe, ColoursAndSwatches)
{
    EXPECT_EQ(Wardrobe::swatch(QStringLiteral("eyeColor"), QStringLiteral("Hazel")), rgb("A5944C"));
    EXPECT_EQ(Wardrobe::swatch(QStringLiteral("bottomColor"), QStringLiteral("Denim")), rgb("879FBB"));
    EXPECT_FALSE(Wardrobe::swatch(QStringLiteral("topColor"), QStringLiteral("Plaid")).has_value());
    EXPECT_FALSE(Wardrobe::swatch(QStringLiteral("figure"), QStringLiteral("Boy")).has_value());
    const CharacterLook none(QStringLiteral("human-1"), 0, {{"topColor", "None"}, {"skinTone", "green"}});
    EXPECT_EQ(Wardrobe::topOf(none), rgb("B39BCB"));
    EXPECT_EQ(Wardrobe::skinOf(none), rgb("D9A379"));
    EXPECT_EQ(Wardrobe::hairOf(CharacterLook(QStringLiteral("human-5"))), rgb("AF5E3C"));
    EXPECT_EQ(Wardrobe::bottomOf(CharacterLook(QStringLiteral("human-0"))), rgb("E7D7BA"));
}
