/*
 * Turns the command line into a checked settings value: the options are declared with their
 * defaults as text, parsed in one go, then read and checked one after another. The first check
 * that fails writes a sentence to error and returns nothing, so a caller never sees half-filled
 * settings. A request for help leaves by the same path, with the help text in error. The data
 * folder has no textual default and falls back to the per-user data location.
 */
#include "backend/backend_settings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QHostAddress>
#include <QStandardPaths>

namespace zq::backend {

QString BackendSettings::defaultDataDir()
{
    // The generic location carries no application name, so the fixed subfolder is appended below.
    // It is empty when Qt cannot determine one.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/vimbozorli/backend");
}

std::optional<BackendSettings> BackendSettings::fromArguments(const QStringList &arguments, QString *error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vimbo Zorli local backend: sign-in and relay on loopback."));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on; 0 picks a free one (default 54321)."),
                                  QStringLiteral("port"), QStringLiteral("54321"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Data folder (database, outbox, log)."),
                                  QStringLiteral("folder"));
    const QCommandLineOption lifetime(QStringLiteral("token-lifetime"), QStringLiteral("Access token lifetime in seconds (default 3600)."),
                                      QStringLiteral("seconds"), QStringLiteral("3600"));
    const QCommandLineOption hold(QStringLiteral("hold"), QStringLiteral("Long-poll hold in seconds (default 25)."),
                                  QStringLiteral("seconds"), QStringLiteral("25"));
    const QCommandLineOption apikey(QStringLiteral("apikey"), QStringLiteral("Publishable key the sign-in service expects."),
                                    QStringLiteral("key"), QStringLiteral(ZQ_BACKEND_DEFAULT_APIKEY));
    const QCommandLineOption cost(QStringLiteral("hash-cost"), QStringLiteral("Password hashing cost: standard, or test (smallest Argon2id cost, for test runs only)."),
                                  QStringLiteral("cost"), QStringLiteral("standard"));
    const QCommandLineOption allowance(QStringLiteral("zorli-allowance"),
                                       QStringLiteral("Free assistant answers per account and day (default 50)."),
                                       QStringLiteral("count"), QStringLiteral("50"));
    const QCommandLineOption peers(QStringLiteral("connections-per-peer"),
                                   QStringLiteral("Open HTTP connections one address may hold (default %1).").arg(BackendLimits::maxConnectionsPerPeer),
                                   QStringLiteral("count"), QString::number(BackendLimits::maxConnectionsPerPeer));
    parser.addOptions({host, port, data, lifetime, hold, apikey, cost, allowance, peers});
    // Unlike process(), parse() neither prints nor exits, so bad options and help have to be
    // handled here and reported to the caller.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        *error = parser.helpText();
        return std::nullopt;
    }
    // The program name in arguments[0] does not count as positional. A stray word, such as a port
    // given without --port, is refused rather than ignored.
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("Unexpected argument: ") + parser.positionalArguments().first();
        return std::nullopt;
    }

    BackendSettings settings;
    settings.host = parser.value(host);
    // Only literal IP addresses parse. A name such as localhost gives a null address, as no lookup
    // takes place.
    if (QHostAddress(settings.host).isNull()) {
        *error = QStringLiteral("--host needs an IP address, such as 127.0.0.1.");
        return std::nullopt;
    }
    bool ok = false;
    const uint portValue = parser.value(port).toUInt(&ok);
    // The range check must precede the narrowing cast: 70000 reads fine as uint but would wrap to
    // port 4464.
    if (!ok || portValue > 65535) {
        *error = QStringLiteral("--port needs a number from 0 to 65535.");
        return std::nullopt;
    }
    settings.port = static_cast<quint16>(portValue);
    // This option has no default value, so isSet decides between the given folder and the
    // fallback.
    settings.dataDir = parser.isSet(data) ? parser.value(data) : defaultDataDir();
    // toInt returns 0 for text it cannot read, and 0 is a valid lifetime, so only ok tells the two
    // apart.
    settings.tokenLifetime = parser.value(lifetime).toInt(&ok);
    // 0 makes every token expire at once, which tests use to see the refusal.
    if (!ok || settings.tokenLifetime < 0) {
        *error = QStringLiteral("--token-lifetime needs a whole number of seconds.");
        return std::nullopt;
    }
    // Each toInt overwrites ok, so its check has to follow before the next number is read. Here 30
    // passes and 31 is refused.
    settings.holdSeconds = parser.value(hold).toInt(&ok);
    if (!ok || settings.holdSeconds < 0 || settings.holdSeconds > 30) {
        *error = QStringLiteral("--hold needs a whole number of seconds from 0 to 30.");
        return std::nullopt;
    }
    settings.zorliAllowance = parser.value(allowance).toInt(&ok);
    if (!ok || settings.zorliAllowance < 0) {
        *error = QStringLiteral("--zorli-allowance needs a whole number from 0.");
        return std::nullopt;
    }
    settings.connectionsPerPeer = parser.value(peers).toInt(&ok);
    // Unlike the numbers above, 0 is refused here.
    if (!ok || settings.connectionsPerPeer < 1) {
        *error = QStringLiteral("--connections-per-peer needs a whole number from 1.");
        return std::nullopt;
    }
    settings.publishableKey = parser.value(apikey);
    // Without the option, value() gives the built-in key, so normally only an explicitly empty
    // --apikey ends here.
    if (settings.publishableKey.isEmpty()) {
        *error = QStringLiteral("--apikey must not be empty.");
        return std::nullopt;
    }
    const QString costText = parser.value(cost);
    // The match is exact, including case. A misspelt cost stops the start instead of silently
    // choosing either level.
    if (costText == QLatin1String("standard"))
        settings.hashCost = HashCost::standard;
    else if (costText == QLatin1String("test"))
        settings.hashCost = HashCost::test;
    else {
        *error = QStringLiteral("--hash-cost is standard or test.");
        return std::nullopt;
    }
    return settings;
}

} // namespace zq::backend
