#pragma once

#include <QLayout>
#include <QList>

namespace zq {

// Lays its items out in lines that wrap at the available width, left to right (or centred); the
// height follows the width, so a narrow column gets more lines and never a sideways overflow.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(int spacing = 8, int lineSpacing = 8, QWidget *parent = nullptr);
    ~FlowLayout() override;

    // Lines centred in the width (items are always centred on their line).
    void setCentred(bool centred) { _centred = centred; }

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int _arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> _items;
    int _spacing;
    int _lineSpacing;
    bool _centred = false;
};

} // namespace zq
