#pragma once

#include "zq_zorli/zorli_mode.h"

#include <QJsonObject>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <stdexcept>

namespace zq {

// The shipped rules file is broken, or lacks what a prompt needs.
class ZorliRulesError : public std::runtime_error {
public:
    explicit ZorliRulesError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// The assistant's fixed policy from assets/shared/zorli.json: limits, canned replies, guard-rail
// patterns and the lines of a model's system prompt. Character counts are UTF-16 units.
class ZorliRules {
public:
    // Throws ZorliRulesError for a text that is not an object, a missing or mistyped key, or a
    // pattern that does not compile.
    static ZorliRules fromJson(const QString &text);

    int wordLimit() const { return _wordLimit; }
    int draftWordLimit() const { return _draftWordLimit; }
    int maxTokens() const { return _maxTokens; }
    int maxTurns() const { return _maxTurns; }
    int maxChars() const { return _maxChars; }
    int directLimit() const { return _directLimit; }
    const QString &crisis() const { return _crisis; }
    const QString &secret() const { return _secret; }
    const QString &topic() const { return _topic; }

    // The system prompt; throws ZorliRulesError when the prompt keys are missing or mistyped.
    QString system(bool draft, ZorliMode mode, const QString &name, const QString &to) const;
    // The turns as sent to a model: at most maxTurns, each cut, roles alternating, starting and
    // ending with the user.
    QList<ZorliTurn> normalized(const QList<ZorliTurn> &turns) const;
    // A model's reply without fences, markdown marks, a speaker prefix or wrapping quotes, cut to words.
    static QString clean(const QString &text, int limit);
    static QString limitWords(const QString &text, int limit);

    bool isCrisis(const QString &text) const { return _crisisPattern.match(text).hasMatch(); }
    bool isOffTopic(const QString &text) const { return _offTopicPattern.match(text).hasMatch(); }
    bool isSecretProbe(const QString &text) const { return _secretPattern.match(text).hasMatch(); }

private:
    ZorliRules() = default;

    QJsonObject _data;
    int _wordLimit = 0;
    int _draftWordLimit = 0;
    int _maxTokens = 0;
    int _maxTurns = 0;
    int _maxChars = 0;
    int _directLimit = 0;
    QString _crisis;
    QString _secret;
    QString _topic;
    QRegularExpression _crisisPattern;
    QRegularExpression _offTopicPattern;
    QRegularExpression _secretPattern;
};

} // namespace zq
