#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

namespace zq {

// A switch on its own (a track and a knob), for rows that are not settings lines. It shows the value
// its owner gives it; a click asks the on-change function with the new value.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    ToggleSwitch(const QString &name, bool value, std::function<void(bool)> onChange, QWidget *parent = nullptr);
    void setValue(bool value) { setChecked(value); }
    bool value() const { return isChecked(); }
    // The track's colour when on (the accent unless set).
    // None disables the switch.
    void setOnChange(std::function<void(bool)> onChange);
    void setOnColour(const QColor &colour);
    void setSmall(bool small);
    QSize sizeHint() const override;

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(bool)> _onChange;
    QColor _onColour;
    bool _small = false;
};

} // namespace zq
