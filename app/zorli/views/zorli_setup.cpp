/*
 * Builds the page where the user connects the assistant, either through the hosted account or with
 * an own AI key. The constructor lays out both cards and wires their signals, then calls _choose()
 * to fill in the texts that depend on the provider. The state of a running test lives in
 * ZorliStore: its changed() signal leads to _refresh(), which copies status and busy state into
 * the widgets. _testAndSave() hands the chosen provider, key and model to the store and waits
 * there without blocking the page.
 */
#include "app/zorli/views/zorli_setup.h"

#include "app/ui/controls/button.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/controls/settings_card.h"
#include "app/ui/controls/text_field.h"
#include "app/ui/theme.h"
#include "app/zorli/views/zorli_chip.h"
#include "zq_core/assets.h"
#include "zq_zorli/zorli_store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zq {

ZorliSetup::ZorliSetup(ZorliStore &store, QWidget *parent) : QWidget(parent), _store(store)
{
    const Theme &t = theme();
    setAccessibleName(QStringLiteral("Zorli set-up"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto *page = new QWidget(scroll);
    scroll->setWidget(page);
    // Keeps the column centred. In a narrow window the holder takes 100 of 102 stretch parts; once
    // it reaches columnWidth, the two outer stretches share the rest. With 1020 pixels between the
    // margins, the holder gets 520 and each side 250.
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(t.space.big, t.space.page, t.space.big, t.space.page);
    auto *holder = new QWidget(page);
    holder->setMaximumWidth(columnWidth);
    centre->addStretch(1);
    centre->addWidget(holder, 100);
    centre->addStretch(1);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(t.space.large);

    auto *panda = new QLabel(holder);
    QPixmap picture(findAsset(QStringLiteral("characters/panda.png")));
    // A picture that cannot be loaded leaves a null pixmap; the label then stays empty and the
    // rest of the page is built as usual.
    if (!picture.isNull()) {
        // Scaled in device pixels and then tagged with the ratio, so it stays sharp: at ratio 2
        // the box is 192 by 192 pixels, shown as 96 by 96.
        const qreal ratio = devicePixelRatioF();
        picture = picture.scaled(QSize(96, 96) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
        panda->setPixmap(picture);
    }
    panda->setAlignment(Qt::AlignCenter);
    column->addWidget(panda);
    QLabel *title = plainLabel(QStringLiteral("Meet Zorli"), TextStyle::headline, t.ink(), holder);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *intro = plainLabel(QStringLiteral("A tiny, slightly silly friend for advice about friends, feelings and couples. "
                                              "Replies are short, and nothing is ever sent without you pressing Send."),
                               TextStyle::body, t.softInk(), holder);
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignCenter);
    column->addWidget(intro);

    auto *free = new SettingsCard(QStringLiteral("Connect Zorli (free)"),
                                  QStringLiteral("Uses your Vimbo Zorli account. A daily allowance of messages is included."), holder);
    auto *connectFree = new Button(Button::Kind::filled, QStringLiteral("Connect free Zorli"), free);
    connect(connectFree, &QAbstractButton::clicked, this, [this] { _store.connectHosted(); });
    free->addWidget(connectFree);
    column->addWidget(free);

    auto *own = new SettingsCard(QStringLiteral("Use my own AI key"),
                                 QStringLiteral("Free for us, and your key stays on this device. Messages go straight to your AI provider."),
                                 holder);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(t.space.small);
    // Chips are added in the order of ownKeyKinds(), and _choose() pairs them with that list by
    // index.
    for (ZorliProviderKind kind : ownKeyKinds()) {
        auto *chip = new ZorliChip(kindLabel(kind), own);
        chip->setCheckable(true);
        connect(chip, &QAbstractButton::clicked, this, [this, kind] { _choose(kind); });
        chips->addWidget(chip);
        _chips << chip;
    }
    chips->addStretch(1);
    own->addLayout(chips);
    _help = plainLabel(QString(), TextStyle::small, t.softInk(), own);
    _help->setWordWrap(true);
    own->addWidget(_help);
    TextField::Options secret;
    secret.secret = true;
    _key = new TextField(QStringLiteral("API key"), secret, own);
    own->addWidget(_key);
    _model = new TextField(QStringLiteral("Model (optional)"), own);
    own->addWidget(_model);
    _status = plainLabel(QString(), TextStyle::small, t.danger(), own);
    _status->setWordWrap(true);
    _status->setAccessibleName(QStringLiteral("status"));
    own->addWidget(_status);
    _save = new Button(Button::Kind::filled, QStringLiteral("Test and save"), own);
    connect(_save, &QAbstractButton::clicked, this, &ZorliSetup::_testAndSave);
    connect(_key, &TextField::submitted, this, &ZorliSetup::_testAndSave);
    own->addWidget(_save);
    column->addWidget(own);
    column->addStretch(1);

    connect(&store, &ZorliStore::changed, this, &ZorliSetup::_refresh);
    // Has to come last: _choose() and the _refresh() it calls use the chips, help text, model
    // field, status label and button created above.
    _choose(_chosen);
}

void ZorliSetup::_choose(ZorliProviderKind kind)
{
    _chosen = kind;
    const QList<ZorliProviderKind> kinds = ownKeyKinds();
    // A click toggles a checkable chip by itself, so clicking the chosen one would uncheck it.
    // Setting every chip again keeps exactly the chosen kind checked.
    for (qsizetype i = 0; i < _chips.size(); ++i)
        _chips[i]->setChecked(kinds[i] == kind);
    _help->setText(kindHelp(kind));
    // The default model is only a placeholder. If the field is left empty, the store receives an
    // empty model name.
    _model->edit()->setPlaceholderText(kindDefaultModel(kind));
    _refresh();
}

void ZorliSetup::_refresh()
{
    _status->setText(_store.status());
    _status->setVisible(!_store.status().isEmpty());
    // The label reads "Testing…" while busy, and the button cannot be pressed again.
    _save->setLabel(_store.busy() ? QStringLiteral("Testing…") : QStringLiteral("Test and save"));
    _save->setEnabled(!_store.busy());
}

void ZorliSetup::_testAndSave()
{
    // The key field's submitted signal also leads here, and disabling the button does not stop
    // that one.
    if (_store.busy())
        return;
    // The lambda captures nothing on purpose. Coroutine parameters are copied into the coroutine's
    // frame, while captures would vanish with the temporary lambda at the first suspension.
    [](ZorliSetup *self, QPointer<ZorliSetup> alive, ZorliStore *store, ZorliProviderKind kind, QString key,
       QString model) -> QCoro::Task<void> {
        const bool saved = co_await store->connect(kind, key, model);
        // The page may be destroyed during the wait; the QPointer is then null and self must not
        // be touched. After a failed test the key stays in the field for correction.
        if (saved && alive)
            self->_key->clear();
    }(this, this, &_store, _chosen, _key->text(), _model->text());
}

} // namespace zq
