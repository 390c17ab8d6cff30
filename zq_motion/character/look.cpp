/*
 * Builds the full set of traits that describes a character, from fixed tables and from stored
 * avatar data. fromAvatar reduces the JSON to short texts, a known character and a style, then
 * hands them to the constructor, which layers defaults, the character's preset and the given
 * traits, later ones winning. Lookups read the resulting list and answer "None" for a missing key.
 * The option table supplies the designer's keys, values and defaults; trait values are not checked
 * against it when a look is built.
 */
#include "zq_motion/character/look.h"

#include "zq_core/text.h"

#include <QJsonValue>

namespace zq {
namespace {

// The default is held apart from the values because it need not come first: "skinTone" starts at
// "Very fair" but defaults to "Medium".
struct Option {
    const char *key;
    const char *defaultValue;
    QStringList values;
};

// The designer's option table: keys in the order of `choices`, values in the order shown.
const std::vector<Option> &optionTable()
{
    static const std::vector<Option> table = {
        {"figure", "Boy", {"Boy", "Girl"}},
        {"skinTone", "Medium",
         {"Very fair", "Fair", "Light", "Medium", "Olive", "Wheatish", "Tan", "Brown", "Deep brown", "Dark"}},
        {"faceShape", "Oval", {"Oval", "Round", "Square", "Heart"}},
        {"bodyBuild", "Average", {"Slim", "Average", "Athletic", "Heavy"}},
        {"ageLook", "Adult", {"Young", "Adult", "Senior"}},
        {"eyeColor", "Dark brown", {"Dark brown", "Brown", "Hazel", "Green", "Blue", "Grey"}},
        {"faceDetail", "None", {"None", "Freckles", "Beauty mark", "Bindi", "Rosy cheeks"}},
        {"hairStyle", "Short curly",
         {"Bald", "Buzz cut", "Short straight", "Short curly", "Spiky", "Side part", "Bob", "Afro", "Long straight",
          "Long wavy", "Long curly", "Ponytail", "Tied up (bun/ponytail/braid)", "Two buns", "Braids"}},
        {"hairColor", "Black",
         {"Black", "Dark brown", "Brown", "Auburn", "Red", "Blonde", "Platinum", "Grey/white", "Fun colors", "Pink",
          "Blue", "Mint"}},
        {"facialHair", "None", {"None", "Stubble", "Mustache", "Goatee", "Full beard"}},
        {"top", "T-shirt", {"T-shirt", "Hoodie", "Sweater", "Shirt", "Kurta", "Dress", "Jacket", "Overalls"}},
        {"topColor", "Lavender",
         {"Lavender", "Sage", "Peach", "Lilac", "Mint grey", "Mustard", "Rose", "Sky", "Coral", "Cream", "Red",
          "Forest", "Navy", "Charcoal"}},
        {"bottom", "Trousers", {"Trousers", "Jeans", "Shorts", "Skirt"}},
        {"bottomColor", "Beige",
         {"Beige", "Denim", "Dark denim", "Khaki", "Olive", "Grey", "Black", "Brown", "Navy", "Pink", "White"}},
        {"shoes", "Sneakers", {"Sneakers", "Boots", "Sandals"}},
        {"eyewear", "None", {"None", "Glasses", "Square glasses", "Cat-eye glasses", "Sunglasses", "Heart sunglasses"}},
        {"headwear", "None",
         {"None", "Cap", "Beanie", "Hat", "Headband", "Bow", "Flower crown", "Headphones", "Turban", "Hijab"}},
        {"earrings", "None", {"None", "Studs", "Hoops"}},
        {"neckwear", "None", {"None", "Necklace", "Scarf", "Bow tie"}},
    };
    return table;
}

// The order in which a new look receives its defaults.
const QStringList &defaultOrder()
{
    // Has to name the same keys as the option table. A key left out here would get no default in a
    // new look and read as "None"; one found only here would be given "None" by defaultOf.
    static const QStringList order = {"figure",     "skinTone", "hairStyle", "hairColor", "facialHair",
                                      "bodyBuild",  "ageLook",  "eyewear",   "headwear",  "earrings",
                                      "eyeColor",   "faceShape", "faceDetail", "top",     "topColor",
                                      "bottom",     "bottomColor", "shoes",   "neckwear"};
    return order;
}

// A preset lists only what differs from the defaults or is worth fixing, so "human-1" sets three
// traits and keeps, for example, the default "Short curly" hair. Returns null for a character
// without a preset; otherwise the pointer goes into a static table and stays valid.
const TraitList *presetOf(const QString &character)
{
    static const std::vector<std::pair<QString, TraitList>> presets = {
        {"human-0",
         {{"figure", "Girl"}, {"hairStyle", "Long curly"}, {"hairColor", "Brown"}, {"skinTone", "Wheatish"},
          {"eyewear", "Glasses"}, {"earrings", "Hoops"}}},
        {"human-1", {{"skinTone", "Wheatish"}, {"facialHair", "Full beard"}, {"topColor", "Sage"}}},
        {"human-2",
         {{"figure", "Girl"}, {"hairStyle", "Long wavy"}, {"skinTone", "Brown"}, {"bodyBuild", "Athletic"},
          {"earrings", "Hoops"}, {"topColor", "Peach"}, {"bottom", "Jeans"}, {"bottomColor", "Denim"}}},
        {"human-3",
         {{"figure", "Girl"}, {"headwear", "Hijab"}, {"ageLook", "Young"}, {"faceShape", "Round"},
          {"eyeColor", "Hazel"}, {"topColor", "Lilac"}}},
        {"human-4",
         {{"headwear", "Turban"}, {"skinTone", "Brown"}, {"ageLook", "Senior"}, {"hairColor", "Grey/white"},
          {"facialHair", "Full beard"}, {"bodyBuild", "Heavy"}, {"eyewear", "Glasses"}, {"topColor", "Mint grey"}}},
        {"human-5",
         {{"skinTone", "Fair"}, {"hairStyle", "Short straight"}, {"hairColor", "Red"}, {"eyeColor", "Blue"},
          {"bodyBuild", "Slim"}, {"earrings", "Studs"}, {"faceShape", "Heart"}, {"topColor", "Mustard"}}},
    };
    for (const auto &[id, traits] : presets)
        if (id == character)
            return &traits;
    return nullptr;
}

// Overwrites an existing key in place and appends a new one, so a list built through it holds each
// key once and keeps its order. Keys are compared exactly, case included.
void put(TraitList &traits, const QString &key, const QString &value)
{
    for (auto &entry : traits) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    traits.emplace_back(key, value);
}

} // namespace

// The order of the three layers decides the result. For "human-0" with a given "hairColor" of
// "Red", the default "Black" is replaced by the preset's "Brown" and then by "Red". Keys beyond
// the defaults, such as "mood", are appended. The character is taken as it comes; only fromAvatar
// checks it against the known ones.
CharacterLook::CharacterLook(QString character, PaintStyle style, const TraitList &traits)
    : _character(std::move(character))
    , _style(style)
{
    for (const QString &key : defaultOrder())
        _traits.emplace_back(key, defaultOf(key));
    // Reads the member, since the parameter has already been moved from.
    if (const TraitList *preset = presetOf(_character))
        for (const auto &[key, value] : *preset)
            put(_traits, key, value);
    for (const auto &[key, value] : traits)
        put(_traits, key, value);
}

// Accepts any JSON: a missing or wrongly typed field falls back to a default instead of failing.
CharacterLook CharacterLook::fromAvatar(const QJsonObject &avatar, const QString &mood, bool birthday)
{
    TraitList traits;
    const QJsonValue stored = avatar.value(QLatin1String("traits"));
    if (stored.isObject()) {
        const QJsonObject object = stored.toObject();
        int taken = 0;
        for (auto it = object.begin(); it != object.end() && taken < kMaxStoredTraits; ++it) {
            if (!it.value().isString())
                continue;
            // A friend's avatar is outside input: keep its texts short.
            put(traits, utf16Cut(it.key(), kMaxTraitText), utf16Cut(it.value().toString(), kMaxTraitText));
            // Only text entries count towards the limit; skipped ones do not use it up. Two long
            // keys that are equal once cut count twice but fill one trait, the later value
            // staying.
            ++taken;
        }
    }
    // Mood and birthday are written after the stored traits, so entries of the same name in the
    // avatar cannot override the arguments. They also do not count towards the limit on stored
    // traits.
    put(traits, QStringLiteral("mood"), utf16Cut(mood, kMaxTraitText));
    put(traits, QStringLiteral("birthday"), birthday ? QStringLiteral("yes") : QStringLiteral("no"));

    const QJsonValue characterValue = avatar.value(QLatin1String("character"));
    QString character = characterValue.isString() ? characterValue.toString() : fallbackCharacter();
    // Covers a text that is not a known identifier; the line above covers a value that is not
    // text.
    if (!knownCharacters().contains(character))
        character = fallbackCharacter();

    const QJsonValue styleValue = avatar.value(QLatin1String("style"));
    const PaintStyle style = styleValue.isDouble() ? paintStyleOf(styleValue.toDouble()) : PaintStyle::plain;
    return CharacterLook(character, style, traits);
}

// A missing key and a trait set to "None" give the same answer, so callers cannot tell them apart
// here.
QString CharacterLook::operator[](const QString &key) const
{
    for (const auto &entry : _traits)
        if (entry.first == key)
            return entry.second;
    return QStringLiteral("None");
}

// Goes through the option table's keys, so "mood", "birthday" and unknown stored keys are left
// out, and the result has the designer's order rather than the look's own.
TraitList CharacterLook::choices() const
{
    TraitList out;
    out.reserve(traitKeys().size());
    for (const QString &key : traitKeys())
        out.emplace_back(key, (*this)[key]);
    return out;
}

// Passes the whole current list as the top layer, so the constructor's defaults and preset cannot
// undo earlier choices. Changing the hair of "human-5" from the preset's "Red" to "Black"
// therefore gives "Black", with all other traits as they were. This look is left unchanged.
CharacterLook CharacterLook::withTrait(const QString &key, const QString &value) const
{
    TraitList traits = _traits;
    put(traits, key, value);
    return CharacterLook(_character, _style, traits);
}

const QStringList &CharacterLook::traitKeys()
{
    // Derived from the option table once, on the first call, so the keys cannot drift from it.
    static const QStringList keys = [] {
        QStringList out;
        for (const Option &o : optionTable())
            out << QLatin1String(o.key);
        return out;
    }();
    return keys;
}

// An unknown key, including "mood" and "birthday", gives an empty list.
QStringList CharacterLook::options(const QString &key)
{
    for (const Option &o : optionTable())
        if (key == QLatin1String(o.key))
            return o.values;
    return {};
}

// Answers "None" for a key outside the table, the same word operator[] uses for a missing trait.
QString CharacterLook::defaultOf(const QString &key)
{
    for (const Option &o : optionTable())
        if (key == QLatin1String(o.key))
            return QLatin1String(o.defaultValue);
    return QStringLiteral("None");
}

// Matching is exact, and fromAvatar replaces any identifier not listed here. The "human-" entries
// have presets in presetOf; the others start from the plain defaults.
const QStringList &CharacterLook::knownCharacters()
{
    static const QStringList ids = {
        "human-0", "human-1", "human-2",  "human-3",  "human-4",   "human-5",  "fox",      "cat",     "dragon",
        "bunny",   "panda",   "penguin",  "kitty",    "pup",       "pug",      "corgi",    "bear",    "koala",
        "raccoon", "redpanda", "hamster", "mouse",    "otter",     "lamb",     "cow",      "piggy",   "frog",
        "duckling", "owl",    "axolotl",  "unicorn",  "lion",      "tiger",    "elephant", "fawn",    "capybara",
        "sloth",   "hedgehog"};
    return ids;
}

} // namespace zq
