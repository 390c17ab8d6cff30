#pragma once

#include "app/app_services.h"

#include <QWidget>

namespace zq {

// The App's root view. Screens are added to it as they are built, each given the services it needs.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(const AppServices &services, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppServices _services;
};

} // namespace zq
