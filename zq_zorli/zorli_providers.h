#pragma once

#include "zq_core/timers.h"
#include "zq_zorli/zorli_request.h"
#include "zq_zorli/zorli_rules.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QUrl>

class QNetworkAccessManager;

namespace zq {

// Sends one assistant request to the hosted endpoint or an outside provider and turns the answer into
// a reply or a ZorliError the user reads. One POST, no streaming, no retry, no redirects followed.
class ZorliProviders {
public:
    // Where the own-key providers live. Only tests pass other addresses, through the constructor.
    struct Addresses {
        QUrl openai;
        QUrl anthropic;
        QUrl gemini;
        static Addresses standard();
    };

    static constexpr double headersSeconds = 45;
    static constexpr double bodySeconds = 60;
    static constexpr qint64 maxBodyBytes = 4'000'000;
    static constexpr qsizetype maxParsedChars = 1'000'000;

    ZorliProviders(const ZorliRules &rules, QUrl hosted, QNetworkAccessManager &network, Timers &timers,
                   Addresses addresses = Addresses::standard());

    QCoro::Task<ZorliReply> run(ZorliRequest request) const;
    // Throws ZorliError for a request that cannot be sent.
    ZorliHttpRequest build(const ZorliRequest &request) const;
    // Throws ZorliError for anything but a usable 200 answer.
    static ZorliReply decode(ZorliProviderKind kind, const QString &body, int status);

    static QString unreachable() { return QStringLiteral("Couldn't reach the AI. Check your internet and try again."); }

private:
    void _needKey(const ZorliRequest &request, const QString &providerWord) const;

    const ZorliRules &_rules;
    QUrl _hosted;
    QNetworkAccessManager &_network;
    Timers &_timers;
    Addresses _addresses;
    QRegularExpression _model;
};

} // namespace zq
