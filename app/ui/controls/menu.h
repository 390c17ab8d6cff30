#pragma once

#include <QMenu>

namespace zq {

// The app's pop-up menu: an entry marked as a warning (markWarning) is written in the theme's red,
// as destructive entries are.
class Menu : public QMenu {
    Q_OBJECT
public:
    explicit Menu(QWidget *parent = nullptr);

    static void markWarning(QAction *action);
    static bool isWarning(const QAction *action);

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
};

} // namespace zq
