#include "app/settings/views/settings_screen.h"

#include "app/app_services.h"
#include "app/ui/controls/button.h"
#include "app/ui/theme.h"
#include "app/views/account_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zq {

namespace {

// A category in the list on the left, highlighted while it is open.
class CategoryButton : public Button {
public:
    CategoryButton(const QString &label, QWidget *parent) : Button(Kind::text, label, parent)
    {
        setCheckable(true);
        setChecked(true);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (isChecked()) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme().selected());
            painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        }
        Button::paintEvent(event);
    }
};

} // namespace

QList<SettingsCategory> SettingsScreen::offered()
{
    return {SettingsCategory::account};
}

SettingsScreen::SettingsScreen(const AppServices &services, SettingsCategory first, QWidget *parent)
    : QWidget(parent), _category(offered().contains(first) ? first : offered().constFirst())
{
    const Theme &t = theme();
    setAccessibleName(tr("Settings"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *side = new QWidget(this);
    side->setFixedWidth(220);
    auto *list = new QVBoxLayout(side);
    list->setContentsMargins(t.space.large, t.space.big, t.space.large, t.space.big);
    list->setSpacing(t.space.small);
    auto *title = new QLabel(tr("Settings"), side);
    title->setFont(t.font(TextStyle::headline));
    list->addWidget(title);
    list->addSpacing(t.space.medium);
    auto *account = new CategoryButton(tr("Account"), side);
    account->setAccessibleName(tr("Account"));
    list->addWidget(account);
    list->addStretch(1);
    row->addWidget(side);

    _account = new AccountPage(*services.state, services.e2ee, services.prefs, *services.clock, this);
    row->addWidget(_account, 1);
    // The one category is always open; pressing it again keeps it so.
    connect(account, &QAbstractButton::clicked, account, [account] { account->setChecked(true); });
}

void SettingsScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, 220, height()), theme().window());
    painter.fillRect(QRect(220, 0, 1, height()), theme().divider());
}

} // namespace zq
