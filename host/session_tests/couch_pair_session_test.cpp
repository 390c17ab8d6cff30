// The Couch as two friends have it, on two computers: two instances of the app, each in a process
// of its own with its own X display, window manager (openbox), compositor, session bus and keyring, against one local
// backend. This program runs the backend and steers the two; each instance is this same program
// started with --member, working its app the way a person does (clicks through its X server, the
// system's file dialog) on the steps it is given, one line at a time, and answering each.
// Screenshots of each step go to build/pictures/couch/.

#include "app/state/app_state.h"
#include "app/views/vimbo_zorli_app.h"
#include "app/app_services.h"
#include "app/watch/views/watch_invite_card.h"
#include "app/watch/views/watch_layer.h"
#include "app/watch/views/watch_screen.h"
#include "app/watch/watch_center.h"
#include "host/session_tests/first_open.h"
#include "host/session_tests/hosted_app.h"
#include "host/session_tests/private_desktop.h"
#include "host/session_tests/shown_widgets.h"
#include "host/session_tests/sign_in_here.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/test_paths.h"
#include "zq_watch/room_player.h"
#include "zq_watch/watch_room.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace zq {
namespace {

using namespace zq::testing;

// What starts an answer line on a member's standard output; anything else there is the app's.
const QByteArray kAnswer = "@@ ";
// The sync engine's drift tolerance: two players further apart than this get corrected.
constexpr qint64 kDriftGoalMs = 800;

// ---- a member: one instance of the app, worked as a person does ---------------------------------

class Member {
public:
    Member(HostedApp &app, WatcherThread &tray) : _app(app), _tray(tray) {}

    // One step; the answer's "ok" is false, with "why", when it did not come to pass.
    QJsonObject run(const QStringList &words)
    {
        const QString step = words.value(0);
        const QString argument = words.mid(1).join(u' ');
        bool done = false;
        QJsonObject answer;
        if (step == QLatin1String("open"))
            done = openFromTrayPastTheFirstPrompts(_tray);
        else if (step == QLatin1String("host"))
            done = host(argument);
        else if (step == QLatin1String("join"))
            done = join();
        else if (step == QLatin1String("people"))
            done = wait([&] { return room() && room()->people().size() == argument.toInt(); });
        else if (step == QLatin1String("choose"))
            done = chooseFile(QStringLiteral("A movie file"), argument) &&
                   wait([&] { return room()->media() && room()->player()->ready() && !room()->needsMyCopy(); });
        else if (step == QLatin1String("copy"))
            done = wait([&] { return room() && room()->needsMyCopy(); }) && chooseFile(QStringLiteral("Pick my copy"), argument) &&
                   wait([&] { return !room()->needsMyCopy() && room()->player()->ready(); });
        else if (step == QLatin1String("press"))
            done = wait([&] { return shownControl(argument) && shownControl(argument)->isEnabled(); }) && clickWidget(shownControl(argument));
        else if (step == QLatin1String("seek"))
            done = seekTo(argument.toDouble());
        else if (step == QLatin1String("playing"))
            done = wait([&] { return room() && room()->playing() == (argument == QLatin1String("yes")) &&
                                     room()->player()->playing() == room()->playing(); });
        else if (step == QLatin1String("state"))
            done = state(answer);
        else if (step == QLatin1String("shoot"))
            done = shoot(argument);
        else if (step == QLatin1String("leave"))
            done = leave();
        if (!done)
            answer.insert(QStringLiteral("why"), QStringLiteral("the step did not come to pass: ") + words.join(u' '));
        answer.insert(QStringLiteral("ok"), done);
        return answer;
    }

private:
    static bool wait(const std::function<bool()> &done, int ms = 30000) { return QTest::qWaitFor(done, ms); }

    WatchCenter *center() const
    {
        VimboZorliApp *root = _app.root();
        return root ? root->services().watchCenter : nullptr;
    }
    WatchRoom *room() const { return center() ? center()->room() : nullptr; }
    WatchLayer *layer() const { return qobject_cast<WatchLayer *>(shownOfClass("zq::WatchLayer")); }
    bool roomShown() const
    {
        return room() && room()->status() == RoomStatus::live && layer() && layer()->screen() && layer()->screen()->isVisible();
    }

    // From the friend's chat, its Couch button.
    bool host(const QString &friendName)
    {
        QWidget *row = nullptr;
        const bool found = wait([&] {
            row = shownWidget([&](QWidget *w) { return w->inherits("zq::FriendRow") && w->accessibleName().contains(friendName); });
            return row != nullptr;
        });
        if (!found || !clickWidget(row) || !wait([] { return shownOfClass("zq::WatchTogetherButton") != nullptr; }))
            return false;
        return clickWidget(shownOfClass("zq::WatchTogetherButton")) && wait([&] { return roomShown(); });
    }

    // The invitation's card, and its "Join".
    bool join()
    {
        return wait([&] { return layer() && layer()->card() && layer()->card()->isVisible() && shownControl(QStringLiteral("Join")); }) &&
               clickWidget(shownControl(QStringLiteral("Join"))) && wait([&] { return roomShown(); });
    }

    // A choice of the stage card, then the system's file dialog: the path typed into its name
    // field, then its Open button.
    bool chooseFile(const QString &choice, const QString &path)
    {
        QWidget *button = nullptr;
        if (!wait([&] {
                button = shownWidget([&](QWidget *w) {
                    auto *b = qobject_cast<QAbstractButton *>(w);
                    return b && b->accessibleName() == choice;
                });
                return button != nullptr;
            }) ||
            !clickWidget(button))
            return false;
        QFileDialog *dialog = nullptr;
        if (!wait([&] { return (dialog = qobject_cast<QFileDialog *>(shownOfClass("QFileDialog"))) != nullptr; }, 10000))
            return false;
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        if (!name || !buttons)
            return false;
        shoot(QStringLiteral("dialog"));
        // The dialog reads its folder as it opens and then empties the field: type once it has.
        for (int attempt = 0; attempt < 5 && name->text() != path; ++attempt) {
            name->clear();
            QTest::keyClicks(name, path);
            QTest::qWait(300);
        }
        QPushButton *open = buttons->button(QDialogButtonBox::Open);
        if (!wait([&] { return open->isEnabled(); }, 10000))
            return false;
        shoot(QStringLiteral("dialog_filled"));
        // The name field's completions may have popped up over the dialog: they go first, as a
        // person closes them.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        return clickWidget(open) && wait([&] { return shownOfClass("QFileDialog") == nullptr; }, 10000);
    }

    // A click on the time line at that share of its length: the thumb goes there and seeks on release.
    bool seekTo(double share)
    {
        QWidget *line = shownWidget([](QWidget *w) { return w->accessibleName() == QLatin1String("Position"); });
        if (!line || !line->isEnabled())
            return false;
        const double inset = 8;
        clickThere(line->mapToGlobal(QPoint(int(inset + share * (line->width() - 2 * inset)), line->height() / 2)));
        return true;
    }

    // The leave pill, then "Leave the party" in its menu.
    bool leave()
    {
        if (!wait([] { return shownControl(QStringLiteral("Leave")) != nullptr; }) || !clickWidget(shownControl(QStringLiteral("Leave"))))
            return false;
        QMenu *menu = nullptr;
        if (!wait([&] { return (menu = qobject_cast<QMenu *>(shownOfClass("QMenu"))) != nullptr; }, 5000))
            return false;
        QAction *item = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == QLatin1String("Leave the party"))
                item = action;
        if (!item)
            return false;
        clickThere(menu->mapToGlobal(menu->actionGeometry(item).center()));
        return wait([&] { return center() && center()->room() == nullptr; });
    }

    bool state(QJsonObject &answer)
    {
        WatchRoom *r = room();
        if (!r)
            return false;
        answer.insert(QStringLiteral("playing"), r->playing());
        answer.insert(QStringLiteral("position"), double(r->position()));
        answer.insert(QStringLiteral("now"), double(r->clock().now()));
        answer.insert(QStringLiteral("title"), r->media() ? r->media()->title : QString());
        answer.insert(QStringLiteral("duration"), double(r->duration().value_or(0)));
        return true;
    }

    bool shoot(const QString &name)
    {
        QTest::qWait(500); // what moves settles into a frame a person would see
        const QString who = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ZQ_MEMBER"));
        return screenImage().save(outputDir(QStringLiteral("couch")) + QStringLiteral("/pair_") + who + u'_' + name +
                                  QStringLiteral(".png"));
    }

    HostedApp &_app;
    WatcherThread &_tray;
};

// A member's life: its desktop, the sign-in, the app, then steps from standard input until "quit".
int runMember()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    PrivateHome home;
    PrivateDesktop desktop;
    DesktopSetup setup;
    setup.keyring = true;
    setup.compositor = true;
    setup.windowManager = WindowManager::Openbox;
    if (!desktop.start(setup))
        return 1;
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_SCALE_FACTOR", "1");
    int argc = 1;
    char name[] = "member";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VimboZorli"));
    QCoreApplication::setApplicationName(QStringLiteral("vimbozorli"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vimbo Zorli"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The toolkit's own file dialog, as on a desktop without a platform theme.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);

    TestUser user;
    user.email = env.value(QStringLiteral("ZQ_MEMBER_EMAIL"));
    user.password = env.value(QStringLiteral("ZQ_MEMBER_PASSWORD"));
    const QString url = env.value(QStringLiteral("ZQ_BACKEND_URL"));
    if (!signInHere(url, env.value(QStringLiteral("ZQ_BACKEND_KEY")), user, QStringLiteral("00112233445566778899aabbccddeeff")))
        return 2;
    {
        QSettings prefs(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VimboZorli/vimbozorli.conf"), QSettings::IniFormat);
        prefs.setValue(QStringLiteral("zq.introSeen"), true);
    }
    qputenv("ZQ_CALL_TEST_MEDIA", "1");

    int status = 0;
    {
        // The panel's tray host runs before the app looks for it.
        WatcherThread tray;
        HostedApp app;
        Member member(app, tray);
        QByteArray input;
        QList<QByteArray> lines;
        QSocketNotifier incoming(STDIN_FILENO, QSocketNotifier::Read);
        bool closed = false;
        QObject::connect(&incoming, &QSocketNotifier::activated, [&] {
            char buffer[4096];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                closed = true;
                incoming.setEnabled(false);
                return;
            }
            input.append(buffer, got);
            for (qsizetype end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n')) {
                lines.append(input.left(end));
                input.remove(0, end + 1);
            }
        });
        for (;;) {
            [[maybe_unused]] const bool woke = QTest::qWaitFor([&] { return !lines.isEmpty() || closed; }, 24 * 3600 * 1000);
            if (lines.isEmpty())
                break;
            const QStringList words = QString::fromUtf8(lines.takeFirst()).split(u' ', Qt::SkipEmptyParts);
            if (words.value(0) == QLatin1String("quit")) {
                std::fprintf(stdout, "%s{\"ok\":true}\n", kAnswer.constData());
                std::fflush(stdout);
                break;
            }
            const QJsonObject answer = member.run(words);
            std::fprintf(stdout, "%s%s\n", kAnswer.constData(), QJsonDocument(answer).toJson(QJsonDocument::Compact).constData());
            std::fflush(stdout);
        }
    }
    return status;
}

// ---- the two computers, steered -------------------------------------------------------------------

// One instance of the app in its own process, steered one step at a time.
class Computer {
public:
    Computer(const QString &who, const LocalBackend &backend, const TestUser &user)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZQ_MEMBER"), who);
        env.insert(QStringLiteral("ZQ_MEMBER_EMAIL"), user.email);
        env.insert(QStringLiteral("ZQ_MEMBER_PASSWORD"), user.password);
        env.insert(QStringLiteral("ZQ_BACKEND_URL"), backend.baseUrl());
        env.insert(QStringLiteral("ZQ_BACKEND_KEY"), backend.publishableKey());
        _process.setProcessEnvironment(env);
        _process.setProgram(QCoreApplication::applicationFilePath());
        _process.setArguments({QStringLiteral("--member")});
        _process.setStandardErrorFile(QDir::temp().filePath(QStringLiteral("zq-couch-pair-%1-%2.err").arg(who).arg(QCoreApplication::applicationPid())));
        _errors = QDir::temp().filePath(QStringLiteral("zq-couch-pair-%1-%2.err").arg(who).arg(QCoreApplication::applicationPid()));
        _process.start();
        _process.waitForStarted(10000);
    }
    ~Computer()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.closeWriteChannel();
            if (!_process.waitForFinished(20000))
                _process.kill();
        }
        QFile::remove(_errors);
    }

    // One step and its answer; an answer with "ok" false when the member gave none in time.
    QJsonObject step(const QString &line, int ms = 120000)
    {
        _process.write(line.toUtf8() + '\n');
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) {
            while (_process.canReadLine()) {
                const QByteArray got = _process.readLine();
                if (got.startsWith(kAnswer))
                    return QJsonDocument::fromJson(got.mid(kAnswer.size())).object();
            }
            if (_process.state() == QProcess::NotRunning)
                break;
            _process.waitForReadyRead(200);
        }
        return QJsonObject{{"ok", false}, {"why", QStringLiteral("no answer to: ") + line}};
    }
    bool ok(const QString &line) { return step(line).value("ok").toBool(); }

    // Ends the member and tells whether it ended on its own, cleanly.
    bool quit()
    {
        step(QStringLiteral("quit"), 20000);
        _process.closeWriteChannel();
        return _process.waitForFinished(60000) && _process.exitStatus() == QProcess::NormalExit && _process.exitCode() == 0;
    }
    QByteArray errors() const
    {
        QFile file(_errors);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QProcess _process;
    QString _errors;
};

// The position a state answer gives for the moment `at` on the server clock.
double positionAt(const QJsonObject &state, double at)
{
    const double position = state.value("position").toDouble();
    return state.value("playing").toBool() ? position + (at - state.value("now").toDouble()) : position;
}

// How far apart the two players are: each one's position carried to the later answer's moment.
double apart(const QJsonObject &a, const QJsonObject &b)
{
    const double at = std::max(a.value("now").toDouble(), b.value("now").toDouble());
    return std::abs(positionAt(a, at) - positionAt(b, at));
}

// How far apart the two players are once the other has followed a change: asked every half
// second for up to eight seconds until they are within the drift goal (a first play starts the
// decoders, and the sync engine corrects on its next tick). Said on standard output.
double apartOnceFollowed(Computer &a, Computer &b, const char *when)
{
    QElapsedTimer waited;
    waited.start();
    double gap = 0;
    QJsonObject sa, sb;
    do {
        QTest::qWait(500);
        sa = a.step(QStringLiteral("state"));
        sb = b.step(QStringLiteral("state"));
        gap = apart(sa, sb);
    } while (gap > kDriftGoalMs && waited.elapsed() < 8000);
    std::printf("%s: %.0f ms and %.0f ms, %.0f ms apart after %.1f s\n", when, sa.value("position").toDouble(),
                sb.value("position").toDouble(), gap, waited.elapsed() / 1000.0);
    return gap;
}

#define STEP(computer, line) ASSERT_TRUE((computer).ok(line)) << QString(line).toStdString() << "\n" << (computer).errors().right(3000).toStdString()

TEST(CouchPairSession, TwoFriendsOnTwoComputersWatchTheSameFilmInStep)
{
    LocalBackend backend(LocalBackendOptions::withHold(1));
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(ada, bo);
    // Each has the film on their own computer, in a place of their own.
    const QString clip = buildDir() + QStringLiteral("/media/clip_10s.webm");
    ASSERT_TRUE(QFile::exists(clip));
    QTemporaryDir adaFilms, boFilms;
    const QString adaClip = adaFilms.filePath(QStringLiteral("Our.Holiday_Film.webm"));
    const QString boClip = boFilms.filePath(QStringLiteral("holiday-film-copy.webm"));
    ASSERT_TRUE(QFile::copy(clip, adaClip));
    ASSERT_TRUE(QFile::copy(clip, boClip));

    Computer a(QStringLiteral("ada"), backend, ada);
    Computer b(QStringLiteral("bo"), backend, bo);
    STEP(a, QStringLiteral("open"));
    STEP(b, QStringLiteral("open"));

    // Ada starts the Couch from Bo's chat; Bo joins from his invitation.
    STEP(a, QStringLiteral("host Bo"));
    STEP(a, QStringLiteral("shoot 1_the_couch_opens"));
    STEP(b, QStringLiteral("join"));
    STEP(a, QStringLiteral("people 2"));
    STEP(b, QStringLiteral("people 2"));
    STEP(b, QStringLiteral("shoot 1_joined"));

    // Ada chooses the film in the file dialog; Bo picks his own copy in his.
    STEP(a, QStringLiteral("choose ") + adaClip);
    STEP(a, QStringLiteral("shoot 2_film_chosen"));
    STEP(b, QStringLiteral("shoot 2_asked_for_his_copy"));
    STEP(b, QStringLiteral("copy ") + boClip);
    STEP(b, QStringLiteral("shoot 3_his_copy"));
    EXPECT_EQ(a.step(QStringLiteral("state")).value("title").toString(), QStringLiteral("Our Holiday Film"));
    EXPECT_EQ(b.step(QStringLiteral("state")).value("title").toString(), QStringLiteral("Our Holiday Film"));

    // Ada plays: both play, in step.
    STEP(a, QStringLiteral("press Play for everyone"));
    STEP(a, QStringLiteral("playing yes"));
    STEP(b, QStringLiteral("playing yes"));
    EXPECT_LE(apartOnceFollowed(a, b, "playing"), kDriftGoalMs);
    STEP(a, QStringLiteral("shoot 4_playing"));
    STEP(b, QStringLiteral("shoot 4_playing"));

    // Bo pauses: both pause at one place.
    STEP(b, QStringLiteral("press Pause for everyone"));
    STEP(b, QStringLiteral("playing no"));
    STEP(a, QStringLiteral("playing no"));
    EXPECT_LE(apartOnceFollowed(a, b, "paused"), kDriftGoalMs);
    STEP(a, QStringLiteral("shoot 5_paused"));
    STEP(b, QStringLiteral("shoot 5_paused"));

    // Ada seeks to 60 % of the film; Bo follows.
    STEP(a, QStringLiteral("seek 0.6"));
    const double duration = a.step(QStringLiteral("state")).value("duration").toDouble();
    ASSERT_GT(duration, 9000);
    const auto near = [&](Computer &c) {
        return QTest::qWaitFor([&] { return std::abs(c.step(QStringLiteral("state")).value("position").toDouble() - 0.6 * duration) <= kDriftGoalMs; }, 20000);
    };
    EXPECT_TRUE(near(a));
    EXPECT_TRUE(near(b));
    STEP(a, QStringLiteral("shoot 6_sought"));
    STEP(b, QStringLiteral("shoot 6_sought"));

    // Bo plays again from there, then both leave; each app ends cleanly.
    STEP(b, QStringLiteral("press Play for everyone"));
    STEP(a, QStringLiteral("playing yes"));
    EXPECT_LE(apartOnceFollowed(a, b, "playing again"), kDriftGoalMs);
    EXPECT_GE(a.step(QStringLiteral("state")).value("position").toDouble(), 0.6 * duration - kDriftGoalMs);
    STEP(b, QStringLiteral("leave"));
    STEP(b, QStringLiteral("shoot 7_left"));
    STEP(a, QStringLiteral("leave"));
    STEP(a, QStringLiteral("shoot 7_left"));
    EXPECT_TRUE(a.quit());
    EXPECT_TRUE(b.quit());
    for (const QByteArray &errors : {a.errors(), b.errors()})
        EXPECT_FALSE(errors.contains("GStreamer-CRITICAL")) << errors.toStdString();
}

} // namespace
} // namespace zq

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--member") == 0)
        return zq::runMember();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
