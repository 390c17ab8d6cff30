/*
 * Puts wrapping texts beside a ToggleSwitch and reports the wanted value through _onChange. A
 * click on the switch and a left release elsewhere on the row both end in the toggle's clicked
 * signal, so one handler serves them. The toggle holds the shown value, and it changes through
 * setValue().
 */
#include "app/ui/controls/switch_row.h"

#include "app/ui/controls/toggle_switch.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zq {

SwitchRow::SwitchRow(const QString &title, const QString &subtitle, bool value, std::function<void(bool)> onChange,
                     QWidget *parent)
    : QWidget(parent)
{
    const Theme &t = theme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, t.space.tiny, 0, t.space.tiny);
    row->setSpacing(t.space.medium);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setFont(t.font(TextStyle::body));
    texts->addWidget(titleLabel);
    _subtitle = new QLabel(this);
    _subtitle->setTextFormat(Qt::PlainText);
    _subtitle->setWordWrap(true);
    _subtitle->setFont(t.font(TextStyle::small));
    QPalette soft = _subtitle->palette();
    soft.setColor(QPalette::WindowText, t.softInk());
    _subtitle->setPalette(soft);
    texts->addWidget(_subtitle);
    // The texts take all the spare width, which keeps the switch at the right edge.
    row->addLayout(texts, 1);
    // The row's function runs the switch, so the switch's own stays empty.
    _toggle = new ToggleSwitch(title, value, {}, this);
    row->addWidget(_toggle, 0, Qt::AlignVCenter);
    setSubtitle(subtitle);
    setValue(value);
    // The toggle was built without a function and so disabled itself; this enables it when the row
    // has one.
    setOnChange(std::move(onChange));
    // ToggleSwitch does not flip itself on a click, so isChecked() is still the old value and its
    // opposite is the one asked for. A row showing off calls _onChange(true) and stays off until
    // setValue(true).
    connect(_toggle, &QAbstractButton::clicked, this, [this] {
        if (_onChange)
            _onChange(!_toggle->isChecked());
    });
}

void SwitchRow::setValue(bool value)
{
    _toggle->setChecked(value);
}

bool SwitchRow::value() const
{
    return _toggle->isChecked();
}

void SwitchRow::setSubtitle(const QString &subtitle)
{
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
}

void SwitchRow::setOnChange(std::function<void(bool)> onChange)
{
    _onChange = std::move(onChange);
    _toggle->setEnabled(static_cast<bool>(_onChange));
}

void SwitchRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The whole line is the switch's target.
    if (event->button() == Qt::LeftButton && _toggle->isEnabled() && rect().contains(event->position().toPoint()))
        _toggle->click();
}

} // namespace zq
