/*
 * Fetches the account's devices and shows them as rows, with the loading or failure text as the
 * card's subtitle. The first show starts reload, which stores the answer in _list and calls
 * refresh to rebuild the rows from it. Signing out a device runs reload again once the removal has
 * succeeded. Answers that arrive after the card is gone, or after a newer request has begun, are
 * dropped.
 */
#include "app/views/devices_card.h"

#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/list_row.h"
#include "app/ui/theme.h"

#include <QVBoxLayout>

#include <cmath>

namespace zq {

DevicesCard::DevicesCard(AppState &state, const Clock &clock, QWidget *parent)
    : SettingsCard(tr("Your devices"), {}, parent), _state(state), _clock(clock)
{
    _rows = new QWidget(this);
    auto *column = new QVBoxLayout(_rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    addWidget(_rows);
    refresh();
}

DevicesCard::~DevicesCard()
{
    _lifetime.end();
}

QString DevicesCard::lastSeenText(const std::optional<QDateTime> &lastSeen, double now)
{
    if (!lastSeen)
        return {};
    // Whole units, rounded down: 299 seconds are 4 minutes and read as active, 7500 seconds are
    // 125 minutes and read as 2 h, and 90000 seconds are 25 hours and read as 1 day. A time ahead
    // of this clock gives a negative count and also reads as active.
    const double seconds = now - static_cast<double>(lastSeen->toMSecsSinceEpoch()) / 1000.0;
    const auto minutes = static_cast<long long>(std::trunc(seconds / 60));
    const long long hours = minutes / 60;
    const long long days = hours / 24;
    if (minutes < 5)
        return tr("active now");
    if (hours < 1)
        return tr("seen %1 min ago").arg(minutes);
    if (days < 1)
        return tr("seen %1 h ago").arg(hours);
    return days == 1 ? tr("seen 1 day ago") : tr("seen %1 days ago").arg(days);
}

void DevicesCard::showEvent(QShowEvent *event)
{
    SettingsCard::showEvent(event);
    if (!_started) {
        _started = true;
        reload();
    }
}

QCoro::Task<void> DevicesCard::reload()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    // Numbers the requests so that the latest wins. If the first is still waiting when the second
    // starts, _request is 2, and the first answer changes neither the list nor the loading flag.
    const int request = ++_request;
    _loading = true;
    refresh();
    std::optional<DeviceList> list = co_await _state.devices();
    if (!alive.alive() || request != _request)
        co_return;
    _loading = false;
    _list = std::move(list);
    if (!_list) {
        // Nothing to show beneath the failure.
        refresh();
        co_return;
    }
    refresh();
}

QCoro::Task<void> DevicesCard::signOut(QString id)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    const bool removed = co_await _state.removeDevice(id);
    // A refused removal leaves the rows as they are.
    if (alive.alive() && removed)
        co_await reload();
}

void DevicesCard::refresh()
{
    if (_loading)
        setSubtitle(tr("Loading…"));
    else if (!_list)
        setSubtitle(tr("Could not load your devices."));
    else
        setSubtitle({});
    // Rows of the list there is; a reload keeps them until the new list replaces them.
    qDeleteAll(_rows->findChildren<ListRow *>(QString(), Qt::FindDirectChildrenOnly));
    if (!_list || (_loading && !_list))
        return;
    const double now = _clock.now();
    for (const Device &device : _list->devices) {
        // Every platform other than "windows" gets the laptop icon.
        const Icon icon = device.platform == QLatin1String("windows") ? Icon::desktop : Icon::laptop;
        auto *row = new ListRow(icon, device.current ? device.name + tr(" (this one)") : device.name,
                                lastSeenText(device.lastSeen, now), _rows);
        if (!device.current) {
            auto *out = new Button(Button::Kind::text, tr("Sign out"));
            // The button keeps its own copy of the id, because a reload replaces the list that
            // device refers to.
            const QString id = device.id;
            connect(out, &QAbstractButton::clicked, this, [this, id] { signOut(id); });
            row->setTrailing(out);
        }
        _rows->layout()->addWidget(row);
    }
}

} // namespace zq
