// The program as a user starts it: one copy per user, and a start-up that fails leaves no window
// behind. Each run gets fresh folders and no session bus.

#include "zq_testing/free_port.h"
#include "zq_testing/run_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using zq::testing::pumpUntil;

using zq::testing::freePort;

// A fresh home for one run of the program, offscreen and without a session bus.
struct Home {
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }
    QTemporaryDir dir;
};

void start(QProcess &program, const QProcessEnvironment &env, const QStringList &arguments)
{
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ZQ_HOST_PROGRAM), arguments);
    ASSERT_TRUE(program.waitForStarted(10000));
}

// Whether a copy of the program holds the port and greets as one.
bool greets(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState || socket.state() == QAbstractSocket::UnconnectedState; }, 2000)
        || socket.state() != QAbstractSocket::ConnectedState)
        return false;
    return pumpUntil([&] { return socket.bytesAvailable() > 0; }, 2000) && socket.readAll().startsWith("vimbozorli-instance");
}

TEST(Program, ASecondCopyHandsOverAndEndsAndTheFirstComesToTheFront)
{
    Home home;
    const quint16 port = freePort();
    const QStringList arguments{QStringLiteral("--instance-port"), QString::number(port), QStringLiteral("--report-front")};
    QProcess first;
    start(first, home.environment(), arguments);
    ASSERT_TRUE(pumpUntil([&] { return greets(port); }, 30000)) << first.readAllStandardError().toStdString();
    QByteArray firstOut = first.readAllStandardOutput();
    EXPECT_FALSE(firstOut.contains("front"));

    QProcess second;
    start(second, home.environment(), arguments);
    ASSERT_TRUE(pumpUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_TRUE(pumpUntil([&] {
        firstOut += first.readAllStandardOutput();
        return firstOut.contains("front");
    }, 10000));
    EXPECT_EQ(first.state(), QProcess::Running);

    // A termination signal ends it through its exit hook, cleanly.
    first.terminate();
    ASSERT_TRUE(pumpUntil([&] { return first.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
}

TEST(Program, ADataFileThatCannotBeReadEndsTheProgramWithItsStepAndNoWindow)
{
    Home home;
    QDir(home.dir.path()).mkpath(QStringLiteral("assets/shared"));
    QFile catalogue(home.dir.filePath(QStringLiteral("assets/shared/catalogue.json")));
    ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("{ not json");
    catalogue.close();
    QProcessEnvironment env = home.environment();
    env.insert(QStringLiteral("ZQ_ASSETS_DIR"), home.dir.filePath(QStringLiteral("assets")));

    QProcess program;
    // A window that came up would paint and report it.
    start(program, env, {QStringLiteral("--instance-port"), QString::number(freePort()), QStringLiteral("--report-first-paint")});
    ASSERT_TRUE(pumpUntil([&] { return program.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardError().contains("Start-up failed at step \"catalogue\""));
    EXPECT_FALSE(program.readAllStandardOutput().contains("first-paint"));
}

} // namespace
