#pragma once

// A desktop portal of the tests' own on a private bus: the ScreenCast and Settings interfaces as a
// desktop offers them, with the answers a test chooses.

#include <QList>
#include <QProcess>
#include <QString>

#include <memory>
#include <optional>

namespace zq::testing {

// A private dbus-daemon for one test, ended with it.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    // Empty when the daemon did not start.
    QString address;

private:
    QProcess _daemon;
};

// A named connection to a bus, for the client under test, closed with this.
class BusConnection {
public:
    BusConnection(const QString &busAddress, QString name);
    ~BusConnection();
    bool connected() const { return _connected; }
    const QString name;

private:
    bool _connected = false;
};

class PortalStandIn {
public:
    // What the desktop's dialog ends with when the app starts sharing.
    enum class Answer { share, decline, fail };

    explicit PortalStandIn(const QString &busAddress);
    ~PortalStandIn();
    // Whether it owns the portal's name on the bus.
    bool registered() const;

    // ScreenCast: the answer, the stream's node and the PipeWire socket it hands a connection to.
    Answer answer = Answer::share;
    quint32 node = 0;
    QString pipeWireSocket;
    uint sourceTypes = 3; // screens and windows
    // What the app asked: the types of each SelectSources, the sessions opened and closed.
    QList<uint> selectedTypes;
    QList<QString> sessions;
    QList<QString> closed;

    // Settings: GNOME's enable-animations; none: the portal has no such setting.
    std::optional<bool> enableAnimations;
    // Flips the setting as a desktop does: stores it and signals the change.
    void setEnableAnimations(bool on);

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

} // namespace zq::testing
