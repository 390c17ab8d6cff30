#pragma once

#include <QWidget>

namespace zq {

// The App's root view. Screens are added to it as they are built.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace zq
