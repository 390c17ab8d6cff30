#pragma once

#include "zq_core/lifetime_guard.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>

class QAbstractButton;

namespace zq {

class AppState;
class SegmentedControl;
class SwitchRow;

// The "Privacy" category: availability and the three sharing switches of the own profile. Each
// change is one field sent through the central state; the page shows what the last snapshot holds.
class PrivacyPage : public QWidget {
    Q_OBJECT
public:
    explicit PrivacyPage(AppState &state, QWidget *parent = nullptr);

    // The availability segment of a value ("online", "afk", "dnd").
    QAbstractButton *segment(const QString &value) const;

private:
    void _refresh();
    void _save(const QString &field, bool value);
    // Changes go one at a time: each is sent over the profile the last one brought back, so a quick
    // second change does not send the first one's old value.
    void _send(const QJsonObject &change);
    QCoro::Task<void> _pump();

    AppState &_state;
    SegmentedControl *_availability;
    SwitchRow *_shareOnline;
    SwitchRow *_privatePreview;
    SwitchRow *_paused;
    QList<QJsonObject> _pending;
    bool _sending = false;
    LifetimeGuard _lifetime;
};

} // namespace zq
