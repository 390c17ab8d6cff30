/*
 * Shows the store's state as cards and sends the user's choices straight back to the store. The
 * controls are not updated in place: a control calls the store, the store's changed signal runs
 * _rebuild, and the page is made again from the new values. While the assistant is off, the power
 * card is the only one built.
 */
#include "app/zorli/views/zorli_settings_page.h"

#include "app/ui/controls/button.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/controls/settings_card.h"
#include "app/ui/controls/switch_row.h"
#include "app/ui/theme.h"
#include "zq_zorli/zorli_store.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zq {

namespace {

// A settings row: title and subtitle on the left, a control on the right.
QWidget *row(const QString &title, const QString &subtitle, QWidget *control, QWidget *parent)
{
    // `control` may be null, which gives a row of texts only; otherwise the row takes it over as
    // its child, so callers can create it without a parent.
    const Theme &t = theme();
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, t.space.small, 0, t.space.small);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(title, TextStyle::body, t.ink(), line));
    QLabel *sub = plainLabel(subtitle, TextStyle::small, t.softInk(), line);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    layout->addLayout(texts, 1);
    if (control) {
        control->setParent(line);
        layout->addWidget(control, 0, Qt::AlignVCenter);
    }
    line->setAccessibleName(title);
    return line;
}

} // namespace

ZorliSettingsPage::ZorliSettingsPage(ZorliStore &store, QWidget *parent) : QWidget(parent), _store(store)
{
    setAccessibleName(QStringLiteral("Zorli settings"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(theme().space.large);
    connect(&store, &ZorliStore::changed, this, &ZorliSettingsPage::_rebuild);
    _rebuild();
}

QString ZorliSettingsPage::connectionText(const ZorliStore &store)
{
    // This check comes first because the lines below dereference providerKind(), which needs a
    // value.
    if (!store.isSetUp())
        return QStringLiteral("Not set up yet");
    if (*store.providerKind() == ZorliProviderKind::hosted)
        return QStringLiteral("Free Zorli (your Vimbo Zorli account)");
    return kindLabel(*store.providerKind()) + QStringLiteral(" with your own key · ") + store.model();
}

void ZorliSettingsPage::_rebuild()
{
    // takeAt hands over the item, so it is deleted here, and it returns null once the column is
    // empty. The widgets go through deleteLater because a rebuild can start inside a click on one
    // of them, such as Disconnect, and that button must live until its handler has returned. The
    // trailing stretch is an item without a widget.
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    auto *power = new SettingsCard(QString(), QString(), this);
    power->addWidget(new SwitchRow(QStringLiteral("Zorli, the AI friend"),
                                   QStringLiteral("Turn off to hide Zorli everywhere. Your chat history stays on this device."),
                                   _store.enabled(), [store = &_store](bool on) { store->setEnabled(on); }, power));
    _column->addWidget(power);
    if (_store.enabled()) {
        auto *card = new SettingsCard(QStringLiteral("Connection and mode"), QString(), this);
        Button *disconnect = nullptr;
        if (_store.isSetUp()) {
            disconnect = new Button(Button::Kind::outlined, QStringLiteral("Disconnect"));
            disconnect->setCompact(true);
            QObject::connect(disconnect, &QAbstractButton::clicked, this, [store = &_store] { store->disconnect(); });
        }
        card->addWidget(row(QStringLiteral("Connection"), connectionText(_store), disconnect, card));
        auto *modes = new QComboBox;
        modes->setAccessibleName(QStringLiteral("Advice mode"));
        for (ZorliMode mode : allZorliModes())
            modes->addItem(modeLabel(mode), modeName(mode));
        // Items are added in the order of allZorliModes(), so an index in the box is also an index
        // in that list.
        modes->setCurrentIndex(static_cast<int>(allZorliModes().indexOf(_store.mode())));
        // activated fires on a user's choice and not on setCurrentIndex, so building the page does
        // not write the mode back to the store.
        QObject::connect(modes, &QComboBox::activated, this, [store = &_store](int index) {
            store->setMode(allZorliModes().value(index, ZorliMode::chat));
        });
        card->addWidget(row(QStringLiteral("Advice mode"), modeDescription(_store.mode()), modes, card));
        auto *clear = new Button(Button::Kind::outlined, QStringLiteral("Clear"));
        clear->setCompact(true);
        QObject::connect(clear, &QAbstractButton::clicked, this, [store = &_store] { store->clearMemory(); });
        card->addWidget(row(QStringLiteral("Clear Zorli memory"), QStringLiteral("Deletes the saved chat on this device."), clear, card));
        _column->addWidget(card);
    }
    _column->addStretch(1);
}

} // namespace zq
