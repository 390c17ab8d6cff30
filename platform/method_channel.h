#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace zq {

// One call on a method channel: a method name and one argument (no value is an invalid QVariant).
struct MethodCall {
    QString method;
    QVariant argument;
};

// The answer to a call: a value, no value, not implemented, or a platform error.
struct MethodResult {
    enum class Kind { value, noValue, notImplemented, error };
    Kind kind = Kind::notImplemented;
    QVariant value;
    QString errorCode;
    QString errorMessage;

    static MethodResult of(const QVariant &value) { return {Kind::value, value, {}, {}}; }
    static MethodResult none() { return {Kind::noValue, {}, {}, {}}; }
    static MethodResult notImplemented() { return {}; }
    static MethodResult error(const QString &code, const QString &message) { return {Kind::error, {}, code, message}; }

    // The answer as a bool; anything but a bool value gives the fallback.
    bool toBool(bool fallback = false) const;
    bool operator==(const MethodResult &other) const = default;
};

// The standard method codec: calls and answers as bytes.
namespace MethodCodec {
QByteArray encodeCall(const MethodCall &call);
std::optional<MethodCall> decodeCall(const QByteArray &bytes);
// Not implemented is the empty message.
QByteArray encodeResult(const MethodResult &result);
MethodResult decodeResult(const QByteArray &bytes);
} // namespace MethodCodec

// One side of the byte pipe between the host program and App.
class BinaryMessenger {
public:
    using Reply = std::function<void(const QByteArray &)>;
    using Handler = std::function<void(const QByteArray &message, Reply reply)>;

    virtual ~BinaryMessenger() = default;
    // Delivers on the event loop to the other side's handler; with none, the reply is empty (not implemented).
    virtual void send(const QString &channel, const QByteArray &message, Reply reply = {}) = 0;
    // An empty handler removes the channel's handler.
    virtual void setHandler(const QString &channel, Handler handler) = 0;
};

// Two connected in-process messengers: what one sends, the other's handlers receive.
class MessengerPair {
public:
    MessengerPair();
    ~MessengerPair();
    BinaryMessenger &host();
    BinaryMessenger &app();

private:
    struct Side;
    std::unique_ptr<Side> _host;
    std::unique_ptr<Side> _app;
};

// A named channel over a messenger with the standard method codec.
class MethodChannel {
public:
    using Respond = std::function<void(const MethodResult &)>;
    using CallHandler = std::function<void(const MethodCall &call, Respond respond)>;

    MethodChannel(BinaryMessenger &messenger, QString name);
    const QString &name() const { return _name; }

    void setMethodCallHandler(CallHandler handler);
    // Sends a call; the answer, when wanted, arrives on the event loop.
    void invokeMethod(const QString &method, const QVariant &argument = {}, Respond onResult = {});
    // The same as an awaitable.
    QCoro::Task<MethodResult> call(QString method, QVariant argument = {});

private:
    BinaryMessenger *_messenger;
    QString _name;
};

} // namespace zq
