// The app's theme for a test's window, from a file of its own: some picture tests also include
// the scene kit, whose text style shares a name with the theme's.

#include "app/ui/theme.h"

#include <QWidget>

namespace zq::testing {

void themeWindow(QWidget *window)
{
    theme().apply(window);
}

} // namespace zq::testing
