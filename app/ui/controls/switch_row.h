#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace zq {

// One switch line of a settings page: the title, an optional subtitle below it, and the switch at
// the right. Without an on-change function the switch is disabled. The row shows the value it was
// given until the owner gives it another (setValue), so it always tells the state's truth.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString &title, const QString &subtitle, bool value, std::function<void(bool)> onChange,
              QWidget *parent = nullptr);

    void setValue(bool value);
    bool value() const;
    void setSubtitle(const QString &subtitle);
    void setOnChange(std::function<void(bool)> onChange);
    QAbstractButton *toggle() const { return _toggle; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *_subtitle;
    QAbstractButton *_toggle;
    std::function<void(bool)> _onChange;
};

} // namespace zq
