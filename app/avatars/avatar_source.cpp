#include "app/avatars/avatar_source.h"

#include "zq_core/assets.h"

namespace zq {

const QStringList &AvatarSource::pictureCharacters()
{
    static const QStringList ids{QStringLiteral("fox"),   QStringLiteral("cat"),   QStringLiteral("dragon"),
                                 QStringLiteral("bunny"), QStringLiteral("panda"), QStringLiteral("penguin")};
    return ids;
}

const QStringList &AvatarSource::drawnPeople()
{
    static const QStringList ids{QStringLiteral("human-0"), QStringLiteral("human-1"), QStringLiteral("human-2"),
                                 QStringLiteral("human-3"), QStringLiteral("human-4"), QStringLiteral("human-5")};
    return ids;
}

const QStringList &AvatarSource::drawnAnimals()
{
    // One space must part the names, also where the literal continues on the next line: without it
    // "axolotl" and "unicorn" would merge, and a double space would add an empty identifier.
    static const QStringList ids = QStringLiteral(
        "kitty pup pug corgi bear koala raccoon redpanda hamster mouse otter lamb cow piggy frog duckling owl axolotl "
        "unicorn lion tiger elephant fawn capybara sloth hedgehog").split(u' ');
    return ids;
}

QString AvatarSource::assetOf(const QString &character)
{
    return findAsset(QStringLiteral("characters/") + character + QStringLiteral(".png"));
}

std::optional<QString> AvatarSource::httpsUrl(const Profile &profile)
{
    const QJsonValue url = profile.avatar().value(QStringLiteral("url"));
    if (url.isString() && url.toString().startsWith(QLatin1String("https://")))
        return url.toString();
    return std::nullopt;
}

namespace {

QString characterOf(const Profile &profile)
{
    const QJsonValue id = profile.avatar().value(QStringLiteral("character"));
    // A missing identifier or one that is not a string becomes "fox"; a string that is in none of
    // the lists passes through and is sorted out by the callers.
    return id.isString() ? id.toString() : QStringLiteral("fox");
}

} // namespace

AvatarSource AvatarSource::providerOf(const Profile &profile)
{
    AvatarSource source;
    const QString id = characterOf(profile);
    const bool builtIn = pictureCharacters().contains(id) || drawnPeople().contains(id);
    // The || binds tighter than the ?:, so the identifier is kept when any of the three lists has
    // it.
    source.character = builtIn || drawnAnimals().contains(id) ? id : QStringLiteral("fox");
    if (const std::optional<QString> url = httpsUrl(profile)) {
        source.kind = Kind::network;
        source.url = *url;
        return source;
    }
    // Goes by the prefix and not by the list: "human-9" is drawn from the profile's look although
    // character was resolved to "fox" above.
    if (id.startsWith(QLatin1String("human-")) || drawnAnimals().contains(id)) {
        source.kind = Kind::drawn;
        source.look = CharacterLook::fromAvatar(profile.avatar());
        return source;
    }
    source.kind = Kind::asset;
    // People have returned by now, so builtIn here means a picture character: "cat" gives its own
    // picture, an unknown name the fox.
    source.assetPath = assetOf(builtIn ? id : QStringLiteral("fox"));
    return source;
}

AvatarSource AvatarSource::imageOf(const Profile &profile)
{
    AvatarSource source;
    const QString id = characterOf(profile);
    const bool known = pictureCharacters().contains(id) || drawnPeople().contains(id) || drawnAnimals().contains(id);
    source.character = known ? id : QStringLiteral("fox");
    // Tests the resolved identifier, so an unknown name counts as the fox picture.
    const bool picture = pictureCharacters().contains(source.character);
    if (picture)
        source.assetPath = assetOf(source.character);
    else
        source.look = CharacterLook::fromAvatar(profile.avatar());
    // Comes after the fallback is filled in. A "cat" with a web address ends up as network with
    // the cat's assetPath, an "owl" as network with its look.
    if (const std::optional<QString> url = httpsUrl(profile)) {
        source.kind = Kind::network;
        source.url = *url;
        return source;
    }
    source.kind = picture ? Kind::asset : Kind::drawn;
    return source;
}

} // namespace zq
