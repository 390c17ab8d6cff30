#pragma once

class QWidget;

namespace zq {

// The area a page lays out for as its screen: the app's pages, which are the whole window in
// normal mode and the panel below its title bar in floating mode, not the overlay around them.
namespace ScreenFrame {

// Marks the widget that carries the app's pages.
void mark(QWidget *pages);
// The nearest marked ancestor of the widget (or the widget itself), else its window.
QWidget *of(QWidget *widget);

} // namespace ScreenFrame

} // namespace zq
