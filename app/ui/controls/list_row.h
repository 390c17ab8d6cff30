#pragma once

#include "app/ui/icons.h"

#include <QWidget>

#include <optional>

class QLabel;
class QHBoxLayout;

namespace zq {

// One line of a list: an optional icon, the title with a subtitle below it, and an optional
// trailing control at the right.
class ListRow : public QWidget {
    Q_OBJECT
public:
    ListRow(std::optional<Icon> icon, const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    QString title() const;
    QString subtitle() const;
    void setTrailing(QWidget *trailing);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<Icon> _icon;
    QLabel *_title;
    QLabel *_subtitle;
    QHBoxLayout *_row;
};

} // namespace zq
