#pragma once

#include <QColor>
#include <QWidget>

namespace zq {

// A plain panel filled in one colour with rounded corners, optionally with a thin border: the card
// under sheets, prompts and gates, and the cards of the settings pages.
class RoundedPanel : public QWidget {
public:
    RoundedPanel(qreal radius, const QColor &colour, QWidget *parent = nullptr);
    // A one-pixel line around the panel; none by default.
    void setBorder(const QColor &colour);
    // The settings pages' card: white, with a faint border.
    static RoundedPanel *borderedCard(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal _radius;
    QColor _colour;
    QColor _border;
};

} // namespace zq
