#pragma once

#include <QCoroTask>
#include <QString>

namespace zq {

// System notifications. Implementations absorb their own failures.
class Notifier {
public:
    virtual ~Notifier() = default;
    // The body first, then the title.
    virtual QCoro::Task<void> show(QString body, QString title) = 0;
};

} // namespace zq
