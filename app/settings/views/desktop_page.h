#pragma once

#include "zq_core/lifetime_guard.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace zq {

class AppState;
class DeviceSettings;
class DevicePrefs;
class Expandable;
class SegmentedControl;
class SwitchRow;
class ZorliStore;

// The "Desktop" category: how the app behaves on this computer. Nearly every control edits the
// device settings; one switches the assistant and one asks the host for the login item. The page
// shows what is stored and rebuilds its values whenever the settings, the friends or the assistant
// change; each change is written over the settings as they are at that moment, so a spot the
// overlay stored or work mode switched from the tray is never written back to an old value.
class DesktopPage : public QWidget {
    Q_OBJECT
public:
    // Offered pop-up times, in seconds.
    static const QList<int> popUpChoices;
    static constexpr int kDefaultPopUp = 30;

    // `setLaunchAtLogin` asks the host for the login item; none counts as refused.
    DesktopPage(AppState &state, DevicePrefs &prefs, ZorliStore *zorli, std::function<QCoro::Task<bool>(bool)> setLaunchAtLogin,
                QWidget *parent = nullptr);

    // "15 seconds", "1 minute", "5 minutes".
    static QString popUpLabel(int seconds);

    SwitchRow *row(const QString &title) const;
    SegmentedControl *display() const { return _display; }
    QLabel *displayDescription() const { return _description; }
    Expandable *people() const { return _people; }
    SwitchRow *personRow(const QString &friendId) const;
    QComboBox *popUp() const { return _popUp; }
    QLabel *scaleLabel() const { return _scale; }
    QAbstractButton *resetScale() const { return _reset; }
    QSlider *scaleSlider() const { return _slider; }
    QAbstractButton *putBack() const { return _putBack; }
    QLabel *workModeLine() const { return _workModeLine; }

    // The login switch's flip, as the switch runs it.
    QCoro::Task<void> setLogin(bool on);

private:
    void _refresh();
    void _refreshPeople();
    void _store(const std::function<DeviceSettings(const DeviceSettings &)> &change);
    SwitchRow *_switch(const QString &title, const QString &subtitle, std::function<DeviceSettings(const DeviceSettings &, bool)> change,
                       QWidget *parent);

    AppState &_state;
    DevicePrefs &_prefs;
    ZorliStore *_zorli;
    std::function<QCoro::Task<bool>(bool)> _setLaunchAtLogin;
    QHash<QString, SwitchRow *> _rows;
    SegmentedControl *_display;
    QLabel *_description;
    Expandable *_people = nullptr;
    QWidget *_peopleList = nullptr;
    QVBoxLayout *_peopleColumn = nullptr;
    QLabel *_peopleSubtitle = nullptr;
    QHash<QString, SwitchRow *> _personRows;
    QStringList _friendIds;
    QComboBox *_popUp;
    QLabel *_scale;
    QAbstractButton *_reset;
    QSlider *_slider;
    QAbstractButton *_putBack;
    QLabel *_workModeLine;
    QVBoxLayout *_avatarColumn = nullptr;
    bool _refreshing = false;
    LifetimeGuard _lifetime;
};

} // namespace zq
