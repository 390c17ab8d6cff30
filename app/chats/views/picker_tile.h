#pragma once

#include <QAbstractButton>
#include <QColor>

namespace zq {

// One picker entry: a rounded box with an optional amber badge and the title in the tile's colour.
// Highlighted: a tint of its colour, a stronger border and a semi-bold title; plain: white with a
// light grey border. Without an action it is disabled.
class PickerTile : public QAbstractButton {
    Q_OBJECT
public:
    PickerTile(const QString &title, const QColor &colour, bool highlight, const QString &badge = {},
               QWidget *parent = nullptr);

    const QColor &colour() const { return _colour; }
    bool highlighted() const { return _highlight; }
    const QString &badge() const { return _badge; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont _titleFont() const;

    QColor _colour;
    bool _highlight;
    QString _badge;
};

} // namespace zq
