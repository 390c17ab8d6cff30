#pragma once

#include "app/ui/controls/settings_card.h"
#include "zq_api/device_list.h"
#include "zq_core/clock.h"
#include "zq_core/lifetime_guard.h"

#include <QCoroTask>
#include <QDateTime>

#include <optional>

namespace zq {

class AppState;

// The account's signed-in devices, each with its last-seen time and, for the other devices, a way
// to sign it out. The list is fetched when the card is first shown and after each removal.
class DevicesCard : public SettingsCard {
    Q_OBJECT
public:
    DevicesCard(AppState &state, const Clock &clock, QWidget *parent = nullptr);
    ~DevicesCard() override;

    // The last-seen text of a device at `now` (epoch seconds).
    static QString lastSeenText(const std::optional<QDateTime> &lastSeen, double now);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> reload();
    QCoro::Task<void> signOut(QString id);
    void refresh();

    AppState &_state;
    const Clock &_clock;
    bool _started = false;
    bool _loading = false;
    int _request = 0;
    std::optional<DeviceList> _list;
    QWidget *_rows;
    LifetimeGuard _lifetime;
};

} // namespace zq
