#include "app/ui/controls/switch_row.h"

#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zq {

namespace {

// The switch itself: a track and a knob.
class Switch : public QAbstractButton {
public:
    explicit Switch(QWidget *parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Never squeezed: the track is drawn to the widget's height.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {theme().control.switchWidth, theme().control.switchHeight}; }

protected:
    void nextCheckState() override {} // the owner sets the state from its value

    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
        const qreal radius = track.height() / 2;
        QColor fill = isChecked() ? t.accent() : t.divider();
        if (!isEnabled())
            fill.setAlphaF(0.45);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(track, radius, radius);
        const qreal knob = track.height() - 6;
        const qreal x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
        painter.setBrush(t.card());
        painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(t.focus(), 2));
            painter.drawRoundedRect(track, radius, radius);
        }
    }
};

} // namespace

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
    row->addLayout(texts, 1);
    _toggle = new Switch(this);
    _toggle->setAccessibleName(title);
    row->addWidget(_toggle, 0, Qt::AlignVCenter);
    setSubtitle(subtitle);
    setValue(value);
    setOnChange(std::move(onChange));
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
