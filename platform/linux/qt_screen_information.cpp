/*
 * Reports screen frames and the cursor position from Qt, and tells one listener when they change.
 * The getters ask Qt anew on every call, so nothing is cached. onChanged() connects to the
 * application's screen signals once, and watchScreens() rebuilds the connections to the single
 * screens whenever that set changes.
 */
#include "platform/screen_information.h"

#include <QCursor>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>

namespace zq {

namespace {

// Qt's screens; on X11 the visible frame is the desktop's work area.
class QtScreenInformation final : public ScreenInformation {
public:
    ~QtScreenInformation() override
    {
        for (const QMetaObject::Connection &c : std::as_const(_connections))
            QObject::disconnect(c);
    }

    QRect primaryFrame() const override
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        // Only the size is kept and the origin becomes 0,0: a 2560x1440 primary screen placed at
        // 1920,0 gives 0,0 2560x1440. primaryVisible() in contrast keeps Qt's desktop coordinates.
        return screen ? QRect(QPoint(0, 0), screen->geometry().size()) : QRect();
    }
    QRect primaryVisible() const override
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    }
    QList<QRect> visibleFrames() const override
    {
        QList<QRect> frames;
        for (const QScreen *screen : QGuiApplication::screens())
            frames.append(screen->availableGeometry());
        return frames;
    }
    std::optional<QPoint> cursor() const override
    {
        if (!QGuiApplication::primaryScreen())
            return std::nullopt;
        return QCursor::pos();
    }
    void onChanged(std::function<void()> changed) override
    {
        // Stored before the early return, so a later call replaces the listener without connecting
        // the signals a second time.
        _changed = std::move(changed);
        auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        if (!app || !_connections.isEmpty())
            return;
        // The screens are watched again before the listener runs, so a screen just added already
        // reports its own changes.
        const auto notify = [this] {
            watchScreens();
            if (_changed)
                _changed();
        };
        _connections << QObject::connect(app, &QGuiApplication::screenAdded, app, notify);
        _connections << QObject::connect(app, &QGuiApplication::screenRemoved, app, notify);
        _connections << QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, notify);
        watchScreens();
    }

private:
    void watchScreens()
    {
        // Screens that stay would otherwise be connected twice and notify twice; for a screen
        // already destroyed the disconnect does nothing.
        for (const QMetaObject::Connection &c : std::as_const(_screenConnections))
            QObject::disconnect(c);
        _screenConnections.clear();
        for (QScreen *screen : QGuiApplication::screens()) {
            // A changed geometry leaves the set of screens as it was, so the connections need no
            // rebuilding here.
            const auto notify = [this] {
                if (_changed)
                    _changed();
            };
            _screenConnections << QObject::connect(screen, &QScreen::geometryChanged, screen, notify);
            _screenConnections << QObject::connect(screen, &QScreen::availableGeometryChanged, screen, notify);
        }
    }

    std::function<void()> _changed;
    QList<QMetaObject::Connection> _connections;
    QList<QMetaObject::Connection> _screenConnections;
};

} // namespace

std::unique_ptr<ScreenInformation> makeScreenInformation()
{
    return std::make_unique<QtScreenInformation>();
}

} // namespace zq
