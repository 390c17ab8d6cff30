#pragma once

#include "app/services/notifier.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zq {

class NotificationService;

// Notifier over the desktop's notification service. The service is asked once, on first use,
// what it can do; when it does not answer, one line says so and nothing is ever shown. Bodies
// carry other people's text: they are cut to 120 characters and escaped where the service reads
// markup.
class SystemNotifier final : public Notifier {
public:
    static constexpr int bodyLimit = 120;

    // `service` must outlive the notifier; none: notifications are not available.
    explicit SystemNotifier(NotificationService *service);
    ~SystemNotifier() override;

    QCoro::Task<void> show(QString body, QString title) override;

    // The body as the service gets it.
    static QString bodyFor(const QString &text, const QStringList &capabilities);

private:
    struct Start;
    QCoro::Task<bool> _ready();

    NotificationService *_service;
    std::shared_ptr<Start> _start;
};

} // namespace zq
