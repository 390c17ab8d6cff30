#pragma once

#include "zq_core/lifetime_guard.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QComboBox;

namespace zq {

class AppState;
class Button;
class SettingsCard;
class TextField;

// The "You" category: the display name, the mood and the birthday of the own profile, each saved
// through the central state. Each shows the profile as it is now (a name saved elsewhere shows
// here too), except a name or birthday the user has changed and not saved yet.
class ProfilePage : public QWidget {
    Q_OBJECT
public:
    // `utcOffset` gives the computer's current offset from UTC in seconds, read at each save.
    ProfilePage(AppState &state, std::function<int()> utcOffset, QWidget *parent = nullptr);
    ~ProfilePage() override;

    static constexpr int maxName = 32;
    // The days a month allows (February 29 included); 0 for no month.
    static int daysIn(int month);

    QCoro::Task<void> saveName();
    QCoro::Task<void> saveBirthday();

private:
    void _refresh();
    void _limitName(const QString &text);
    void _updateBirthdayButton();

    AppState &_state;
    std::function<int()> _utcOffset;
    bool _nameEdited = false;
    bool _birthdayEdited = false;
    TextField *_name;
    QComboBox *_mood;
    QComboBox *_month;
    QComboBox *_day;
    Button *_saveBirthday;
    LifetimeGuard _lifetime;
};

} // namespace zq
