#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace zq {

// How the chat words times and what it takes from peers.
class ChatText {
public:
    ChatText() = delete;

    static constexpr int kMaxMomentText = 120; // user-perceived characters
    static constexpr int kMaxName = 32;

    // A planned time: "3 Mar, 5:05 pm".
    static QString when(const QDateTime &at);
    // A bubble's time: "5:05 pm" on `today`, else "3/3 5:05 pm"; empty for a moment without a date.
    static QString time(const QDateTime &at, const QDate &today);
    // A moment's text from a peer, cut before layout.
    static QString momentText(const QString &text);
    // A name or nickname from a peer, cut before layout.
    static QString name(const QString &name);
};

} // namespace zq
