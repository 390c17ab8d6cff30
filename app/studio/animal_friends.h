#pragma once

#include "zq_motion/character/look.h"

#include <QList>
#include <QString>

namespace zq {

// How the studio opens and what it offers: the three ways to be seen, and the animals in the order
// their tiles stand, each with the name under its tile.
enum class StudioMode { person, animal, ai };

struct AnimalFriend {
    QString id;
    QString name;
};

// The six hand-drawn creatures, then the table animals in table order.
const QList<AnimalFriend> &animalFriends();

// The mode the studio opens in before the user picks one: the picture's while one is worn, else a
// person for a drawn person, else the animals.
StudioMode studioModeFor(bool hasPicture, const CharacterLook &look);

} // namespace zq
