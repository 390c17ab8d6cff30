#include "app/app_main.h"
#include "platform/app_host.h"
#include "platform/method_channel.h"
#include "platform/platform_services.h"
#include "platform/ui/app_window.h"
#include "zq_testing/run_task.h"
#include "zq_testing/test_paths.h"

#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace zq;

namespace {
// Stands in for the host's window: it takes App's content the same way.
class HostWindow : public QWidget, public AppWindow {
    Q_OBJECT
public:
    void setContent(QWidget *content) override
    {
        this->content = content;
        if (!content)
            return;
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
    }
    void showWindow() override { show(); }
    void hideWindow() override { hide(); }
    void bringToFront() override
    {
        showNormal();
        raise();
    }
    QPointer<QWidget> content;
};
} // namespace

TEST(AppMain, StartsInTheHostsWindowWithTheRootView)
{
    // The host's own stores: the settings file goes to a folder of the test's own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();

    HostWindow window;
    window.resize(800, 560);
    MessengerPair messengers;
    PlatformRegistry services;
    AppHost host;
    host.window = &window;
    host.messenger = &messengers.app();
    host.services = &services;
    host.logFile = home.filePath(QStringLiteral("vimbo.log"));
    host.instancePort = port;
    appMain(host);

    ASSERT_TRUE(zq::testing::pumpUntil([&] { return window.content != nullptr; }));
    EXPECT_TRUE(window.isVisible());
    const QImage shot = window.content->grab().toImage();
    shot.save(zq::testing::outputDir("app") + "/root_view.png");
    // The root view paints its own background, so the middle of the window is not transparent.
    EXPECT_EQ(qAlpha(shot.pixel(shot.width() / 2, 40)), 255);

    // This copy now holds the port: a later one is greeted.
    QTcpSocket later;
    later.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return later.bytesAvailable() > 0; }));
    EXPECT_TRUE(later.readAll().startsWith("vimbozorli-instance"));

    // Ended while the host's window, services and channels still exist, as the host program does:
    // nothing of it runs on into later tests.
    appShutdown();
    EXPECT_TRUE(window.content.isNull());
}

#include "app_main_test.moc"
