/*
 * Shows where a shared viewing should be and lets anyone start, pause or restart it from here.
 * Taps and the start field only send requests to the room. The labels and the count change in
 * refresh(), which a periodic timer runs from construction to destruction. The overlay keeps no
 * count of its own: it reads the text and the scale back from the stage each time it paints, so
 * the stage must have stored a new count before asking for a repaint.
 */
#include "app/watch/views/countdown_stage.h"

#include "app/ui/controls/button.h"
#include "app/ui/controls/flow_layout.h"
#include "app/ui/controls/text_field.h"
#include "app/ui/theme.h"
#include "app/watch/couch_text.h"
#include "app/watch/rising_emoji_motion.h"
#include "app/watch/views/room_paint.h"
#include "app/watch/views/stage_card_frame.h"
#include "app/watch/views/stage_line.h"
#include "zq_watch/watch_room.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

constexpr double refreshSeconds = 0.2;
// Shorter than the second each number lasts, so a pop settles before the next one begins.
constexpr double popSeconds = 0.6;

// The dimmed stage with the big count popping in.
class CountOverlay : public QWidget {
public:
    explicit CountOverlay(CountdownStage *stage) : QWidget(stage), _stage(stage) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QString count = _stage->shownCount();
        if (count.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.fillRect(rect(), QColor(0, 0, 0, 153));
        // 45% of the height, kept between 24 and 160 pixels: a stage 300 high gives 135, one 400
        // high would give 180 and is held at 160.
        const int pixels = std::max(24, std::min(160, int(height() * 0.45)));
        QFont font = roomFont(pixels, QFont::Black);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const double scale = _stage->countScale();
        // With the origin at the centre, scaling grows the count out from the middle instead of
        // from the top left corner.
        painter.translate(rect().center());
        painter.scale(scale, scale);
        // Twice the widget's size and centred on the origin, so the text stays in the middle and
        // has room to spare.
        painter.drawText(QRectF(-width(), -height(), 2.0 * width(), 2.0 * height()), Qt::AlignCenter, count);
    }

private:
    CountdownStage *_stage;
};

} // namespace

CountdownStage::CountdownStage(CouchServices services, WatchRoom &room, QWidget *parent)
    : QWidget(parent), _services(services), _room(room), _pop(services.motion.clock, services.motion.timers, theme().motion.frame)
{
    // At rest the tween stands at 1, which countScale() turns into full size.
    _pop.jump(1);
    auto *frame = new StageCardFrame(420, this);
    _frame = frame;
    QWidget *card = frame->card();
    QVBoxLayout *lines = frame->lines();
    _title = stageLine({}, 20, QFont::Bold, darkTheme().onCard(), card);
    lines->addWidget(_title);
    lines->addWidget(stageLine(tr("Everyone presses play on their TV or app at “Go!”. The clock below shows where you all should be."), 13,
                          QFont::Normal, darkTheme().softOnCard(), card));
    // DejaVu's figures are all one width, so the clock does not shake as it runs.
    _clock = stageLine({}, 44, QFont::Bold, darkTheme().onCard(), card);
    _clock->setAccessibleName(tr("Clock"));
    lines->addWidget(_clock);
    _state = stageLine({}, 13, QFont::DemiBold, darkTheme().accent(), card);
    lines->addWidget(_state);

    auto *startRow = new QWidget(card);
    auto *row = new FlowLayout(8, 8, startRow);
    row->setCentred(true);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *from = stageLine(tr("Start from "), 14, QFont::Normal, darkTheme().onCard(), startRow);
    from->setWordWrap(false);
    from->setFixedHeight(40);
    row->addWidget(from);
    TextField::Options options;
    options.showLabel = false;
    options.compact = true;
    options.hint = QStringLiteral("0:00");
    auto *field = new TextField(tr("Start from"), options, startRow);
    field->setFixedWidth(96);
    _field = field->edit();
    _field->setText(QStringLiteral("0:00"));
    connect(_field, &QLineEdit::returnPressed, this, [this] { _start(); });
    row->addWidget(field);
    auto *go = new Button(Button::Kind::filled, tr("3, 2, 1, play!"), startRow);
    go->setCompact(true);
    connect(go, &QAbstractButton::clicked, this, [this] { _start(); });
    row->addWidget(go);
    lines->addWidget(startRow);

    auto *buttonRow = new QWidget(card);
    auto *buttons = new FlowLayout(8, 8, buttonRow);
    buttons->setCentred(true);
    buttons->setContentsMargins(0, 0, 0, 0);
    // From here on the parent is the button row, so both buttons belong to the row that lays them
    // out.
    card = buttonRow;
    _pause = new Button(Button::Kind::outlined, tr("Pause everyone"), card);
    _pause->setCompact(true);
    connect(_pause, &QAbstractButton::clicked, this, [this] { _room.togglePlay(); });
    buttons->addWidget(_pause);
    auto *again = new Button(Button::Kind::outlined, tr("Count down again from here"), card);
    again->setCompact(true);
    // The position is read at the click, so the count-down leads back to where the room stands at
    // that moment.
    connect(again, &QAbstractButton::clicked, this, [this] { _room.countdown(_room.position()); });
    buttons->addWidget(again);
    lines->addWidget(buttonRow);

    _overlay = new CountOverlay(this);
    _overlay->hide();
    _pop.onStep = [this](double) { _overlay->update(); };
    // The callback holds this stage, so the destructor has to cancel the timer.
    _refresh = _services.motion.timers.periodic(refreshSeconds, [this] { refresh(); });
    // Fills the labels at once instead of leaving them blank until the first tick. It needs the
    // overlay, so it comes last.
    refresh();
}

CountdownStage::~CountdownStage()
{
    _services.motion.timers.cancel(_refresh);
}

QString CountdownStage::countText(qint64 left)
{
    if (left <= 0)
        return {};
    // Rounds up, so a number stays until its whole second has passed: 3000 ms gives 3, 2001 still
    // gives 3, 1 gives 1, while 3001 gives 4 and so shows the popcorn.
    const qint64 seconds = (left + 999) / 1000;
    return seconds > 3 ? QStringLiteral("🍿") : QString::number(seconds);
}

double CountdownStage::countScale() const
{
    if (_services.reduced)
        return 1;
    // Maps the tween's 0 to 0.3 and its 1 to full size; halfway, 0.5 gives 0.65.
    return 0.3 + 0.7 * _pop.value();
}

void CountdownStage::refresh()
{
    const std::optional<WatchMedia> &media = _room.media();
    _title->setText(QStringLiteral("“") + (media ? media->title : QString()) + QStringLiteral("”"));
    _clock->setText(CouchText::clock(_room.position()));
    // Read once, so the state line and the big count agree within one refresh.
    const qint64 left = _room.countdownLeft();
    _state->setText(_room.playing() ? (left > 0 ? tr("starting…") : tr("playing")) : tr("paused"));
    _pause->setEnabled(_room.playing());

    const QString count = countText(left);
    // Several refreshes fall within one second; only a changed text may restart the pop, or it
    // would never finish.
    if (count != _count) {
        _count = count;
        setAccessibleDescription(count);
        // Each new number pops in.
        if (!count.isEmpty() && !_services.reduced)
            _pop.start(0, 1, popSeconds, RisingEmojiMotion::elasticOut);
        else
            _pop.jump(1);
        // The backdrop lies over the card while the count runs.
        _overlay->setVisible(!count.isEmpty());
        _overlay->raise();
        _overlay->update();
    }
}

void CountdownStage::_start()
{
    // Text that yields no position leaves the room as it is.
    const std::optional<qint64> start = CouchText::startPosition(_field->text());
    if (start)
        _room.countdown(*start);
}

void CountdownStage::resizeEvent(QResizeEvent *)
{
    _frame->setGeometry(rect().adjusted(16, 16, -16, -16));
    _overlay->setGeometry(rect());
}

} // namespace zq
