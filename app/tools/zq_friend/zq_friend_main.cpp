// zq-friend: a second user on the command line, talking to the same backend as the app.
//
//   zq-friend --email sam@example.com --password secret123 up --name Sam
//   zq-friend add "https://vimbozorli.app/?add=alex"
//   zq-friend accept
//   zq-friend send hug --spark lanterns --text "hello" --to Alex
//   zq-friend send cheer --text "well done" --circle "Book club"
//   zq-friend remind --to Alex --in 10 "stretch"
//   zq-friend watch
//
// The e-mail and password may come from ZQ_FRIEND_EMAIL and ZQ_FRIEND_PASSWORD. Nothing is stored.

#include "friend_session.h"

#include "zq_api/backend_config.h"
#include "zq_api/failure.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

using namespace zq;

namespace {

// The folder used when `--data` is absent. An unset or empty XDG_DATA_HOME falls back to
// `.local/share` in the home folder, so /home/sam gives /home/sam/.local/share/vimbozorli/backend.
// `up` looks for the sign-up mail in the `outbox` folder below it.
QString backendData()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/vimbozorli/backend");
}

// Yields the exit status: 0 for success, 1 for a failure while the command ran, 2 for wrong usage.
// The parser and streams are held by reference across suspensions, so they must outlive the
// coroutine; they are locals of `main`, which stays in `app.exec()` meanwhile.
QCoro::Task<int> run(QCommandLineParser &parser, QTextStream &out, QTextStream &err)
{
    const QStringList words = parser.positionalArguments();
    // `value(0)` gives an empty string when no command was typed, which ends in the help branch.
    const QString command = words.value(0);
    FriendSession::Options options;
    // An option that is present wins over the environment even when its value is empty, so
    // `--email ""` is refused below.
    options.email = parser.isSet("email") ? parser.value("email") : qEnvironmentVariable("ZQ_FRIEND_EMAIL");
    options.password = parser.isSet("password") ? parser.value("password") : qEnvironmentVariable("ZQ_FRIEND_PASSWORD");
    const BackendConfig built = BackendConfig::build();
    options.backend = parser.isSet("backend") ? parser.value("backend") : built.baseUrl;
    options.key = parser.isSet("key") ? parser.value("key") : built.publishableKey;
    options.dataDir = parser.isSet("data") ? parser.value("data") : backendData();
    if (options.email.isEmpty() || options.password.isEmpty()) {
        err << "Give --email and --password (or ZQ_FRIEND_EMAIL and ZQ_FRIEND_PASSWORD).\n";
        co_return 2;
    }
    // Lives in the coroutine's frame, so it stays alive across each `co_await` that follows.
    FriendSession session(options, out);
    try {
        // The conditions include the words and options a command needs, so an incomplete one, such
        // as `send hug` with neither `--to` nor `--circle`, falls through to the help text and
        // status 2.
        if (command == QLatin1String("up")) {
            co_await session.up(parser.value("name"));
        } else if (command == QLatin1String("add") && words.size() >= 2) {
            co_await session.add(words.mid(1).join(u' '));
        } else if (command == QLatin1String("accept")) {
            co_await session.accept();
        } else if (command == QLatin1String("send") && words.size() >= 2 && parser.isSet("circle")) {
            // The circle branch is tested before the `--to` branch so that giving both is reported
            // instead of one being quietly ignored.
            if (parser.isSet("to") || parser.isSet("spark")) {
                err << "A circle moment goes to --circle alone and carries no spark.\n";
                co_return 2;
            }
            co_await session.sendToCircle(words[1], parser.value("text"), parser.value("circle"));
        } else if (command == QLatin1String("send") && words.size() >= 2 && parser.isSet("to")) {
            co_await session.send(words[1], parser.value("spark"), parser.value("text"), parser.value("to"));
        } else if (command == QLatin1String("remind") && words.size() >= 2 && parser.isSet("to") && parser.isSet("in")) {
            bool number = false;
            const double minutes = parser.value("in").toDouble(&number);
            // "0.5" passes; "ten" fails to parse, and zero or a negative number would not lie in
            // the future.
            if (!number || minutes <= 0) {
                err << "--in takes a number of minutes.\n";
                co_return 2;
            }
            // The remaining words are joined with spaces, so the reminder text needs no quotes.
            co_await session.remind(parser.value("to"), minutes, words.mid(1).join(u' '));
        } else if (command == QLatin1String("watch")) {
            co_await session.watch();
        } else {
            err << parser.helpText();
            co_return 2;
        }
    } catch (const ZqFailure &failure) {
        err << failure.message() << "\n";
        co_return 1;
    } catch (const std::exception &failure) {
        err << failure.what() << "\n";
        co_return 1;
    }
    co_return 0;
}

// The streams are flushed before the loop is told to stop, so that buffered output is written
// first. `exit` has an effect only while the event loop is running, which is why `main` starts
// this from a timer.
QCoro::Task<void> runAndQuit(QCommandLineParser &parser, QTextStream &out, QTextStream &err)
{
    const int code = co_await run(parser, out, err);
    out.flush();
    err.flush();
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zq-friend"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A second user for trying Vimbo Zorli on one machine.\n\nCommands:\n"
        "  up [--name N]                           sign up or in, print the Vimbo ID and friend link\n"
        "  add TEXT                                add a friend by e-mail, @handle or link\n"
        "  accept                                  accept every incoming friend request\n"
        "  send GESTURE [--spark ID] [--text T] --to WHO\n"
        "  send GESTURE [--text T] --circle NAME   to one of your circles\n"
        "  remind --to WHO --in MINUTES TEXT       store a reminder and announce it with a wave\n"
        "  watch                                   print each arriving moment until Ctrl+C"));
    parser.addHelpOption();
    parser.addOptions({
        {"email", "The account's e-mail address.", "address"},
        {"password", "The account's password.", "password"},
        {"data", "The local backend's data folder (for the sign-up code).", "folder"},
        {"backend", "The backend's address (default: the one this build uses).", "url"},
        {"key", "The backend's publishable key.", "key"},
        {"name", "The profile name (up).", "name"},
        {"spark", "A spark to send with the gesture.", "id"},
        {"text", "Words to send with the gesture.", "text"},
        {"to", "The friend: name, @handle, e-mail or id.", "who"},
        {"circle", "The circle: its name or id.", "name"},
        {"in", "Minutes from now (remind).", "minutes"},
    });
    // Handles `--help` and unknown options by itself, ending the process there.
    parser.process(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Deferred until `app.exec()` is running. A usage error finishes without suspending; called
    // directly, it would reach `exit` before the loop began, and the loop would then never end.
    // The returned task is dropped on purpose: a QCoro coroutine keeps running without it.
    QTimer::singleShot(0, &app, [&] { runAndQuit(parser, out, err); });
    return app.exec();
}
