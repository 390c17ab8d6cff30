/*
 * Plays the desktop portal on a private bus for the tests. Impl registers one virtual object for
 * the portal's path and the paths below it, and handleMessage picks the answer by interface and
 * member. What it answers comes from fields of the owning PortalStandIn, where it also records
 * sessions, requested types and closes. ScreenCast requests are answered in two steps, a handle
 * and then a Response signal. PrivateBus starts the daemon, and its address must be known before
 * the other classes can connect.
 */
#include "portal_stand_in.h"

#include "zq_testing/run_task.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QVariantMap>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// One stream of Start's answer, a(ua{sv}).
struct PortalStream {
    uint node = 0;
    QVariantMap properties;
};

// Writes the D-Bus structure (ua{sv}); the field order must match the operator below.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalStream &stream)
{
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalStream &stream)
{
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}

} // namespace

// The macro has to stand outside any named namespace, hence its place between the two blocks.
Q_DECLARE_METATYPE(PortalStream)

namespace zq::testing {

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString screenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString settings = QStringLiteral("org.freedesktop.portal.Settings");

// Turns the caller's unique bus name into the form used in request paths: ":1.42" becomes "1_42".
QString senderPart(const QDBusMessage &message)
{
    return message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
}

// A new connection to the PipeWire daemon's socket, as the portal hands one over.
int connectTo(const QString &socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = socketPath.toLocal8Bit();
    // The address starts zeroed and the last byte is never written, so the path stays
    // null-terminated.
    std::strncpy(address.sun_path, name.constData(), sizeof(address.sun_path) - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        // A failed socket() and a failed connect() both end here; only the second leaves something
        // to close.
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

struct PortalStandIn::Impl final : QDBusVirtualObject {
    Impl(PortalStandIn &owner, const QString &address)
        : owner(owner), name(QStringLiteral("zq-portal-%1").arg(quintptr(this))), bus(QDBusConnection::connectToBus(address, name))
    {
        qDBusRegisterMetaType<PortalStream>();
        // The list needs a registration of its own, after that of its element type.
        qDBusRegisterMetaType<QList<PortalStream>>();
        // SubPath also brings in messages to the session paths below the portal's, which Close
        // needs. The name is claimed last, so a client that sees it finds the object in place. A
        // failed step leaves registered false.
        registered = bus.isConnected() && bus.registerVirtualObject(path, this, QDBusConnection::SubPath) &&
                     bus.registerService(service);
    }
    ~Impl() override
    {
        bus.unregisterService(service);
        bus.unregisterObject(path, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(name);
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        // Close is sent to the session's own path, so it must be handled before the path check
        // below turns such messages away.
        if (message.interface() == QLatin1String("org.freedesktop.portal.Session") && member == QLatin1String("Close")) {
            owner.closed.append(message.path());
            bus.send(message.createReply());
            return true;
        }
        if (message.path() != path)
            return false;
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get") &&
            arguments.value(0).toString() == screenCast) {
            const QString property = arguments.value(1).toString();
            const uint value = property == QLatin1String("AvailableSourceTypes") ? owner.sourceTypes
                               : property == QLatin1String("AvailableCursorModes") ? 3u
                                                                                 : 4u;
            // Properties.Get returns a variant, hence the wrapping in QDBusVariant.
            bus.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (message.interface() == settings && member == QLatin1String("Read")) {
            if (arguments.value(0).toString() != QLatin1String("org.gnome.desktop.interface") ||
                arguments.value(1).toString() != QLatin1String("enable-animations") || !owner.enableAnimations) {
                bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found")));
                return true;
            }
            // As the portal does: the value inside one more variant.
            const QVariant inner = QVariant::fromValue(QDBusVariant(*owner.enableAnimations));
            bus.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
            return true;
        }
        if (message.interface() != screenCast)
            return false;
        // The ScreenCast methods handled here take their options last, so this works however many
        // arguments come before.
        const QVariantMap options = arguments.isEmpty() ? QVariantMap() : qdbus_cast<QVariantMap>(arguments.last());
        // Built from the sender and its token, so the client can know the path before the reply.
        // Sender ":1.7" with token "t" gives a path ending in /request/1_7/t.
        const QString request = path + QStringLiteral("/request/") + senderPart(message) + QLatin1Char('/') +
                                options.value(QStringLiteral("handle_token")).toString();
        if (member == QLatin1String("CreateSession")) {
            const QString session = path + QStringLiteral("/session/") + senderPart(message) + QLatin1Char('/') +
                                    options.value(QStringLiteral("session_handle_token")).toString();
            owner.sessions.append(session);
            answer(message, request, 0, {{QStringLiteral("session_handle"), session}});
            return true;
        }
        if (member == QLatin1String("SelectSources")) {
            owner.selectedTypes.append(options.value(QStringLiteral("types")).toUInt());
            answer(message, request, 0, {});
            return true;
        }
        if (member == QLatin1String("Start")) {
            if (owner.answer == Answer::share) {
                const QList<PortalStream> streams{PortalStream{owner.node, {{QStringLiteral("source_type"), 1u}}}};
                answer(message, request, 0, {{QStringLiteral("streams"), QVariant::fromValue(streams)}});
            } else {
                // Response 1 means that the user cancelled, 2 that the request ended in another
                // way. Neither carries streams.
                answer(message, request, owner.answer == Answer::decline ? 1 : 2, {});
            }
            return true;
        }
        if (member == QLatin1String("OpenPipeWireRemote")) {
            const int fd = connectTo(owner.pipeWireSocket);
            if (fd < 0) {
                bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"), QStringLiteral("no PipeWire")));
                return true;
            }
            // QDBusUnixFileDescriptor holds a duplicate, so this function's own descriptor still
            // has to be closed.
            bus.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fd))));
            ::close(fd);
            return true;
        }
        // False leaves it to QtDBus to answer with an error.
        return false;
    }

    // The request's handle at once, its Response after.
    void answer(const QDBusMessage &message, const QString &request, uint response, const QVariantMap &results)
    {
        // Both messages leave on one connection, which keeps their order, so the client has the
        // handle before the Response.
        bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal.setArguments({response, results});
        bus.send(signal);
    }

    PortalStandIn &owner;
    // Declared before bus, because the constructor connects bus under this name.
    QString name;
    QDBusConnection bus;
    bool registered = false;
};

PrivateBus::PrivateBus()
{
    // The daemon prints its address to standard output, where it is read below. Without forking it
    // stays this object's child, so the destructor can end it.
    _daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // Waits for a whole line, so half an address is never taken. On failure address stays empty,
    // which the tests check.
    if (_daemon.waitForStarted(5000) && pumpUntil([this] { return _daemon.canReadLine(); }))
        address = QString::fromUtf8(_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    _daemon.terminate();
    // terminate() only asks the daemon to stop; this gives it up to three seconds to do so.
    _daemon.waitForFinished(3000);
}

BusConnection::BusConnection(const QString &busAddress, QString name) : name(std::move(name))
{
    // this->name is the member; the parameter of the same name has been moved from.
    _connected = QDBusConnection::connectToBus(busAddress, this->name).isConnected();
}

BusConnection::~BusConnection()
{
    QDBusConnection::disconnectFromBus(name);
}

// Impl only stores the reference during construction and reads the owner's fields later, as
// messages arrive.
PortalStandIn::PortalStandIn(const QString &busAddress) : _impl(std::make_unique<Impl>(*this, busAddress)) {}

PortalStandIn::~PortalStandIn() = default;

bool PortalStandIn::registered() const
{
    return _impl->registered;
}

void PortalStandIn::setEnableAnimations(bool on)
{
    // Stored as well as announced, so that a later Read agrees with the signal.
    enableAnimations = on;
    QDBusMessage signal = QDBusMessage::createSignal(path, settings, QStringLiteral("SettingChanged"));
    // The signal carries the value in a single variant, while the answer to Read wraps it twice.
    signal.setArguments({QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                         QVariant::fromValue(QDBusVariant(on))});
    _impl->bus.send(signal);
}

} // namespace zq::testing
