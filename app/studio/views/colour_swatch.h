#pragma once

#include "app/ui/tween.h"
#include "zq_core/clock.h"
#include "zq_core/timers.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>

class QPainter;

namespace zq {

// A tappable colour circle 36 points across: an accent ring when selected (fading over 150 ms) and a
// check mark, dark on a light colour and white on a dark one. Its label is the tooltip.
class ColourSwatch : public QAbstractButton {
    Q_OBJECT
public:
    ColourSwatch(const QColor &colour, const QString &label, Clock &clock, Timers &timers, QWidget *parent = nullptr);
    ~ColourSwatch() override;

    static constexpr int diameter = 36;

    QColor colour() const { return _colour; }
    QString label() const { return _label; }
    bool selected() const { return _selected; }
    void setSelected(bool selected);
    // The check mark's colour for a colour.
    static QColor checkColourOn(const QColor &colour);
    static double luminance(const QColor &colour);

    QSize sizeHint() const override { return QSize(diameter, diameter); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _paintSwatch(QPainter &painter, bool focused) const;

    QColor _colour;
    QString _label;
    bool _selected = false;
    Tween _fade;
    QImage _picture;
    bool _pictureFocused = false;
    bool _pictureSelected = false;
};

} // namespace zq
