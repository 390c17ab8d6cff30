#pragma once

#include <QWidget>

namespace zq {

// Lays its child widgets out in lines, left to right, wrapping onto further lines; its height
// follows its width.
class ChipFlow : public QWidget {
    Q_OBJECT
public:
    explicit ChipFlow(int spacing, QWidget *parent = nullptr);

    void addChip(QWidget *chip);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int _place(int width, bool apply) const;

    int _spacing;
    QList<QWidget *> _chips;
};

} // namespace zq
