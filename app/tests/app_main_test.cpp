#include "app/app_main.h"
#include "platform/app_host.h"
#include "platform/method_channel.h"
#include "platform/platform_services.h"
#include "platform/ui/app_window.h"
#include "zq_testing/run_task.h"
#include "zq_testing/test_paths.h"

#include <QImage>
#include <QSignalSpy>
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
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
        this->content = content;
    }
    void showWindow() override { show(); }
    void bringToFront() override
    {
        showNormal();
        raise();
    }
    QWidget *content = nullptr;
};
} // namespace

TEST(AppMain, ShowsTheRootViewAndComesBackOnReopen)
{
    HostWindow window;
    window.resize(800, 560);
    MessengerPair messengers;
    PlatformRegistry services;
    appMain(AppHost{&window, &messengers.app(), &services, /*logFile=*/{}});

    ASSERT_NE(window.content, nullptr);
    EXPECT_TRUE(window.isVisible());

    const QImage shot = window.content->grab().toImage();
    shot.save(zq::testing::outputDir("app") + "/root_view.png");
    // The root view paints its own background, so the middle of the window is not transparent.
    EXPECT_EQ(qAlpha(shot.pixel(shot.width() / 2, 40)), 255);

    window.hide();
    MethodChannel app(messengers.host(), QString::fromLatin1(channels::app));
    const MethodResult answer = zq::testing::runTask(app.call("reopen"));
    EXPECT_EQ(answer, MethodResult::none());
    EXPECT_TRUE(window.isVisible());
}

#include "app_main_test.moc"
