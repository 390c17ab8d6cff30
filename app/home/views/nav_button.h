#pragma once

#include "app/home/views/line_icons.h"

#include <QAbstractButton>

namespace zq {

// One section button of the sidebar: an icon above its label in a rounded box, tinted while selected.
class NavButton : public QAbstractButton {
    Q_OBJECT
public:
    NavButton(LineIcon icon, const QString &label, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return _selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LineIcon _icon;
    bool _selected = false;
};

} // namespace zq
