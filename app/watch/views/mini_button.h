#pragma once

#include "app/ui/icons.h"

#include <QAbstractButton>

#include <optional>

namespace zq {

// A round control of the mini window: a 30 px circle, red-tinted while its alert is on and
// translucent white otherwise, with a 17 px icon or emoji; the icon is drawn muted while the button
// has nothing to do. Its text is its tooltip and its accessible name.
class MiniButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int diameter = 30;

    MiniButton(std::optional<Icon> icon, const QString &text, QWidget *parent = nullptr);
    // An emoji in place of an icon.
    MiniButton(const QString &emoji, QWidget *parent = nullptr);

    void setIcon(Icon icon);
    void setText(const QString &text);
    void setAlert(bool alert);
    bool alert() const { return _alert; }

    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<Icon> _icon;
    QString _emoji;
    bool _alert = false;
};

} // namespace zq
