/*
 * Joins a fixed list of drawn creatures to the shared species table, so a species added to that
 * table gets its tile without a change here, and derives the studio's opening mode from what the
 * user wears.
 */
#include "app/studio/animal_friends.h"

#include "zq_motion/character/animals.h"

#include <QObject>

namespace zq {

const QList<AnimalFriend> &animalFriends()
{
    // Filled on the first call and kept for the whole run, so names translated here stay in the
    // language in force then.
    static const QList<AnimalFriend> list = [] {
        QList<AnimalFriend> all = {
            {QStringLiteral("fox"), QObject::tr("Little fox")},     {QStringLiteral("cat"), QObject::tr("Cozy cat")},
            {QStringLiteral("dragon"), QObject::tr("Pocket dragon")}, {QStringLiteral("bunny"), QObject::tr("Mochi bunny")},
            {QStringLiteral("panda"), QObject::tr("Boba panda")},   {QStringLiteral("penguin"), QObject::tr("Pip penguin")},
        };
        for (const SpeciesEntry &entry : speciesTable())
            all.append({QString::fromLatin1(entry.key.data(), qsizetype(entry.key.size())), speciesLabel(entry.species)});
        return all;
    }();
    return list;
}

StudioMode studioModeFor(bool hasPicture, const CharacterLook &look)
{
    if (hasPicture)
        return StudioMode::ai;
    return look.isHuman() ? StudioMode::person : StudioMode::animal;
}

} // namespace zq
