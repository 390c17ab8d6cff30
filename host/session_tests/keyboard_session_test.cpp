// A keyboard user from signing up to quitting, on the test's own desktop: only Tab, Shift+Tab,
// arrows, Return, Space and Escape (and the words they type), sent as XTest keys. The program
// reports where the focus went; at each step a screenshot shows the ring around it. While a card
// covers the app, Tab never leaves the card.

#include "host/session_tests/private_desktop.h"
#include "host/session_tests/running_program.h"
#include "host/session_tests/x11_keys.h"
#include "host/session_tests/x11_probe.h"
#include "zq_core/clock.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/relay_proxy.h"
#include "zq_testing/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace zq {
namespace {

using namespace zq::testing;

// The focus ring's colour (the theme's ink).
const QColor kRing(0x46, 0x3C, 0x48);

struct Focus {
    QRect box;
    QString name;
};

// The program and the keys, with where the focus is as the program last reported it.
class Walk {
public:
    Walk(RunningProgram &program) : _program(program), _pictures(outputDir(QStringLiteral("keyboard"))) {}

    Focus focus()
    {
        static const QRegularExpression line(QStringLiteral("^focus (-?\\d+) (-?\\d+) (\\d+) (\\d+) ?(.*)$"));
        const QStringList &lines = _program.output();
        for (auto it = lines.crbegin(); it != lines.crend(); ++it)
            if (const QRegularExpressionMatch m = line.match(*it); m.hasMatch())
                return {QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()),
                        m.captured(5)};
        return {};
    }
    // One key; back once the program has had it (it echoes each key let go), however busy the
    // machine is.
    void key(quint32 sym, const QList<quint32> &modifiers = {})
    {
        const int before = keysHad();
        typeKey(sym, modifiers);
        const int expected = before + 1 + int(modifiers.size());
        if (!QTest::qWaitFor([&] { return keysHad() >= expected; }, 5000))
            std::fprintf(stderr, "the program did not have key %x (%s)\n", sym, qPrintable(lastLines()));
    }
    // Words typed; back once the program has had every key (Shift comes with some, so the count is
    // a floor, and the echoes then come to a rest).
    void type(const QString &text)
    {
        const int before = keysHad();
        typeText(text);
        if (!QTest::qWaitFor([&] { return keysHad() >= before + int(text.size()); }, 10000))
            std::fprintf(stderr, "the program did not have \"%s\" (%s)\n", qPrintable(text), qPrintable(lastLines()));
        for (int had = -1; had != keysHad();) {
            had = keysHad();
            QTest::qWait(100);
        }
    }
    int keysHad()
    {
        const QStringList &lines = _program.output();
        return int(std::count_if(lines.cbegin(), lines.cend(), [](const QString &line) { return line.startsWith(QLatin1String("key ")); }));
    }
    // The program's last few reports, for a failure's message.
    QString lastLines()
    {
        return _program.output().mid(std::max<qsizetype>(0, _program.output().size() - 6)).join(QStringLiteral(" | "));
    }
    // Tab (or Shift+Tab) until the control named `name` has the focus; the names passed on the
    // way are kept in `passed`.
    bool tabTo(const QString &name, int most = 60, bool back = false)
    {
        passed.clear();
        for (int i = 0; i < most; ++i) {
            if (focus().name == name)
                return true;
            key(keysym::tab, back ? QList<quint32>{keysym::shift} : QList<quint32>{});
            passed.append(focus().name);
        }
        return focus().name == name;
    }
    // The screen, saved as the step's picture; true when a ring in the focus colour shows around
    // the focused control (most of the band 2 to 4 device pixels outside it).
    bool shoot(const QString &step)
    {
        QTest::qWait(400); // the frame after the last key is on screen
        const QImage screen = screenshot(QRect(0, 0, 1440, 900));
        screen.save(QDir(_pictures).filePath(QStringLiteral("%1_%2.png").arg(++_shots, 2, 10, QLatin1Char('0')).arg(step)));
        const QRect box = focus().box;
        if (box.isEmpty())
            return false;
        int ring = 0;
        int band = 0;
        const auto count = [&](int x, int y) {
            if (!screen.rect().contains(x, y))
                return;
            ++band;
            const QColor c = screen.pixelColor(x, y);
            if (std::abs(c.red() - kRing.red()) < 40 && std::abs(c.green() - kRing.green()) < 40 &&
                std::abs(c.blue() - kRing.blue()) < 40)
                ++ring;
        };
        // The straight middle thirds of each side: the corners are round.
        const int out = 3;
        for (int x = box.left() + box.width() / 3; x < box.right() - box.width() / 3; ++x) {
            count(x, box.top() - out);
            count(x, box.bottom() + out);
        }
        for (int y = box.top() + box.height() / 3; y < box.bottom() - box.height() / 3; ++y) {
            count(box.left() - out, y);
            count(box.right() + out, y);
        }
        if (band == 0 || ring * 2 < band)
            std::fprintf(stderr, "%s: %d of %d ring pixels around %d,%d %dx%d (%s)\n", qPrintable(step), ring, band, box.x(),
                         box.y(), box.width(), box.height(), qPrintable(focus().name));
        return band > 0 && ring * 2 >= band;
    }

    QStringList passed;

private:
    RunningProgram &_program;
    QString _pictures;
    int _shots = 0;
};

bool waitFor(const std::function<bool()> &done, int ms = 30000)
{
    return QTest::qWaitFor(done, ms);
}

bool wasAsked(const RelayProxy &proxy, const char *path)
{
    return std::any_of(proxy.requests().cbegin(), proxy.requests().cend(),
                       [path](const RelayProxy::Request &r) { return r.path.startsWith(QLatin1String(path)); });
}

// Tab 30 times; true when every stop was one of the card's own.
bool tabsStayIn(Walk &walk, const QStringList &card)
{
    bool inside = true;
    for (int i = 0; i < 30; ++i) {
        walk.key(keysym::tab);
        if (!card.contains(walk.focus().name)) {
            ADD_FAILURE() << "Tab left the card for \"" << walk.focus().name.toStdString() << "\"";
            inside = false;
        }
    }
    return inside;
}

TEST(KeyboardSession, FromSigningUpToQuittingWithTheKeyboardAlone)
{
    LocalBackend backend;
    SystemClock clock;
    RelayProxy proxy(backend, clock);
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    const QString email = QStringLiteral("keys@example.com");
    const QString password = QStringLiteral("Keyboard-only-42");

    ProgramOptions options;
    options.arguments = {QStringLiteral("--report-focus")};
    RunningProgram program(proxy.baseUrl(), options);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitFor([] { return programWindow() != XCB_NONE; }));
    Walk walk(program);
    QTest::qWait(1500); // the first paint

    // Sign up.
    ASSERT_TRUE(walk.tabTo(QStringLiteral("New here? Create an account")));
    EXPECT_TRUE(walk.shoot(QStringLiteral("sign_in")));
    walk.key(keysym::ret);
    ASSERT_TRUE(walk.tabTo(QStringLiteral("Email")));
    walk.type(email);
    ASSERT_TRUE(walk.tabTo(QStringLiteral("Password")));
    walk.type(password);
    ASSERT_TRUE(walk.tabTo(QStringLiteral("Create account")));
    EXPECT_TRUE(walk.shoot(QStringLiteral("create_account")));
    walk.key(keysym::ret);
    QString code;
    ASSERT_TRUE(waitFor([&] { return !(code = backend.latestCode(email)).isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return walk.tabTo(QStringLiteral("6-digit code"), 10); }));
    walk.type(code);
    EXPECT_TRUE(walk.shoot(QStringLiteral("code")));
    walk.key(keysym::ret);

    // The recovery key card holds the keyboard until it is done.
    const bool gateUp = waitFor([&] { return walk.tabTo(QStringLiteral("I saved my recovery key"), 10); });
    if (!gateUp)
        walk.shoot(QStringLiteral("no_gate"));
    ASSERT_TRUE(gateUp) << walk.passed.join(u'|').toStdString() << "\n" << walk.lastLines().toStdString();
    EXPECT_TRUE(walk.shoot(QStringLiteral("recovery_key")));
    const QStringList gate = [&] {
        walk.tabTo(QStringLiteral("\x01"), 12); // once round, to learn the card's stops
        return walk.passed;
    }();
    EXPECT_TRUE(tabsStayIn(walk, gate));
    for (const QString &behind : {QStringLiteral("Later"), QStringLiteral("Save"), QStringLiteral("Your name"),
                                  QStringLiteral("Settings"), QStringLiteral("Chats")})
        EXPECT_FALSE(gate.contains(behind)) << behind.toStdString();
    ASSERT_TRUE(walk.tabTo(QStringLiteral("I saved my recovery key")));
    walk.key(keysym::space);
    ASSERT_TRUE(walk.tabTo(QStringLiteral("Done")));
    EXPECT_TRUE(walk.shoot(QStringLiteral("recovery_key_saved")));
    // "Done" waits a moment before it can be pressed: Return until the card goes.
    ASSERT_TRUE(waitFor([&] {
        if (walk.focus().name == QStringLiteral("Done"))
            walk.key(keysym::ret);
        QTest::qWait(300);
        return walk.focus().name == QStringLiteral("Your name");
    }, 15000));

    // The name friends see.
    walk.type(QStringLiteral("Kay"));
    EXPECT_TRUE(walk.shoot(QStringLiteral("name")));
    walk.key(keysym::ret);

    // The intro tour, a card too.
    ASSERT_TRUE(waitFor([&] { return walk.focus().name != QStringLiteral("Your name"); }, 10000));
    const QStringList tour = [&] {
        walk.tabTo(QStringLiteral("\x01"), 8);
        return walk.passed;
    }();
    EXPECT_TRUE(walk.shoot(QStringLiteral("intro")));
    EXPECT_TRUE(tabsStayIn(walk, tour));
    ASSERT_TRUE(walk.tabTo(QStringLiteral("Skip intro"), 8));
    walk.key(keysym::ret);

    // Bo asks to be friends; the request is answered from the keyboard.
    const TestUser me = backend.signIn(TestUser{QString(), email, password, {}, {}, 0, {}});
    ASSERT_EQ(backend.relay(bo, "POST", QStringLiteral("v2/friends"), {{QStringLiteral("email"), email}, {QStringLiteral("partner"), false}})
                  .status,
              200);
    ASSERT_TRUE(waitFor([&] { return walk.tabTo(QStringLiteral("Accept"), 40); }, 60000));
    EXPECT_TRUE(walk.shoot(QStringLiteral("request")));
    walk.key(keysym::ret);

    // Bo's chat: his row opens it.
    ASSERT_TRUE(waitFor([&] { return walk.tabTo(QStringLiteral("Bo"), 40); }, 30000));
    EXPECT_TRUE(walk.shoot(QStringLiteral("friend_row")));
    walk.key(keysym::ret);
    ASSERT_TRUE(walk.tabTo(QStringLiteral("Your words")));
    walk.type(QStringLiteral("hello from the keys"));
    EXPECT_TRUE(walk.shoot(QStringLiteral("words")));
    // The bar below the words, then the tiles: no detour through the sidebar.
    QStringList next;
    for (int i = 0; i < 5; ++i) {
        walk.key(keysym::tab);
        next.append(walk.focus().name);
    }
    EXPECT_EQ(next.mid(0, 4), (QStringList{QStringLiteral("Greetings"), QStringLiteral("Sparks"), QStringLiteral("Send later"),
                                           QStringLiteral("Preview")}));
    const QString tile = next.value(4);
    EXPECT_TRUE(walk.shoot(QStringLiteral("tile")));
    const auto moments = [&] {
        return std::count_if(proxy.requests().cbegin(), proxy.requests().cend(),
                             [](const RelayProxy::Request &r) { return r.is("POST", "v2/moments"); });
    };
    const auto before = moments();
    walk.key(keysym::ret);
    EXPECT_TRUE(waitFor([&] { return moments() > before; }, 15000));
    // The focus stays on the tile that sent.
    EXPECT_TRUE(waitFor([&] { return walk.focus().name == tile; }, 10000)) << walk.focus().name.toStdString();
    EXPECT_TRUE(walk.shoot(QStringLiteral("sent")));

    // Settings: a switch flipped.
    ASSERT_TRUE(walk.tabTo(QStringLiteral("Settings"), 80));
    // Every stop on the way round is a control with a name: no scroll area or page takes a stop.
    EXPECT_FALSE(walk.passed.contains(QString())) << walk.passed.join(u'|').toStdString();
    walk.key(keysym::ret);
    ASSERT_TRUE(walk.tabTo(QStringLiteral("Desktop"), 40));
    walk.key(keysym::ret);
    ASSERT_TRUE(walk.tabTo(QStringLiteral("Sneak off the edge when idle"), 60));
    EXPECT_TRUE(walk.shoot(QStringLiteral("switch")));
    const QRect switchBox = walk.focus().box;
    const QImage off = screenshot(switchBox);
    walk.key(keysym::space);
    QTest::qWait(400);
    EXPECT_NE(screenshot(switchBox), off);
    EXPECT_TRUE(walk.shoot(QStringLiteral("switch_flipped")));
    Q_UNUSED(me);

    // Ctrl+Q quits, offline first.
    typeKey(keysym::q, {keysym::control});
    EXPECT_TRUE(program.endsWithin(10000));
    EXPECT_TRUE(program.exitedCleanly());
    EXPECT_TRUE(wasAsked(proxy, "v2/offline"));
}

} // namespace
} // namespace zq

int main(int argc, char **argv)
{
    // A desktop with a window manager, a compositor and a tray panel: the program moves to the
    // desktop form right after signing up, and its cards show there one at a time.
    zq::testing::DesktopSetup setup;
    setup.keyring = true;
    setup.compositor = true;
    setup.windowManager = zq::testing::WindowManager::Openbox;
    setup.tray = zq::testing::TrayPanel::Dark;
    return zq::testing::runSessionTests(argc, argv, "vimbozorli-keyboard-tests", setup);
}
