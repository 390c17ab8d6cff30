/*
 * Asks for a day or a time in a sheet and suspends the caller until it is answered. Both pickers
 * copy each change of their control into a local that lives in the coroutine, and return that
 * local only when the answer is `kChosen`; any other answer gives none.
 */
#include "app/chats/views/time_pickers.h"

#include "app/ui/controls/sheet.h"
#include "app/ui/theme.h"

#include <QCalendarWidget>
#include <QPointer>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace zq {

namespace {

constexpr int kChosen = 1;

} // namespace

QCoro::Task<std::optional<QDate>> TimePickers::date(QWidget *context, QDate selected, QDate first, QDate last)
{
    if (!context || !context->window())
        co_return std::nullopt;
    auto *sheet = new Sheet(context, QStringLiteral("Send on which day?"));
    auto *calendar = new QCalendarWidget(sheet->card());
    calendar->setAccessibleName(QStringLiteral("Day"));
    calendar->setObjectName(QStringLiteral("dayPicker"));
    calendar->setMinimumDate(first);
    calendar->setMaximumDate(last);
    calendar->setSelectedDate(selected);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setFirstDayOfWeek(Qt::Monday);
    sheet->body()->addWidget(calendar);
    sheet->addAction(Button::Kind::text, QStringLiteral("Cancel"), Sheet::cancelled);
    sheet->setMainButton(sheet->addAction(Button::Kind::filled, QStringLiteral("Next"), kChosen));
    // Double-clicking a day or pressing Enter on it answers the sheet just as "Next" does.
    QObject::connect(calendar, &QCalendarWidget::activated, sheet, [sheet] { sheet->finish(kChosen); });
    // Read back from the calendar instead of copied from `selected`, so pressing "Next" without
    // touching anything returns the day the calendar holds.
    QDate chosen = calendar->selectedDate();
    sheet->open();
    QObject::connect(calendar, &QCalendarWidget::selectionChanged, calendar,
                     [&chosen, calendar] { chosen = calendar->selectedDate(); });
    const int answer = co_await sheet->answer();
    if (answer != kChosen)
        co_return std::nullopt;
    co_return chosen;
}

QCoro::Task<std::optional<QTime>> TimePickers::time(QWidget *context, QTime initial)
{
    if (!context || !context->window())
        co_return std::nullopt;
    auto *sheet = new Sheet(context, QStringLiteral("At what time?"));
    auto *field = new QTimeEdit(initial, sheet->card());
    field->setAccessibleName(QStringLiteral("Time"));
    field->setObjectName(QStringLiteral("timePicker"));
    field->setDisplayFormat(QStringLiteral("h:mm ap"));
    field->setFont(theme().font(TextStyle::title));
    field->setAlignment(Qt::AlignCenter);
    field->setMinimumHeight(theme().control.fieldHeight);
    sheet->body()->addWidget(field);
    sheet->addAction(Button::Kind::text, QStringLiteral("Cancel"), Sheet::cancelled);
    sheet->setMainButton(sheet->addAction(Button::Kind::filled, QStringLiteral("Set time"), kChosen));
    // Starts at `initial` because `timeChanged` fires only on a change; an untouched field would
    // otherwise leave an invalid time.
    QTime chosen = initial;
    QObject::connect(field, &QTimeEdit::timeChanged, field, [&chosen](QTime t) { chosen = t; });
    sheet->open();
    const int answer = co_await sheet->answer();
    if (answer != kChosen)
        co_return std::nullopt;
    // Rebuilt from hour and minute to drop the seconds the field doesn't display: an `initial` of
    // 14:30:45, left untouched, comes back as 14:30:00.
    co_return QTime(chosen.hour(), chosen.minute());
}

} // namespace zq
