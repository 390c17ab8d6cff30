#pragma once

#include <QJsonObject>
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
    // The state saves one change at a time, each over the profile the last one brought back.
    void _send(const QJsonObject &change);

    AppState &_state;
    SegmentedControl *_availability;
    SwitchRow *_shareOnline;
    SwitchRow *_privatePreview;
    SwitchRow *_paused;
};

} // namespace zq
