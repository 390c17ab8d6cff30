#pragma once

#include "app/studio/views/character_thumb.h"
#include "app/ui/tween.h"
#include "zq_core/clock.h"
#include "zq_core/timers.h"

#include <QAbstractButton>

namespace zq {

// A tappable box with a still thumbnail and an optional one-line label; the selected tile wears an
// accent border that fades in and out over 150 ms. The label's name shows as a tooltip after a
// 400-ms hover.
class DesignTile : public QAbstractButton {
    Q_OBJECT
public:
    DesignTile(int width, int height, CharacterThumb *thumb, const QString &label, Clock &clock, Timers &timers,
               QWidget *parent = nullptr);
    ~DesignTile() override;

    static constexpr double fadeSeconds = 0.15;
    static constexpr double tooltipSeconds = 0.4;

    CharacterThumb *thumb() const { return _thumb; }
    QString label() const { return _label; }
    bool selected() const { return _selected; }
    void setSelected(bool selected);
    // The border's strength now, 0 to 1.
    double emphasis() const;
    // The hover tooltip is up.
    bool tooltipShown() const { return _tooltipShown; }

    QSize sizeHint() const override { return _size; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:

    QSize _size;
    CharacterThumb *_thumb;
    QString _label;
    Timers &_timers;
    bool _selected = false;
    Tween _fade;
    Timers::Id _tooltip = 0;
    bool _tooltipShown = false;
};

} // namespace zq
