#pragma once

#include "host/pointer_throttle.h"
#include "host/pointer_watcher.h"
#include "platform/ui/app_window.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;

namespace zq {

class MethodChannel;

// The program's single window. It is transparent, so App can paint an ordinary window or a
// desktop overlay into it; App decides what closing means.
class MainWindow : public QWidget, public AppWindow {
    Q_OBJECT
public:
    MainWindow(const Clock &clock, Timers &timers, PointerWatcherFactory watcherFactory, QWidget *parent = nullptr);
    ~MainWindow() override;

    // App's root view fills the window.
    void setContent(QWidget *content) override;
    void showWindow() override;
    void hideWindow() override;
    void bringToFront() override;
    QWidget *content() const { return _content; }
    void setFrameless(bool frameless);

    // Screen captures cannot be refused on X11; the wish is kept for when a compositor can honour it.
    void setCaptureExcluded(bool excluded) { _captureExcluded = excluded; }
    bool captureExcluded() const { return _captureExcluded; }

    // Starts (replacing any earlier watcher) or stops watching the pointer anywhere on the desktop.
    void watchPointer(bool on);
    bool watchingPointer() const { return _watcher != nullptr; }

    void setPointerChannel(MethodChannel *channel) { _pointerChannel = channel; }
    void setPowerChannel(MethodChannel *channel) { _powerChannel = channel; }
    MethodChannel *powerChannel() const { return _powerChannel; }

    // Ctrl+Q, anywhere in the program: whoever owns the program connects what ending it means.
    QAction *quitAction() const { return _quit; }

signals:
    // The window was asked to come to the front (a second launch, the tray).
    void broughtToFront();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    PointerWatcherFactory _watcherFactory;
    PointerThrottle _throttle;
    std::unique_ptr<PointerWatcher> _watcher;
    MethodChannel *_pointerChannel = nullptr;
    MethodChannel *_powerChannel = nullptr;
    QPointer<QWidget> _content;
    QAction *_quit = nullptr;
    bool _captureExcluded = false;
};

} // namespace zq
