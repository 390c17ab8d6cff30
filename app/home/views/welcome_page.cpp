/*
 * Shows a new user three step cards with numbered badges that turn into check marks. The
 * constructor builds the cards once, and refresh() works out from the state which steps are done
 * and redraws the badges. The owner has to call refresh() when the state changes, as nothing here
 * subscribes to it. The paste button starts pasteLink(), which sends a friend request and
 * refreshes the page itself.
 */
#include "app/home/views/welcome_page.h"

#include "app/avatars/avatar_store.h"
#include "app/home/home_text.h"
#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/icons.h"
#include "app/ui/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zq {

namespace {

// The widest the column gets; a narrower window shrinks it.
constexpr int kColumn = 560;

// A step's card: white, rounded, with a thin border.
class StepCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme().divider(), 1));
        painter.setBrush(theme().card());
        // Half a pixel in on each side, so the 1-pixel border lies wholly inside the widget and
        // its outer half is not cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme().radius.card, theme().radius.card);
    }
};

// Wraps its lines, so a long sentence grows downwards and does not widen the column.
QLabel *grey(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette soft = label->palette();
    soft.setColor(QPalette::WindowText, theme().softInk());
    label->setPalette(soft);
    return label;
}

} // namespace

// The state is kept by reference and must outlive the page. The avatar store may be null, and
// either function may be empty, in which case its button does nothing.
WelcomePage::WelcomePage(AppState &state, AvatarStore *avatars, std::function<void()> openStudio,
                         std::function<void()> openAssistant, QWidget *parent)
    : QWidget(parent)
    , _state(state)
    , _avatars(avatars)
{
    const Theme &t = theme();
    setAccessibleName(QStringLiteral("Welcome"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    outer->addWidget(area);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    area->setWidget(page);
    auto *centre = new QHBoxLayout(page);
    centre->addStretch(1);
    auto *columnBox = new QWidget(page);
    columnBox->setMaximumWidth(kColumn);
    // The factor of 100 against 1 on each side gives the column nearly all the width until it
    // reaches its maximum; past that the side stretches share the rest equally and keep it
    // centred.
    centre->addWidget(columnBox, 100);
    centre->addStretch(1);
    auto *column = new QVBoxLayout(columnBox);
    column->setContentsMargins(t.space.page, t.space.page, t.space.page, t.space.page);
    column->setSpacing(t.space.medium);
    column->addStretch(1);

    auto *title = new QLabel(QStringLiteral("Welcome to Vimbo Zorli ♡"), columnBox);
    title->setFont(t.font(TextStyle::headline));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(grey(QStringLiteral("Three little steps to your first hello. Your friends will appear on your "
                                          "desktop once they accept."),
                           columnBox));
    column->addSpacing(t.space.small);

    // An empty button text means a card without a button, and its action is then not used.
    struct Step {
        QString title;
        QString line;
        QString button;
        std::function<void()> action;
    };
    const QList<Step> steps{
        {QStringLiteral("Choose your character"), QStringLiteral("How you will appear on your friends' screens."),
         QStringLiteral("Open Studio"), openStudio},
        {QStringLiteral("Invite your first friend"),
         QStringLiteral("Tap Add a friend and search your friend's Vimbo ID, or paste the link they sent you."), {}, {}},
        {QStringLiteral("Say hi to Zorli meanwhile"), QStringLiteral("Your tiny AI friend is here while you wait."),
         QStringLiteral("Open Zorli"), openAssistant},
    };
    for (int i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        auto *card = new StepCard(columnBox);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(t.space.large, t.space.large, t.space.large, t.space.large);
        row->setSpacing(t.space.medium);
        auto *badge = new QLabel(card);
        badge->setFixedSize(30, 30);
        badge->setAlignment(Qt::AlignCenter);
        badge->setObjectName(QStringLiteral("stepBadge"));
        // Kept in step order: refresh() pairs badge i with _done[i].
        _badges.append(badge);
        row->addWidget(badge, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        auto *name = new QLabel(step.title, card);
        QFont strong = t.font(TextStyle::body);
        strong.setBold(true);
        name->setFont(strong);
        texts->addWidget(name);
        texts->addWidget(grey(step.line, card));
        row->addLayout(texts, 1);
        if (!step.button.isEmpty()) {
            auto *button = new Button(Button::Kind::outlined, step.button, card);
            button->setCompact(true);
            const std::function<void()> action = step.action;
            connect(button, &QAbstractButton::clicked, this, [action] {
                if (action)
                    action();
            });
            row->addWidget(button, 0, Qt::AlignVCenter);
        }
        column->addWidget(card);
        // The second card has no button of its own; the paste button follows below it in the
        // column.
        if (i == 1) {
            auto *paste = new Button(Button::Kind::text, QStringLiteral("Paste a friend's link"), columnBox);
            paste->setCompact(true);
            paste->setLineIcon(Icon::paste);
            // The returned task is dropped on purpose: a QCoro task starts at once and runs on to
            // its end without being held.
            connect(paste, &QAbstractButton::clicked, this, [this] { pasteLink(); });
            column->addWidget(paste, 0, Qt::AlignLeft);
        }
    }
    // Twice the stretch above, so the content sits a little high: of 300 spare pixels about 100 go
    // above it and 200 below.
    column->addStretch(2);
    _done = {false, false, false};
    refresh();
}

// Steps count from 1, as on the badges, so step 1 reads _done[0]. A number outside the range gives
// false.
bool WelcomePage::stepDone(int step) const
{
    return step >= 1 && step <= _done.size() && _done[step - 1];
}

void WelcomePage::refresh()
{
    const Theme &t = theme();
    const std::optional<Snapshot> &snapshot = _state.snapshot();
    // The character counts as chosen with a main picture in the store or with any character other
    // than the fox. Without a snapshot it is not chosen.
    const bool chose = snapshot && ((_avatars && _avatars->hasMain(snapshot->profile.id())) ||
                                    snapshot->profile.character() != QLatin1String("fox"));
    // The second step is done while a sent request is waiting, so its badge goes back to the
    // number once the outgoing list is empty.
    _done = {chose, !_state.outgoingRequests().isEmpty(), false};
    for (int i = 0; i < _badges.size(); ++i) {
        QLabel *badge = _badges[i];
        const bool done = _done[i];
        badge->setAccessibleName(done ? QStringLiteral("Step %1 done").arg(i + 1) : QStringLiteral("Step %1").arg(i + 1));
        const int ratio = 2;
        // The pixmap has 60 by 60 device pixels, but its ratio of 2 lets the drawing below use the
        // badge's 30 units.
        QPixmap dot(QSize(30, 30) * ratio);
        dot.setDevicePixelRatio(ratio);
        dot.fill(Qt::transparent);
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(done ? t.accent() : t.selected());
        painter.drawEllipse(QRectF(0, 0, 30, 30));
        if (done) {
            // The mark's 18 units leave 6 on each side of the 30-unit dot.
            Icons::paint(painter, Icon::check, QRectF(6, 6, 18, 18), t.onAccent());
        } else {
            QFont f = t.font(TextStyle::label);
            f.setBold(true);
            painter.setFont(f);
            painter.setPen(t.accent());
            painter.drawText(QRectF(0, 0, 30, 30), Qt::AlignCenter, QString::number(i + 1));
        }
        // Painting has to end before the pixmap is handed to the label.
        painter.end();
        badge->setPixmap(dot);
    }
}

// A coroutine: everything up to the co_await runs within the click, the rest when the request has
// finished. Text that holds no friend link ends in a hint and sends nothing.
QCoro::Task<void> WelcomePage::pasteLink()
{
    QPointer<WelcomePage> alive(this);
    const QString pasted = QGuiApplication::clipboard()->text().trimmed();
    const std::optional<QString> link = HomeText::friendLink(pasted);
    if (!link) {
        say(this, QStringLiteral("Copy the link your friend sent you, then press this again."));
        co_return;
    }
    co_await _state.addFriend(*link);
    // The page may be destroyed during the wait. The guard lives in the coroutine and not in the
    // page, so it can still be asked; past this point without it, every member would be read from
    // a deleted object.
    if (!alive)
        co_return;
    // The outcome is read from the state's error and not from the awaited call: an error there is
    // shown as it is, and none means the request went out.
    say(this, _state.error() ? *_state.error()
                             : QStringLiteral("Friend request sent ♡ They appear here once they accept."));
    // Redraws the badges, so the second step shows its check mark if the state now lists the
    // request.
    refresh();
}

} // namespace zq
