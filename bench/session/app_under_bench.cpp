/*
 * Runs the app inside a process that a benchmark steers through text lines: commands come in on
 * standard input and answers go out on standard output. A socket notifier wakes the reader, which
 * cuts the input into lines and carries them out one at a time. Each step acts on the app through
 * its services or its shown widgets, waits until the effect can be seen, and returns an empty
 * string or the reason it failed. The reader turns that into an "ok" or "fail" line, so the other
 * side knows when a step is over.
 */
#include "bench/session/app_under_bench.h"

#include "app/app_services.h"
#include "app/companion/companion_controller.h"
#include "app/state/app_state.h"
#include "app/state/nav.h"
#include "app/views/vimbo_zorli_app.h"
#include "host/session_tests/first_open.h"
#include "host/session_tests/hosted_app.h"
#include "host/session_tests/shown_widgets.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace zq::bench {

namespace {

// Keeps the event loop running while it waits, so the app goes on working; returns false if the
// time runs out.
bool waitFor(const std::function<bool()> &done, int ms = 30000)
{
    return QTest::qWaitFor(done, ms);
}

// Flushed at once, because output to a pipe is buffered and the reader would otherwise wait for a
// line that is still held here.
void answer(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// What a person sees of a section settles: its pictures drawn, its first animation over.
constexpr int kSettle = 1500;

} // namespace

AppUnderBench::AppUnderBench() : _app(std::make_unique<testing::HostedApp>()), _input(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&_input, &QSocketNotifier::activated, this, &AppUnderBench::readCommands);
}

// Defined here, where HostedApp is a complete type, as the unique_ptr needs in order to delete it.
AppUnderBench::~AppUnderBench() = default;

void AppUnderBench::readCommands()
{
    char buffer[512];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // 0 means the input was closed, a negative value that the read failed; both end the program
    // with 1.
    if (got <= 0) {
        // The benchmark went away.
        _input.setEnabled(false);
        QCoreApplication::exit(1);
        return;
    }
    _partial.append(buffer, got);
    // A command runs its own waits: no second one starts meanwhile.
    _input.setEnabled(false);
    // A read may bring several commands or part of one. After "open\nsec" the loop runs open and
    // leaves "sec" until the rest arrives.
    for (qsizetype end = _partial.indexOf('\n'); end >= 0; end = _partial.indexOf('\n')) {
        const QByteArray line = _partial.left(end).trimmed();
        // Removed before the command runs, so the buffer already holds just what is still to be
        // done.
        _partial.remove(0, end + 1);
        const QByteArray command = line.split(' ').value(0);
        // Gets no answer, and lines after it are dropped. The notifier stays off, as the event
        // loop is ending.
        if (command == "quit") {
            QCoreApplication::exit(0);
            return;
        }
        // Ends without freeing anything, so a heap profile shows all that is held at this moment.
        if (command == "end-here")
            ::_exit(0);
        const QString failure = obey(command, line.mid(command.size()).trimmed());
        answer(failure.isEmpty() ? "ok " + command : "fail " + command + ": " + failure.toUtf8());
    }
    _input.setEnabled(true);
}

// Every command first waits for the root view, so one may be sent right after the process starts.
// An empty result means success.
QString AppUnderBench::obey(const QByteArray &command, const QByteArray &argument)
{
    if (!waitFor([&] { return _app->root() != nullptr; }))
        return QStringLiteral("the app did not start");
    if (command == "companions")
        return companions(argument.toInt());
    if (command == "open")
        return open();
    if (command == "section")
        return section(argument);
    if (command == "spark")
        return spark();
    if (command == "close")
        return close();
    return QStringLiteral("unknown command");
}

QString AppUnderBench::companions(int friends)
{
    const AppServices &services = _app->root()->services();
    // Needs at least this many friends, not exactly as many. An argument that isn't a number reads
    // as 0, so any count will do.
    if (!waitFor([&] { return services.state->phase() == Phase::ready && services.state->friends().size() >= friends; }))
        return QStringLiteral("%1 friends of %2").arg(services.state->friends().size()).arg(friends);
    if (!waitFor([] { return testing::shownOfClass("zq::CompanionOverlay") != nullptr; }))
        return QStringLiteral("no companions on the desktop");
    return {};
}

// The first prompts and the tour may or may not appear, so their absence isn't a failure: the
// waits of 5 s and 3 s simply run out. An open without them therefore takes at least 8 s more than
// the panel itself.
QString AppUnderBench::open()
{
    CompanionController &controller = *_app->root()->services().companionController;
    controller.openApp();
    if (!waitFor([&] { return controller.panelOpen(); }))
        return QStringLiteral("the panel did not open");
    // The recovery key and the name come the first time on this computer only.
    if (waitFor([] { return testing::shownControl(QStringLiteral("I saved my recovery key")) != nullptr; }, 5000) &&
        !testing::pastTheFirstPrompts())
        return QStringLiteral("the first prompts stayed");
    // The tour, until a person skips it.
    const QString skip = QStringLiteral("Skip intro");
    if (waitFor([&] { return testing::shownControl(skip) != nullptr; }, 3000)) {
        QWidget *control = testing::shownControl(skip);
        // True if the click could not be made or the control is still there 4 s later. It is then
        // looked up again, since it may have gone in the meantime.
        if (!testing::clickWidget(control) || !waitFor([&] { return testing::shownControl(skip) == nullptr; }, 4000)) {
            // Something on the desktop lay over it: the click goes to the control itself.
            if (QWidget *still = testing::shownControl(skip))
                QTest::mouseClick(still, Qt::LeftButton);
            if (!waitFor([&] { return testing::shownControl(skip) == nullptr; }, 4000))
                return QStringLiteral("the tour stayed");
        }
    }
    QTest::qWait(kSettle);
    return {};
}

QString AppUnderBench::section(const QByteArray &name)
{
    const AppServices &services = _app->root()->services();
    // "chats" and "chat" lead to the same section; "chat" goes on to select the first friend and
    // waits for the conversation to show.
    static const QList<QPair<QByteArray, Section>> sections{{"chats", Section::chats},
                                                             {"chat", Section::chats},
                                                             {"zorli", Section::zorli},
                                                             {"watch", Section::watch},
                                                             {"studio", Section::studio},
                                                             {"settings", Section::settings}};
    const auto found = std::find_if(sections.cbegin(), sections.cend(), [&](const auto &s) { return s.first == name; });
    if (found == sections.cend())
        return QStringLiteral("no such section");
    services.nav->go(found->second);
    if (name == "chat") {
        const QList<Profile> friends = services.state->friends();
        if (friends.isEmpty())
            return QStringLiteral("no friend to chat with");
        services.state->select(friends.first().id());
        if (!waitFor([] { return testing::shownOfClass("zq::FriendChat") != nullptr; }))
            return QStringLiteral("the chat did not show");
    }
    QTest::qWait(kSettle);
    return {};
}

// Answers twice: "spark-start" once a spark is showing, then the usual "ok" when it is over, so
// the reader can tell when it ran. Each wait may last 60 s.
QString AppUnderBench::spark()
{
    const AppState &state = *_app->root()->services().state;
    if (!waitFor([&] { return state.showing().has_value(); }, 60000))
        return QStringLiteral("no spark came");
    answer("spark-start");
    if (!waitFor([&] { return !state.showing().has_value(); }, 60000))
        return QStringLiteral("the spark did not end");
    return {};
}

QString AppUnderBench::close()
{
    CompanionController &controller = *_app->root()->services().companionController;
    controller.closePanel();
    if (!waitFor([&] { return !controller.panelOpen(); }))
        return QStringLiteral("the panel stayed");
    // Lets what follows the closing finish before the answer goes out.
    QTest::qWait(kSettle);
    return {};
}

int runAppUnderBench(int argc, char **argv)
{
    // Done before the QApplication is built, since that is when Qt picks its display. The bench
    // object comes after it and is destroyed before it, as its widgets and notifier need a living
    // application.
    testing::useTheHostProgramsDisplay();
    QApplication app(argc, argv);
    testing::nameAsTheHostProgram();
    AppUnderBench bench;
    return QApplication::exec();
}

} // namespace zq::bench
