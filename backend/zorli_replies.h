#pragma once

#include <QString>

namespace zq::backend {

// The free assistant's answers: a small fixed table keyed by the kind ("chat" or "draft"), the mode
// and a few words of the user's last line. No model and no network; the same question always gets
// the same answer. A reply has at most 40 words, a draft at most 120 characters.
class ZorliReplies {
public:
    static constexpr int maxWords = 40;
    static constexpr int maxDraftChars = 120;

    static QString reply(const QString &kind, const QString &mode, const QString &lastUserLine, const QString &name,
                         const QString &to);
};

} // namespace zq::backend
