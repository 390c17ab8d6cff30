#pragma once

#include "zq_api/profile.h"

#include <QAbstractButton>

#include <functional>

class QLabel;

namespace zq {

class AvatarImage;
class PresenceDot;
class ToggleSwitch;

// One friend in the sidebar: picture with the presence dot, the name with its marks, "Online" or
// "Resting", and the always-on-screen switch. The row is a button named by the friend: a click,
// Space or Return selects the friend.
class FriendRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Values {
        Profile profile;
        QString name;       // the display name, as the user sees it
        bool partner = false;
        bool birthday = false;
        bool selected = false;
        bool alwaysOn = true;
        int popUpSeconds = 30;
    };

    FriendRow(std::function<void()> onSelect, std::function<void(bool)> onAlwaysOn, QWidget *parent = nullptr);
    void setValues(Values values);
    void setCallbacks(std::function<void()> onSelect, std::function<void(bool)> onAlwaysOn);
    const Values &values() const { return _values; }

    // The title as shown: the name, then the mood sign, "🎂" and "♥".
    QString title() const;
    ToggleSwitch *alwaysOnSwitch() const { return _switch; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _fitName();

    std::function<void()> _onSelect;
    Values _values;
    AvatarImage *_picture;
    PresenceDot *_dot;
    QLabel *_name;
    QLabel *_marks;
    QLabel *_heart;
    QLabel *_status;
    ToggleSwitch *_switch;
};

} // namespace zq
