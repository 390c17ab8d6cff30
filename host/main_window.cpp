/*
 * The top-level window: it hosts one content widget stretched over its whole area, reports pointer
 * movement, and turns a close into a request. Movement runs from the watcher through the throttle
 * to the pointer channel, which is borrowed and may be null.
 */
#include "host/main_window.h"

#include "platform/method_channel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>

namespace zq {

MainWindow::MainWindow(const Clock &clock, Timers &timers, PointerWatcherFactory watcherFactory, QWidget *parent)
    : QWidget(parent),
      _watcherFactory(std::move(watcherFactory)),
      _throttle(clock, timers, [this] {
          if (_pointerChannel)
              _pointerChannel->invokeMethod(QStringLiteral("moved"));
      })
{
    setWindowTitle(QStringLiteral("Vimbo Zorli"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setMinimumSize(360, 480);
    resize(1040, 720);

    _quit = new QAction(tr("Quit Vimbo Zorli"), this);
    _quit->setShortcut(QKeySequence::Quit);
    _quit->setShortcutContext(Qt::ApplicationShortcut);
    addAction(_quit);
}

MainWindow::~MainWindow()
{
    // Movements after the window is gone are dropped.
    _pointerChannel = nullptr;
    _watcher.reset();
    _throttle.reset();
}

void MainWindow::setContent(QWidget *content)
{
    // Setting the same widget again must not delete it. Null drops the old content and leaves the
    // window empty.
    if (_content && _content != content)
        _content->deleteLater();
    _content = content;
    if (!content)
        return;
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
}

void MainWindow::showWindow() { show(); }

void MainWindow::hideWindow() { hide(); }

void MainWindow::bringToFront()
{
    // Also restores a minimised window, which raise() alone would not.
    showNormal();
    raise();
    activateWindow();
    emit broughtToFront();
}

void MainWindow::setFrameless(bool frameless)
{
    // Read before the flag changes, because afterwards the window is hidden either way.
    const bool visible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, frameless);
    if (visible)
        show(); // changing flags hides the window
}

void MainWindow::watchPointer(bool on)
{
    // The old watcher ends before the throttle is reset, so turning watching on twice leaves one
    // watcher.
    _watcher.reset();
    _throttle.reset();
    if (on && _watcherFactory)
        _watcher = _watcherFactory([this] { _throttle.ping(); });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Refusing the event keeps the window open.
    event->ignore();
    requestClose();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the content, so it is resized by hand.
    if (_content)
        _content->setGeometry(rect());
}

} // namespace zq
