/*
 * Shares a screen or window through the desktop portal and hands out a PipeWire descriptor plus
 * the node to read. start() works in a fixed order: it creates a session, selects sources, starts
 * the stream and opens the PipeWire remote, each step needing the session handle from the first. A
 * user's decline gives a null session, a failure raises ScreenCastFailure. Once a session handle
 * is known, a decline, a reported failure or a missing stream or descriptor closes it on the
 * desktop's side; after success the returned PortalSession does that when destroyed.
 */
#include "platform/linux/portal_request.h"
#include "platform/screen_cast_portal.h"

#include <QCoroDBusPendingReply>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace zq {

namespace {

const QString screenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

// The portal's source types and cursor modes, as bits.
constexpr uint monitorType = 1;
constexpr uint windowType = 2;
constexpr uint embeddedCursor = 2;

// A shared stream: the desktop keeps it up until its session is closed.
class PortalSession final : public ScreenCastSession {
public:
    // Takes over `fd`: the destructor closes it, so the caller must not, and users of pipeWireFd()
    // may rely on it only while this object lives.
    PortalSession(QDBusConnection bus, QString session, int fd, quint32 node)
        : _bus(std::move(bus)), _session(std::move(session)), _fd(fd), _node(node)
    {
    }
    ~PortalSession() override
    {
        // Sent without waiting for a reply, since a destructor cannot suspend.
        _bus.asyncCall(QDBusMessage::createMethodCall(PortalRequest::service, _session, QStringLiteral("org.freedesktop.portal.Session"),
                                                      QStringLiteral("Close")));
        ::close(_fd);
    }
    int pipeWireFd() const override { return _fd; }
    quint32 node() const override { return _node; }

private:
    QDBusConnection _bus;
    QString _session;
    int _fd;
    quint32 _node;
};

// Closes a session the user declined or the desktop failed in.
void closeSession(QDBusConnection &bus, const QString &session)
{
    bus.asyncCall(QDBusMessage::createMethodCall(PortalRequest::service, session, QStringLiteral("org.freedesktop.portal.Session"),
                                                 QStringLiteral("Close")));
}

// The first stream's node of Start's "streams", a(ua{sv}); none when it lists none.
std::optional<quint32> firstNode(const QVariant &streams)
{
    // A result without "streams" arrives here as an invalid variant, which cannot convert, and so
    // counts as no stream.
    if (!streams.canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = streams.value<QDBusArgument>();
    std::optional<quint32> node;
    argument.beginArray();
    // Reading goes on after the first node is found, because the argument is a cursor that has to
    // reach the array's end before endArray().
    while (!argument.atEnd()) {
        quint32 id = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> id >> properties;
        argument.endStructure();
        if (!node)
            node = id;
    }
    argument.endArray();
    return node;
}

class PortalScreenCast final : public ScreenCastPortal {
public:
    // An empty name selects the session bus; any other must belong to a connection already
    // registered with QtDBus under that name.
    explicit PortalScreenCast(QString connectionName) : _connectionName(std::move(connectionName)) {}

    QCoro::Task<Kinds> kinds() override
    {
        const QString property = QStringLiteral("AvailableSourceTypes");
        const std::optional<uint> types = co_await _property(property);
        // With no answer from the portal both flags are false, so nothing is offered rather than
        // an error raised.
        co_return Kinds{types && (*types & monitorType), types && (*types & windowType)};
    }

    QCoro::Task<std::unique_ptr<ScreenCastSession>> start(ScreenCastKind kind) override
    {
        QDBusConnection bus = _bus();
        // Literals stay out of the awaited expressions: GCC 12 cannot keep their arrays across a suspension.
        const QString cursorModes = QStringLiteral("AvailableCursorModes");
        const QString createSession = QStringLiteral("CreateSession");
        const QString selectSources = QStringLiteral("SelectSources");
        const QString startSession = QStringLiteral("Start");
        const std::optional<uint> cursors = co_await _property(cursorModes);

        static int serial = 0;
        // This token names the session and is separate from the handle_token that call() adds for
        // the request; the serial gives each session of the process its own.
        const QVariantMap sessionOptions{{QStringLiteral("session_handle_token"), QStringLiteral("zq_session%1").arg(++serial)}};
        PortalRequest::Answer created = co_await PortalRequest::call(bus, screenCast, createSession, QVariantList(), sessionOptions);
        // Declined before a session handle was received, so there is nothing to close.
        if (created.outcome == PortalRequest::Outcome::cancelled)
            co_return std::unique_ptr<ScreenCastSession>();
        const QString session = created.results.value(QStringLiteral("session_handle")).toString();
        if (created.outcome != PortalRequest::Outcome::done || session.isEmpty())
            throw ScreenCastFailure(std::string("the desktop did not open a screen-sharing session"));

        // One type bit and no multiple selection: the user picks a single source, which is why
        // firstNode() is enough later. The bits stay uint, as the portal expects unsigned values.
        QVariantMap sources{{QStringLiteral("types"), kind == ScreenCastKind::screen ? monitorType : windowType},
                            {QStringLiteral("multiple"), false}};
        // Asked for only if the portal lists it: reported modes 3 contain bit 2 and set the
        // option, while 1 or no answer leaves the choice to the portal's default.
        if (cursors && (*cursors & embeddedCursor))
            sources.insert(QStringLiteral("cursor_mode"), embeddedCursor);
        const PortalRequest::Answer selected = co_await _step(bus, session, selectSources, QVariantList(), sources);
        // _step() has thrown on failure, so what is left here is a decline, and the session is
        // already closed.
        if (selected.outcome != PortalRequest::Outcome::done)
            co_return std::unique_ptr<ScreenCastSession>();
        // The parent window argument stands between the session, which _step() puts in front, and
        // the options, which call() appends.
        const QVariantList noParent{QString()};
        const PortalRequest::Answer started = co_await _step(bus, session, startSession, noParent, QVariantMap());
        if (started.outcome != PortalRequest::Outcome::done)
            co_return std::unique_ptr<ScreenCastSession>();
        const std::optional<quint32> node = firstNode(started.results.value(QStringLiteral("streams")));
        if (!node) {
            // From here on the work is outside _step(), so each failure has to close the session
            // itself before raising.
            closeSession(bus, session);
            throw ScreenCastFailure(std::string("the desktop shared no stream"));
        }

        QDBusMessage open = QDBusMessage::createMethodCall(PortalRequest::service, PortalRequest::path, screenCast,
                                                           QStringLiteral("OpenPipeWireRemote"));
        open.setArguments({QVariant::fromValue(QDBusObjectPath(session)), QVariantMap()});
        QDBusPendingReply<QDBusUnixFileDescriptor> remote = bus.asyncCall(open);
        co_await remote;
        // The reply's descriptor is closed along with the reply object, so the session needs a
        // duplicate of its own. It is numbered 3 or higher, clear of the standard streams, and is
        // not inherited by programs started later. An error, an invalid descriptor and a failed
        // duplication all end up as -1.
        const int fd = remote.isError() || !remote.value().isValid() ? -1 : ::fcntl(remote.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
        if (fd < 0) {
            closeSession(bus, session);
            throw ScreenCastFailure(std::string("the desktop gave no PipeWire connection"));
        }
        co_return std::make_unique<PortalSession>(bus, session, fd, *node);
    }

private:
    QDBusConnection _bus() const
    {
        return _connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(_connectionName);
    }

    // A step of an open session; a decline or a failure closes the session. A failure raises.
    static QCoro::Task<PortalRequest::Answer> _step(QDBusConnection bus, QString session, QString method, QVariantList arguments,
                                                    QVariantMap options)
    {
        // The session path leads the arguments of SelectSources and Start alike, so callers pass
        // only what follows it.
        arguments.prepend(QVariant::fromValue(QDBusObjectPath(session)));
        PortalRequest::Answer answer;
        try {
            answer = co_await PortalRequest::call(bus, screenCast, method, arguments, options);
        } catch (...) {
            // A handler may not contain co_await; closeSession() only sends its message and needs
            // none.
            closeSession(bus, session);
            throw;
        }
        // Closed before the throw below, which lies outside the try block, so a failed answer
        // closes the session once.
        if (answer.outcome != PortalRequest::Outcome::done)
            closeSession(bus, session);
        if (answer.outcome == PortalRequest::Outcome::failed)
            throw ScreenCastFailure(std::string("the desktop could not share the screen"));
        co_return answer;
    }

    // A property of the ScreenCast interface; none when no portal answers.
    QCoro::Task<std::optional<uint>> _property(QString name) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(PortalRequest::service, PortalRequest::path,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get.setArguments({screenCast, name});
        QDBusPendingReply<QDBusVariant> reply = _bus().asyncCall(get);
        co_await reply;
        if (reply.isError())
            co_return std::nullopt;
        bool ok = false;
        // A value that is not a number clears `ok` and is treated like a property that could not
        // be read.
        const uint value = reply.value().variant().toUInt(&ok);
        co_return ok ? std::optional<uint>(value) : std::nullopt;
    }

    QString _connectionName;
};

} // namespace

std::unique_ptr<ScreenCastPortal> makeScreenCastPortal(const QString &connectionName)
{
    return std::make_unique<PortalScreenCast>(connectionName);
}

} // namespace zq
