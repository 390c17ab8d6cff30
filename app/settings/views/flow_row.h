#pragma once

#include <QWidget>

namespace zq {

// Lays its child widgets out left to right at their size hints, wrapping onto a new line when the
// width runs out.
class FlowRow : public QWidget {
    Q_OBJECT
public:
    explicit FlowRow(int spacing, QWidget *parent = nullptr);
    void addWidget(QWidget *child);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the children for `width` (only when `apply`); gives the height used.
    int _arrange(int width, bool apply) const;

    int _spacing;
    QList<QWidget *> _children;
};

} // namespace zq
