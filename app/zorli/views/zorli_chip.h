#pragma once

#include <QAbstractButton>

namespace zq {

// A small pill with a label: a choice (filled while selected) or a suggestion.
class ZorliChip : public QAbstractButton {
    Q_OBJECT
public:
    ZorliChip(const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace zq
