#pragma once

#include "zq_zorli/zorli_friend.h"
#include "zq_zorli/zorli_intent.h"
#include "zq_zorli/zorli_rules.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <variant>

namespace zq {

// Turns a line typed to the assistant into an intent, and finds the friend a typed name means.
class ZorliMention {
public:
    struct NoMatch {};
    struct Ambiguous {
        QStringList displayNames;
    };
    struct Found {
        ZorliFriend friendFound;
    };
    using Match = std::variant<NoMatch, Ambiguous, Found>;

    explicit ZorliMention(const ZorliRules &rules);

    ZorliIntent parse(const QString &text, const QList<ZorliFriend> &friends) const;
    Match resolve(const QString &name, const QList<ZorliFriend> &friends) const;

    // The part of a name before its first space.
    static QString firstWord(const QString &name);

private:
    int _directLimit;
    // "@" not after an ASCII word character or another "@", then letters or digits of any script,
    // underscores or hyphens. \w stays ASCII on purpose.
    QRegularExpression _mention;
};

} // namespace zq
