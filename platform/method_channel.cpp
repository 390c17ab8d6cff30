/*
 * Carries method calls and their answers as bytes between two in-process sides. invokeMethod
 * encodes a call and gives it to the messenger; Side::send queues it for the peer, where the
 * handler installed by setMethodCallHandler decodes it and answers through a reply that is queued
 * back the same way. call() wraps that path in a coroutine. Both directions pass through the event
 * loop, so no answer arrives inside send() itself.
 */
#include "platform/method_channel.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QPointer>
#include <QTimer>

namespace zq {

bool MethodResult::toBool(bool fallback) const
{
    // QVariant would turn an int 1 or the string "true" into true; the type check leaves such
    // answers at the fallback.
    if (kind == Kind::value && value.typeId() == QMetaType::Bool)
        return value.toBool();
    return fallback;
}

namespace MethodCodec {

namespace {
constexpr quint8 kSuccess = 0;
constexpr quint8 kError = 1;
// Pinned so that the bytes stay the same when Qt's default stream version moves on.
constexpr QDataStream::Version kVersion = QDataStream::Qt_6_4;
} // namespace

QByteArray encodeCall(const MethodCall &call)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kVersion);
    out << call.method << call.argument;
    return bytes;
}

std::optional<MethodCall> decodeCall(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(kVersion);
    MethodCall call;
    in >> call.method >> call.argument;
    // One check after both reads is enough, because a stream keeps its first error.
    if (in.status() != QDataStream::Ok || call.method.isEmpty())
        return std::nullopt;
    return call;
}

QByteArray encodeResult(const MethodResult &result)
{
    QByteArray bytes;
    // Other answers start with a tag byte, so no bytes at all can't be mistaken for one of them.
    if (result.kind == MethodResult::Kind::notImplemented)
        return bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kVersion);
    if (result.kind == MethodResult::Kind::error)
        out << kError << result.errorCode << result.errorMessage;
    else
        out << kSuccess << (result.kind == MethodResult::Kind::value ? result.value : QVariant());
    return bytes;
}

MethodResult decodeResult(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return MethodResult::notImplemented();
    QDataStream in(bytes);
    in.setVersion(kVersion);
    quint8 tag = 0;
    in >> tag;
    if (tag == kError) {
        QString code, message;
        in >> code >> message;
        return MethodResult::error(code, message);
    }
    QVariant value;
    in >> value;
    // A value cut off midway becomes an error with code "codec", not a success with half a value.
    if (in.status() != QDataStream::Ok)
        return MethodResult::error(QStringLiteral("codec"), QStringLiteral("unreadable answer"));
    // No value travels as an invalid QVariant, so of(QVariant()) comes back as noValue.
    return value.isValid() ? MethodResult::of(value) : MethodResult::none();
}

} // namespace MethodCodec

struct MessengerPair::Side final : BinaryMessenger {
    Side *peer = nullptr;
    QHash<QString, Handler> handlers;
    // Lives as long as the side; queued deliveries die with it.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();

    void send(const QString &channel, const QByteArray &message, Reply reply) override
    {
        QPointer<QObject> target = peer->context.get();
        QPointer<QObject> origin = context.get();
        Side *receiver = peer;
        // receiver is a bare pointer and target guards it: the context is a member of the
        // receiving Side, so while target is set the Side exists.
        QTimer::singleShot(0, peer->context.get(), [target, origin, receiver, channel, message, reply] {
            if (!target)
                return;
            // Replies travel back on the event loop too, and are dropped if the sender is gone.
            Reply back = [origin, reply](const QByteArray &answer) {
                if (!reply)
                    return;
                QTimer::singleShot(0, origin.data(), [origin, reply, answer] {
                    if (origin)
                        reply(answer);
                });
            };
            // Looked up at delivery, not in send(), so a handler installed after the send but
            // before the event loop turns still gets the message.
            auto it = receiver->handlers.constFind(channel);
            if (it == receiver->handlers.constEnd() || !*it) {
                back({});
                return;
            }
            (*it)(message, back);
        });
    }

    void setHandler(const QString &channel, Handler handler) override
    {
        if (handler)
            handlers.insert(channel, std::move(handler));
        else
            handlers.remove(channel);
    }
};

MessengerPair::MessengerPair() : _host(std::make_unique<Side>()), _app(std::make_unique<Side>())
{
    // Linked in the body because both sides must exist first.
    _host->peer = _app.get();
    _app->peer = _host.get();
}

// Defined here, where Side is complete, as unique_ptr needs the full type to delete it.
MessengerPair::~MessengerPair() = default;

BinaryMessenger &MessengerPair::host() { return *_host; }

BinaryMessenger &MessengerPair::app() { return *_app; }

// The messenger is kept by address and has to outlive the channel.
MethodChannel::MethodChannel(BinaryMessenger &messenger, QString name) : _messenger(&messenger), _name(std::move(name)) {}

// The messenger keeps the handler under the channel's name, not this object. With Side, a second
// channel of the same name replaces it.
void MethodChannel::setMethodCallHandler(CallHandler handler)
{
    if (!handler) {
        _messenger->setHandler(_name, {});
        return;
    }
    _messenger->setHandler(_name, [handler = std::move(handler)](const QByteArray &message, BinaryMessenger::Reply reply) {
        const auto call = MethodCodec::decodeCall(message);
        if (!call) {
            reply(MethodCodec::encodeResult(MethodResult::error(QStringLiteral("codec"), QStringLiteral("unreadable call"))));
            return;
        }
        // A handler answers at most once.
        auto answered = std::make_shared<bool>(false);
        // The flag is shared by all copies of the respond function, so a second answer through
        // another copy is dropped too.
        handler(*call, [reply, answered](const MethodResult &result) {
            if (*answered)
                return;
            *answered = true;
            reply(MethodCodec::encodeResult(result));
        });
    });
}

void MethodChannel::invokeMethod(const QString &method, const QVariant &argument, Respond onResult)
{
    BinaryMessenger::Reply reply;
    // Without a callback the reply stays empty, and Side queues no answer.
    if (onResult)
        reply = [onResult](const QByteArray &answer) { onResult(MethodCodec::decodeResult(answer)); };
    _messenger->send(_name, MethodCodec::encodeCall({method, argument}), reply);
}

QCoro::Task<MethodResult> MethodChannel::call(QString method, QVariant argument)
{
    struct Awaiter {
        MethodChannel *channel;
        QString method;
        QVariant argument;
        MethodResult result;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            // The awaiter lives in the suspended coroutine's frame, which keeps this usable here.
            // The result must be stored before resume(), because await_resume moves it out during
            // that call.
            channel->invokeMethod(method, argument, [this, handle](const MethodResult &r) {
                result = r;
                handle.resume();
            });
        }
        MethodResult await_resume() { return std::move(result); }
    };
    // A named awaiter: GCC 12 mishandles temporaries with members that own memory inside co_await.
    Awaiter awaiter{this, std::move(method), std::move(argument), {}};
    co_return co_await awaiter;
}

} // namespace zq
