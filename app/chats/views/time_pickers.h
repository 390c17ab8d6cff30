#pragma once

#include <QCoroTask>
#include <QDate>
#include <QTime>

#include <optional>

class QWidget;

namespace zq {

// The send-later pickers, as in-window sheets awaited as tasks: a calendar of the days offered and
// a time field. Each gives none when cancelled or when `context` has no window.
class TimePickers {
public:
    TimePickers() = delete;

    static QCoro::Task<std::optional<QDate>> date(QWidget *context, QDate selected, QDate first, QDate last);
    static QCoro::Task<std::optional<QTime>> time(QWidget *context, QTime initial);
};

} // namespace zq
