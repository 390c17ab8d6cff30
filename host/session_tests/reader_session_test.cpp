// The program as a screen reader has it: AT-SPI on the test's own session bus, read with pyatspi
// the way a reader reads it. Through the first cards to a friend's chat and to the settings of the
// desktop, what each control says it is, what it is called and which state it is in.

#include "host/session_tests/private_desktop.h"
#include "host/session_tests/running_program.h"
#include "host/session_tests/sign_in_here.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/test_paths.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace zq {
namespace {

using namespace zq::testing;

const QString kInstall = QStringLiteral("00112233445566778899aabbccddeeff");

struct Told {
    QString label;
    QString role;
    QString name;
    QString description;
    QStringList states;
    std::optional<double> value;

    bool is(const char *state) const { return states.contains(QLatin1String(state)); }
};

// Runs the probe with `steps`; gives what it dumped, and what it could not find in `missing`.
QList<Told> probe(const QStringList &steps, QStringList &missing)
{
    QProcess reader;
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's own Python: pyatspi is a Debian package.
    reader.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{sourceDir() + QStringLiteral("/host/session_tests/reader_probe.py"), QStringLiteral("vimbozorli")} + steps);
    // The program answers the reader on its own loop; this process only waits.
    EXPECT_TRUE(reader.waitForFinished(180000));
    EXPECT_EQ(reader.exitCode(), 0);
    QList<Told> told;
    for (const QByteArray &line : reader.readAllStandardOutput().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.contains(QStringLiteral("missing"))) {
            missing.append(entry.value(QStringLiteral("missing")).toString());
            continue;
        }
        if (entry.isEmpty())
            continue;
        Told one{entry.value(QStringLiteral("label")).toString(), entry.value(QStringLiteral("role")).toString(),
                 entry.value(QStringLiteral("name")).toString(), entry.value(QStringLiteral("description")).toString(),
                 {}, std::nullopt};
        for (const QJsonValue &state : entry.value(QStringLiteral("states")).toArray())
            one.states.append(state.toString());
        if (entry.contains(QStringLiteral("value")))
            one.value = entry.value(QStringLiteral("value")).toDouble();
        told.append(one);
    }
    return told;
}

const Told *find(const QList<Told> &told, const QString &label, const QString &name, bool showingOnly = true)
{
    for (const Told &one : told)
        if (one.label == label && one.name == name && (!showingOnly || one.is("showing")))
            return &one;
    return nullptr;
}

// Through the first cards as they come, one at a time: the encryption gate (its copy button has the
// focus, the tick lets "Done" work), the name prompt (its field has the focus), the intro; then a
// friend's chat and the desktop settings.
TEST(ReaderSession, NamesRolesAndStatesAsAReaderHearsThem)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(ada, bo);
    ASSERT_TRUE(signInHere(backend, backend.baseUrl(), ada, kInstall));
    WatcherThread watcher;
    ProgramOptions options;
    options.environment = {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")};
    RunningProgram program(backend.baseUrl(), options);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !watcher.items().isEmpty() &&
                   trayMenuLabels(watcher.items().first()).contains(QStringLiteral("Open Vimbo Zorli"));
        },
        30000));
    ASSERT_TRUE(chooseTrayMenuItem(watcher.items().first(), QStringLiteral("Open Vimbo Zorli")));

    QStringList missing;
    const QList<Told> told = probe({QStringLiteral("focused:Copy"), QStringLiteral("dump:gate"),
                                    QStringLiteral("press:I saved my recovery key"), QStringLiteral("await:Done"),
                                    QStringLiteral("dump:ticked"), QStringLiteral("press:Done"),
                                    QStringLiteral("focused:Your name"), QStringLiteral("dump:name"), QStringLiteral("press:Save"),
                                    QStringLiteral("await:Skip intro"), QStringLiteral("dump:intro"), QStringLiteral("press:Skip intro"),
                                    QStringLiteral("await:Bo"), QStringLiteral("press:Bo"), QStringLiteral("await:Greetings"),
                                    QStringLiteral("dump:chat"), QStringLiteral("press:Settings"), QStringLiteral("await:Desktop"),
                                    QStringLiteral("press:Desktop"), QStringLiteral("await:Always visible"), QStringLiteral("dump:desktop")},
                                   missing);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'|').toStdString();
    ASSERT_FALSE(told.isEmpty());

    // Whatever has the focus says what it is; no description carries markup.
    for (const Told &one : told) {
        if (one.is("focused")) {
            EXPECT_FALSE(one.name.isEmpty() || one.role == QStringLiteral("filler"))
                << one.label.toStdString() << ": a focused " << one.role.toStdString() << " with no name";
        }
        EXPECT_FALSE(one.description.contains(QStringLiteral("<br>"))) << one.description.toStdString();
    }

    // The gate: the copy button has the focus, the tick is a check box, "Done" works once ticked.
    const Told *copy = find(told, QStringLiteral("gate"), QStringLiteral("Copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->role, QStringLiteral("push button"));
    EXPECT_TRUE(copy->is("focused"));
    const Told *tick = find(told, QStringLiteral("gate"), QStringLiteral("I saved my recovery key"));
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->role, QStringLiteral("check box"));
    EXPECT_FALSE(tick->is("checked"));
    const Told *done = find(told, QStringLiteral("gate"), QStringLiteral("Done"));
    ASSERT_NE(done, nullptr);
    EXPECT_FALSE(done->is("sensitive"));
    const Told *ticked = find(told, QStringLiteral("ticked"), QStringLiteral("I saved my recovery key"));
    ASSERT_NE(ticked, nullptr);
    EXPECT_TRUE(ticked->is("checked"));
    // Nothing behind the gate is told while it shows: the name prompt comes after it.
    EXPECT_EQ(find(told, QStringLiteral("gate"), QStringLiteral("Your name")), nullptr);

    // The name prompt's field says its label, and has the focus.
    const auto name = std::find_if(told.cbegin(), told.cend(), [](const Told &one) {
        return one.label == QStringLiteral("name") && one.role == QStringLiteral("text") && one.is("showing");
    });
    ASSERT_NE(name, told.cend());
    EXPECT_EQ(name->name, QStringLiteral("Your name"));
    EXPECT_TRUE(name->is("focusable"));
    EXPECT_TRUE(name->is("focused"));

    // The intro's way out is a named button.
    const Told *skip = find(told, QStringLiteral("intro"), QStringLiteral("Skip intro"));
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->role, QStringLiteral("push button"));

    // A friend's row is a button named by the friend; the pickers are a pair of tabs.
    const Told *row = find(told, QStringLiteral("chat"), QStringLiteral("Bo"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role, QStringLiteral("push button"));
    const Told *greetings = find(told, QStringLiteral("chat"), QStringLiteral("Greetings"));
    const Told *sparks = find(told, QStringLiteral("chat"), QStringLiteral("Sparks"));
    ASSERT_TRUE(greetings && sparks);
    EXPECT_EQ(greetings->role, QStringLiteral("page tab"));
    EXPECT_EQ(sparks->role, QStringLiteral("page tab"));
    EXPECT_TRUE(greetings->is("selected"));
    EXPECT_FALSE(sparks->is("selected"));
    const bool minimise = std::any_of(told.cbegin(), told.cend(), [](const Told &one) {
        return one.name.startsWith(QStringLiteral("Minimise (Ctrl+M)"));
    });
    EXPECT_TRUE(minimise);

    // The desktop settings: the three choices are radio buttons, one checked; the size in per
    // cent; the pop-up time named by its label.
    int checked = 0;
    for (const char *choice : {"Always visible", "Only when someone greets me", "Hidden"}) {
        const Told *one = find(told, QStringLiteral("desktop"), QString::fromUtf8(choice));
        ASSERT_NE(one, nullptr) << choice;
        EXPECT_EQ(one->role, QStringLiteral("radio button")) << choice;
        checked += one->is("checked") ? 1 : 0;
    }
    EXPECT_EQ(checked, 1);
    const Told *size = find(told, QStringLiteral("desktop"), QStringLiteral("Avatar size"), false);
    const auto slider = std::find_if(told.cbegin(), told.cend(), [](const Told &one) {
        return one.label == QStringLiteral("desktop") && one.role == QStringLiteral("slider");
    });
    ASSERT_NE(slider, told.cend());
    EXPECT_EQ(slider->name, QStringLiteral("Avatar size"));
    EXPECT_EQ(slider->value.value_or(-1), 100.0);
    EXPECT_EQ(slider->description, QStringLiteral("100 %"));
    EXPECT_NE(size, nullptr);
    const Told *popUp = find(told, QStringLiteral("desktop"), QStringLiteral("Pop-up time"), false);
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(popUp->role, QStringLiteral("combo box"));
}

} // namespace
} // namespace zq

int main(int argc, char **argv)
{
    zq::testing::DesktopSetup setup;
    setup.keyring = true;
    return zq::testing::runSessionTests(argc, argv, "vimbozorli-reader-tests", setup);
}
