#pragma once

#include "zq_core/lifetime_guard.h"
#include "zq_core/timers.h"

#include <QCoroTask>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace zq {

class BrowserBridge;
class Button;

// The guided set-up of the browser extension: the store button, the browser choice and five steps
// that end in step 5 turning green by itself once the extension connects to the bridge. It keeps
// only what the user did here (an export running, where it went, the browser chosen); the
// connection it reads from the bridge live.
class ExtensionSetup : public QWidget {
    Q_OBJECT
public:
    // What the view does to the world, so a test can stand in for it.
    struct Actions {
        // Exports the extension and gives its folder; raises a ZqFailure on failure.
        std::function<QCoro::Task<QString>()> save;
        // Hands an address (the store page, the saved folder) to the system; true when it went.
        std::function<bool(const QUrl &)> open;
        // Puts a text on the clipboard.
        std::function<void(const QString &)> copy;

        // The export into Downloads, the system's default handlers and clipboard.
        static Actions system();
    };

    // The store page of the app's extension (a build setting).
    static QUrl storeAddress();

    ExtensionSetup(BrowserBridge &bridge, Timers &timers, bool reduced, Actions actions = Actions::system(),
                   QWidget *parent = nullptr);
    ~ExtensionSetup() override;

    bool saving() const { return _saving; }
    const std::optional<QString> &savedPath() const { return _savedPath; }
    bool edge() const { return _edge; }
    void setEdge(bool edge);

    // The export and the opening of its folder, as step 1's button runs them.
    QCoro::Task<void> save();

    // The parts, for tests and pictures.
    Button *storeButton() const { return _store; }
    QLabel *connectedLabel() const { return _connected; }
    Button *saveButton() const { return _save; }
    Button *copyButton() const { return _copy; }
    QList<QWidget *> steps() const { return _steps; }
    // A step's title and subtitle, and whether it is done (1 to 5).
    QString stepTitle(int number) const;
    QString stepSubtitle(int number) const;
    bool stepDone(int number) const;

private:
    void _refresh();

    BrowserBridge &_bridge;
    Timers &_timers;
    bool _reduced;
    Actions _actions;
    bool _saving = false;
    std::optional<QString> _savedPath;
    bool _edge = false;

    Button *_store = nullptr;
    QLabel *_connected = nullptr;
    QList<QAbstractButton *> _browsers;
    QList<QWidget *> _steps;
    Button *_save = nullptr;
    Button *_copy = nullptr;
    LifetimeGuard _lifetime;
};

} // namespace zq
