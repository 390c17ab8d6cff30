#pragma once

#include "zq_api/profile.h"
#include "zq_motion/character/look.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zq {

// Which of the kinds of still picture stands for a person, before anything is loaded: a picture at
// the profile's "https://" address, a drawing of a drawn person or animal, or one of the shipped
// character pictures.
struct AvatarSource {
    enum class Kind { network, drawn, asset };
    Kind kind = Kind::asset;
    QString url;                   // network: the address
    CharacterLook look{QStringLiteral("fox")}; // drawn: the look (default mood, no birthday)
    QString assetPath;             // asset: the picture; network and drawn: what the list view falls back to
    QString character;             // the resolved identifier (one of the built-in or drawn ones, else "fox")

    // The image source of a profile, for places that need an image (the spark show's sender, a
    // picture avatar shown by address).
    static AvatarSource providerOf(const Profile &profile);
    // What the square list picture shows when the avatar store has no uploaded picture. Its
    // fallback when a network picture fails: the asset picture for a picture character, the
    // still drawing for a drawn person or animal.
    static AvatarSource imageOf(const Profile &profile);

    // The six characters that ship as pictures.
    static const QStringList &pictureCharacters();
    static const QStringList &drawnPeople();
    static const QStringList &drawnAnimals();
    // "assets/characters/<id>.png" under the app's data files.
    static QString assetOf(const QString &character);
    // The profile's address when it begins with "https://".
    static std::optional<QString> httpsUrl(const Profile &profile);
};

} // namespace zq
