/*
 * Shows desktop notifications through a service that is first asked what it can do. Each show()
 * goes through _ready(), whose first call stores the answer in a shared Start while calls that
 * come meanwhile wait on it. The outcome, failure included, is kept, so the question is not put
 * twice.
 */
#include "app/services/system_notifier.h"

#include "app/app_log.h"
#include "app/state/one_shot.h"
#include "platform/notification_service.h"
#include "zq_core/text.h"

#include <QDebug>

#include <exception>
#include <vector>

namespace zq {

// The one asking of the service, shared by every call that comes while it runs.
struct SystemNotifier::Start {
    OneShot done;
    std::optional<QStringList> capabilities; // none: not available
};

SystemNotifier::SystemNotifier(NotificationService *service)
    : _service(service)
{
}

SystemNotifier::~SystemNotifier() = default;

QString SystemNotifier::bodyFor(const QString &text, const QStringList &capabilities)
{
    // Cutting comes before escaping, so that an entity such as "&lt;" is not split and does not
    // use up the limit.
    const QString cut = graphemeCut(text, bodyLimit);
    return capabilities.contains(QStringLiteral("body-markup")) ? cut.toHtmlEscaped() : cut;
}

QCoro::Task<bool> SystemNotifier::_ready()
{
    if (_start) {
        std::shared_ptr<Start> start = _start;
        OneShot::Waiting waiting = start->done.wait();
        co_await waiting;
        co_return start->capabilities.has_value();
    }
    std::shared_ptr<Start> start = std::make_shared<Start>();
    _start = start;
    try {
        // Thrown inside the try, so a missing service ends like one that fails to answer.
        if (!_service)
            throw NotificationFailure("no notification service");
        start->capabilities = co_await _service->capabilities();
    } catch (const std::exception &failure) {
        qCDebug(zqApp).noquote() << "Notifications are not available:" << failure.what();
    }
    // Reached after a failure too; without it the waiting calls would not resume.
    start->done.complete();
    co_return start->capabilities.has_value();
}

QCoro::Task<void> SystemNotifier::show(QString body, QString title)
{
    if (!co_await _ready())
        co_return;
    try {
        co_await _service->notify(title, bodyFor(body, *_start->capabilities));
    } catch (const std::exception &failure) {
        qCDebug(zqApp).noquote() << "Could not show a notification:" << failure.what();
    }
}

} // namespace zq
