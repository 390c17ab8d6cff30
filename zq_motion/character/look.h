#pragma once

#include "zq_motion/character/paint_style.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace zq {

// Trait values in insertion order.
using TraitList = std::vector<std::pair<QString, QString>>;

// Which character a person has and how it is dressed: an identifier, a drawing style and named
// traits. An immutable value: every change makes a new look.
class CharacterLook {
public:
    explicit CharacterLook(QString character, PaintStyle style = PaintStyle::plain, const TraitList &traits = {});

    // A look from a profile's stored avatar description; anything malformed falls back to defaults.
    static CharacterLook fromAvatar(const QJsonObject &avatar, const QString &mood = QStringLiteral("default"),
                                    bool birthday = false);

    const QString &character() const { return _character; }
    PaintStyle style() const { return _style; }
    const TraitList &traits() const { return _traits; }

    // The trait's value, "None" when the look has no such key.
    QString operator[](const QString &key) const;
    bool isHuman() const { return _character.startsWith(QLatin1String("human-")); }
    // The 19 designer keys in option-table order with this look's values.
    TraitList choices() const;
    CharacterLook withTrait(const QString &key, const QString &value) const;

    bool operator==(const CharacterLook &other) const = default;

    // The 19 trait keys in option-table order, and the values the designer offers for one of them.
    static const QStringList &traitKeys();
    static QStringList options(const QString &key);
    static QString defaultOf(const QString &key);
    // The 38 identifiers a stored avatar may name: six people, six creatures, 26 table animals.
    static const QStringList &knownCharacters();
    static QString fallbackCharacter() { return QStringLiteral("fox"); }

    // Texts from friends are cut to this many UTF-16 units, and at most this many traits are read.
    static constexpr int kMaxTraitText = 64;
    static constexpr int kMaxStoredTraits = 64;

private:
    QString _character;
    PaintStyle _style;
    TraitList _traits;
};

} // namespace zq
