#pragma once

#include "app/state/nav.h"

#include <QWidget>

namespace zq {

class AccountPage;
struct AppServices;

// The settings section. For now it offers one category, Account, and opens it whatever category it
// was asked for: the others come with their own screens.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    SettingsScreen(const AppServices &services, SettingsCategory first, QWidget *parent = nullptr);

    // The categories offered, in their order.
    static QList<SettingsCategory> offered();
    SettingsCategory category() const { return _category; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsCategory _category;
    AccountPage *_account;
};

} // namespace zq
