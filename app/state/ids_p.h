#pragma once

// Identifiers inside the central state: comparing people's ids and making new random ids.

#include "zq_api/profile.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <optional>

namespace zq {

// A new random version-4 UUID, as 36 characters of lower-case hexadecimal digits and dashes.
inline QString randomUuid()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    bytes[6] = static_cast<char>((static_cast<quint8>(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = static_cast<char>((static_cast<quint8>(bytes[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20, 12);
}

// A new lower-case UUID, for reminders and watch parties (moments and circles take AppState::newId).
inline QString _uuid()
{
    return randomUuid().toLower();
}

// Person ids compare ignoring case; an absent side equals nothing.
inline bool _same(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a && b && a->toUpper() == b->toUpper();
}

// The last of the people with that id: a later entry (a circle's person) speaks for the same user.
inline std::optional<Profile> lastWithId(const QList<Profile> &people, const QString &id)
{
    for (auto it = people.crbegin(); it != people.crend(); ++it) {
        if (_same(it->id(), id))
            return *it;
    }
    return std::nullopt;
}

} // namespace zq
