#include "app/watch/views/stream_stage.h"

#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/watch/couch_name.h"
#include "app/watch/views/extension_setup_dialog.h"
#include "app/watch/views/stage_card_frame.h"
#include "app/watch/views/stage_line.h"
#include "app/watch/views/watch_palette.h"
#include "app/watch/views/watch_screen.h"
#include "app/watch/watch_center.h"
#include "zq_watch/browser_bridge.h"
#include "zq_watch/browser_player.h"
#include "zq_watch/messages.h"
#include "zq_watch/watch_room.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zq {

namespace {

// The title between quotation marks in at most two lines, cut with an ellipsis.
QString twoLines(const QString &text, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    QString first = text;
    int cut = 0;
    while (cut < text.size() && metrics.horizontalAdvance(text.left(cut + 1)) <= width)
        ++cut;
    if (cut >= text.size())
        return text;
    const int space = text.left(cut).lastIndexOf(QLatin1Char(' '));
    if (space > 0)
        cut = space + 1;
    return text.left(cut) + QLatin1Char('\n') + metrics.elidedText(text.mid(cut), Qt::ElideRight, width);
}

// One line of the checks: a round mark, green with a white tick when done, grey with "more" dots
// otherwise, and the text, darker when done.
class Check : public QWidget {
public:
    Check(bool done, const QString &text, QWidget *parent) : QWidget(parent), _done(done)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(30, 2, 0, 2);
        auto *label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setWordWrap(true);
        label->setFont(WatchPalette::font(13, done ? QFont::DemiBold : QFont::Normal));
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, done ? WatchPalette::cardInk() : WatchPalette::cardSoftInk());
        label->setPalette(colours);
        row->addWidget(label, 1);
        setAccessibleName(text);
        setAccessibleDescription(done ? QStringLiteral("done") : QStringLiteral("not done"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(11, height() / 2.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_done ? theme().success() : QColor(0xD9, 0xD0, 0xDB));
        painter.drawEllipse(centre, 10, 10);
        if (_done) {
            painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(QPolygonF{centre + QPointF(-4.5, 0.5), centre + QPointF(-1.2, 3.8), centre + QPointF(4.8, -3.4)});
        } else {
            painter.setBrush(QColor(0x8A, 0x7E, 0x8D));
            for (int dot = -1; dot <= 1; ++dot)
                painter.drawEllipse(centre + QPointF(dot * 4.5, 0), 1.4, 1.4);
        }
    }

private:
    bool _done;
};

} // namespace

StreamStage::StreamStage(CouchServices services, WatchRoom &room, QWidget *parent)
    : QWidget(parent), _services(services), _room(room)
{
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    refresh();
}

StreamStage::~StreamStage()
{
    _lifetime.end();
}

QString StreamStage::iconOf(const QString &service)
{
    if (service == QLatin1String("Netflix"))
        return QStringLiteral("🍿");
    if (service == QLatin1String("YouTube"))
        return QStringLiteral("▶️");
    if (service == QLatin1String("Prime Video"))
        return QStringLiteral("📦");
    return QStringLiteral("📺");
}

void StreamStage::refresh()
{
    const std::optional<WatchMedia> &media = _room.media();
    if (!media)
        return;
    BrowserPlayer *browser = _room.browserPlayer();
    const bool connected = browser && browser->bridge().connected();
    const std::optional<QString> site = media->url ? streamingService(*media->url) : std::nullopt;
    const QString service = site.value_or(tr("your browser"));
    const bool mine = media->by.compare(_room.me(), Qt::CaseInsensitive) == 0;
    const QString who = mine ? tr("You") : couchName(_services.state, media->by);
    const std::optional<QString> pageUrl = browser ? browser->bridge().url() : std::nullopt;
    const std::optional<QString> pageSite = pageUrl ? streamingService(*pageUrl) : std::nullopt;
    const bool inStep = _room.player()->ready() && site && pageSite == site;
    const bool blocked = browser && browser->bridge().blocked();

    const QString signature = QStringList{media->title, service, who, QString::number(connected), QString::number(inStep),
                                          QString::number(blocked), QString::number(mine)}
                                  .join(QLatin1Char('\n'));
    if (signature == _signature)
        return;
    _signature = signature;
    if (_frame) {
        _frame->hide();
        _frame->deleteLater();
    }
    auto *frame = new StageCardFrame(420, this);
    _frame = frame;
    layout()->addWidget(frame);
    QWidget *card = frame->card();
    QVBoxLayout *lines = frame->lines();

    auto *icon = new QLabel(card);
    icon->setText(iconOf(service));
    icon->setFont(WatchPalette::emojiFont(44));
    icon->setAlignment(Qt::AlignHCenter);
    lines->addWidget(icon);
    const QFont titleFont = WatchPalette::font(20, QFont::Bold);
    QLabel *title = stageLine(twoLines(QStringLiteral("“") + media->title + QStringLiteral("”"), titleFont, 420 - 48), 20, QFont::Bold,
                         WatchPalette::cardInk(), card);
    title->setWordWrap(false);
    lines->addWidget(title);
    lines->addWidget(stageLine(who + tr(" picked this on ") + service + tr(". Everyone watches in their own browser, in step."), 13,
                          QFont::Normal, WatchPalette::cardSoftInk(), card));
    lines->addSpacing(4);
    lines->addWidget(new Check(connected, tr("Vimbo Zorli extension in your browser"), card));
    lines->addWidget(new Check(inStep, inStep ? tr("Your ") + service + tr(" tab is in step")
                                              : tr("Open it in your browser (your own ") + service + tr(" account)"),
                               card));
    if (blocked)
        lines->addWidget(new Check(false, tr("Click play once in the browser tab, so it may play by itself"), card));
    lines->addSpacing(4);

    if (!connected) {
        auto *add = new Button(Button::Kind::filled, QStringLiteral("🧩  ") + tr("Add the extension"), card);
        add->setAccessibleName(tr("Add the extension"));
        connect(add, &QAbstractButton::clicked, this, [this] { showExtensionSetup(this, _services.center); });
        lines->addWidget(add);
    }
    if (!inStep && !mine) {
        auto *open = new Button(connected ? Button::Kind::filled : Button::Kind::outlined, QStringLiteral("↗  ") + tr("Open on ") + service, card);
        open->setAccessibleName(tr("Open on ") + service);
        connect(open, &QAbstractButton::clicked, this, [this] { _room.openInBrowser(); });
        lines->addWidget(open);
    }
    if (_services.center.hasFloatingSwitch()) {
        auto *floatCall = new Button(Button::Kind::outlined, QStringLiteral("🫧  ") + tr("Float the call over the film"), card);
        floatCall->setAccessibleName(tr("Float the call over the film"));
        connect(floatCall, &QAbstractButton::clicked, this, [this] { _services.center.setFloating(true); });
        lines->addWidget(floatCall);
    }
    lines->addWidget(stageLine(tr("Talk freely: the film dips a little while friends speak. Headphones stop echoes."), 12, QFont::Normal,
                          WatchPalette::cardSoftInk(), card));
}

} // namespace zq
