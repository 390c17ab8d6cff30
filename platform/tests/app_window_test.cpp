#include "platform/ui/app_window.h"

#include <gtest/gtest.h>

using namespace zq;

namespace {

// A window as the host writes one, without the window.
class FakeWindow final : public AppWindow {
public:
    void setContent(QWidget *) override {}
    void showWindow() override {}
    void hideWindow() override {}
    void bringToFront() override {}
    // What the host does when the user clicks the close button.
    void userClicksClose() const { requestClose(); }
};

} // namespace

TEST(AppWindow, ACloseRequestGoesToTheHandlerOfTheMoment)
{
    FakeWindow window;
    window.userClicksClose(); // nobody listens yet: nothing happens

    int first = 0, second = 0;
    window.setCloseRequestHandler([&first] { ++first; });
    window.userClicksClose();
    window.userClicksClose();
    window.setCloseRequestHandler([&second] { ++second; });
    window.userClicksClose();
    window.setCloseRequestHandler({});
    window.userClicksClose();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
}
