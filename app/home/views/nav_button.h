#pragma once

#include "app/ui/icons.h"

#include <QAbstractButton>

namespace zq {

// One section button of the sidebar: an icon above its label in a rounded box, tinted while selected.
class NavButton : public QAbstractButton {
    Q_OBJECT
public:
    NavButton(Icon icon, const QString &label, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return _selected; }
    QSize sizeHint() const override;
    // The font the label is drawn in: small enough that it fits whole.
    QFont labelFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Icon _icon;
    bool _selected = false;
};

} // namespace zq
