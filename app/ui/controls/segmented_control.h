#pragma once

#include "app/ui/icons.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QButtonGroup;

namespace zq {

// A row of joined segments with exactly one selected and no check mark. The owner sets the
// selection from its state; a press reports the segment's value and leaves the selection to it.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget *parent = nullptr);

    void addSegment(const QString &value, const QString &label, std::optional<Icon> icon = std::nullopt);
    void select(const QString &value);
    QString selected() const;
    QAbstractButton *segment(const QString &value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chosen(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();

    QList<QAbstractButton *> _segments;
    QStringList _values;
    QString _selected;
};

} // namespace zq
