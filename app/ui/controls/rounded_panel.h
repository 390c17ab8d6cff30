#pragma once

#include <QColor>
#include <QWidget>

namespace zq {

// A plain panel filled in one colour with rounded corners: the card under sheets, prompts and gates.
class RoundedPanel : public QWidget {
public:
    RoundedPanel(qreal radius, const QColor &colour, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal _radius;
    QColor _colour;
};

} // namespace zq
