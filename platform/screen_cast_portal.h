#pragma once

#include "platform/platform_services.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace zq {

// The desktop could not share: no portal, or the portal failed; the message says why.
class ScreenCastFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the desktop's own dialog lets the user pick from.
enum class ScreenCastKind { screen, window };

// One picture stream the desktop shares: the PipeWire connection and the node to read. The desktop
// keeps sharing until this ends.
class ScreenCastSession {
public:
    virtual ~ScreenCastSession() = default;
    // A connection to PipeWire that sees the stream; it stays owned by the session.
    virtual int pipeWireFd() const = 0;
    virtual quint32 node() const = 0;
};

// Screen sharing where the desktop, not the app, captures (a Wayland session): the desktop asks the
// user which screen or window, and hands over the stream. The host registers it in the "webrtc" slot,
// the call's platform side.
class ScreenCastPortal : public PlatformService {
public:
    static constexpr char kServiceName[] = "webrtc";
    QString name() const override { return QString::fromLatin1(kServiceName); }

    // Which kinds the desktop can share; neither when no portal answers.
    struct Kinds {
        bool screen = false;
        bool window = false;
    };
    virtual QCoro::Task<Kinds> kinds() = 0;
    // Asks the desktop for one source of `kind`. None when the user declines in the desktop's dialog;
    // raises ScreenCastFailure when the desktop cannot share.
    virtual QCoro::Task<std::unique_ptr<ScreenCastSession>> start(ScreenCastKind kind) = 0;
};

// org.freedesktop.portal.ScreenCast on the session bus, or on the bus of the named connection.
std::unique_ptr<ScreenCastPortal> makeScreenCastPortal(const QString &connectionName = {});

} // namespace zq
