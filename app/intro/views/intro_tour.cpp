/*
 * Lays out the tour card and moves it from page to page. The constructor builds the fixed controls
 * once and calls _show(0); after that Back and Next go through _show(), which swaps the figure and
 * texts, starts the dot animation and places the card again. The dots hold no progress of their
 * own: they read the page and the tween's value from the tour whenever they paint. The tour
 * doesn't close itself, it emits done() and leaves its removal to the owner.
 */
#include "app/intro/views/intro_tour.h"

#include "app/intro/views/character_figure.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/focus_hold.h"
#include "app/ui/controls/rounded_panel.h"
#include "app/ui/theme.h"
#include "zq_paint/easing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zq {

namespace {

// Card sizes in device-independent pixels; kMargin stays free on either side when the window is
// narrow.
constexpr int kCardWidth = 460;
constexpr int kMargin = 16;
constexpr int kPictureHeight = 190;
constexpr int kFigureWidth = 150;

// The backdrop behind the figure, fading from the selection colour at 60 % opacity down to the
// surface colour.
class Picture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 18, 18);
        QLinearGradient fill(0, 0, 0, height());
        QColor top = theme().selected();
        top.setAlphaF(0.6);
        fill.setColorAt(0, top);
        fill.setColorAt(1, theme().surface());
        painter.fillPath(shape, fill);
    }
};

// One dot a page; the current one long and plum, moving from the previous page's dot.
class Dots : public QWidget {
public:
    Dots(const IntroTour *tour, QWidget *parent) : QWidget(parent), _tour(tour) { setFixedHeight(7); }
    int from = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int count = _tour->pageCount();
        const double progress = _tour->dotProgress();
        // A dot is 7 wide at rest and 18 when current. Going from page 0 to page 1 at progress
        // 0.25, dot 0 is 15.25 wide and dot 1 is 9.75. The two shares add up to 1, so the row
        // keeps its total width and doesn't shift during the move.
        auto widthOf = [&](int i) {
            const double on = (i == _tour->page() ? progress : 0) + (i == from ? 1 - progress : 0);
            return 7 + 11 * qBound(0.0, on, 1.0);
        };
        double total = 0;
        for (int i = 0; i < count; ++i)
            total += widthOf(i) + 6;
        // The total counts a gap of 6 for each dot, one more than lies between them, so half a gap
        // is added at the start. Seven dots take 60 + 42 = 102; in a width of 404 the first starts
        // at 151 + 3 = 154.
        double x = (width() - total) / 2 + 3;
        for (int i = 0; i < count; ++i) {
            const double w = widthOf(i);
            // Recovers the share from the width, 7 giving 0 and 18 giving 1, so colour and length
            // change in step.
            const double mix = (w - 7) / 11;
            QColor colour;
            colour.setRgbF(t.divider().redF() + (t.accent().redF() - t.divider().redF()) * mix,
                           t.divider().greenF() + (t.accent().greenF() - t.divider().greenF()) * mix,
                           t.divider().blueF() + (t.accent().blueF() - t.divider().blueF()) * mix);
            QPainterPath dot;
            dot.addRoundedRect(QRectF(x, 0, w, 7), 3.5, 3.5);
            painter.fillPath(dot, colour);
            x += w + 6;
        }
    }

private:
    const IntroTour *_tour;
};

QLabel *centred(TextStyle style, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text keeps Qt from guessing that a string is rich text and reading markup in it.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(theme().font(style));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

IntroTour::IntroTour(MotionServices motion, Timers &timers, bool hiddenFromCaptures, QWidget *parent)
    : QWidget(parent), _motion(motion), _dotMove(timers, theme().motion.frame), _pages(IntroPages::pages(hiddenFromCaptures))
{
    const Theme &t = theme();
    setAccessibleName(tr("Intro"));
    new FocusHold(this); // the keyboard stays on this card while it shows
    _card = new RoundedPanel(24, theme().card(), this);
    auto *column = new QVBoxLayout(_card);
    column->setContentsMargins(28, 20, 28, 20);
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *skip = new Button(Button::Kind::text, tr("Skip intro"), _card);
    skip->setCompact(true);
    top->addWidget(skip);
    column->addLayout(top);
    _picture = new Picture(_card);
    _picture->setFixedHeight(kPictureHeight);
    auto *stage = new QVBoxLayout(_picture);
    stage->setContentsMargins(0, 0, 0, 0);
    stage->addStretch(1);
    column->addWidget(_picture);
    column->addSpacing(18);
    _title = centred(TextStyle::headline, t.ink(), _card);
    QFont bold = _title->font();
    bold.setBold(true);
    _title->setFont(bold);
    _title->setAccessibleName(tr("Title"));
    column->addWidget(_title);
    column->addSpacing(8);
    _body = centred(TextStyle::body, t.softInk(), _card);
    _body->setAccessibleName(tr("Body"));
    column->addWidget(_body);
    column->addSpacing(18);
    _dots = new Dots(this, _card);
    // The step value is ignored because the dots fetch it through dotProgress() when they paint; a
    // repaint is all they need.
    _dotMove.onStep = [this](double) { _dots->update(); };
    column->addWidget(_dots);
    column->addSpacing(16);
    auto *buttons = new QHBoxLayout;
    _back = new Button(Button::Kind::text, tr("Back"), _card);
    _next = new Button(Button::Kind::filled, tr("Next"), _card);
    buttons->addWidget(_back);
    buttons->addStretch(1);
    buttons->addWidget(_next);
    column->addLayout(buttons);

    // Signal to signal: skipping ends the tour from any page exactly as the last page's button
    // does.
    connect(skip, &QAbstractButton::clicked, this, &IntroTour::done);
    connect(_back, &QAbstractButton::clicked, this, [this] { _show(_page - 1); });
    connect(_next, &QAbstractButton::clicked, this, [this] {
        if (_page + 1 < pageCount())
            _show(_page + 1);
        else
            emit done();
    });
    // Comes last because _show() uses the card, labels, dots and buttons created above.
    _show(0);
}

IntroTour::~IntroTour() = default;

void IntroTour::_show(int page)
{
    if (page < 0 || page >= pageCount())
        return;
    // Must be saved before _page is overwritten, since the dots need both ends of the move.
    _fromPage = _page;
    static_cast<Dots *>(_dots)->from = _fromPage;
    _page = page;
    const IntroPage &shown = _pages[page];
    // A new figure restarts the gesture. On the first call the pointer is null, which delete
    // accepts.
    delete _figure;
    _figure = new CharacterFigure(CharacterLook(shown.character), shown.gesture, kFigureWidth, _motion, _picture);
    // Fixing the size to the hint keeps the layout from squeezing or stretching the figure; the
    // stretch above it pushes it to the bottom of the picture.
    _figure->setFixedSize(_figure->sizeHint());
    _picture->layout()->addWidget(_figure);
    _picture->layout()->setAlignment(_figure, Qt::AlignHCenter | Qt::AlignBottom);
    _title->setText(shown.title);
    _body->setText(shown.body);
    _back->setVisible(page > 0);
    // With seven pages, page index 6 is the last and gets the "Start" label.
    _next->setLabel(page + 1 == pageCount() ? tr("Start") : tr("Next"));

    // True for the first page shown from the constructor: there is no previous dot, so the
    // progress goes straight to its end without animation.
    if (_fromPage == _page)
        _dotMove.jump(1);
    else
        _dotMove.start(0, 1, kDotSeconds, clamp01);
    _dots->update();
    // Texts wrap to different heights from page to page, so the card is measured and centred anew.
    _placeCard();
}

void IntroTour::_placeCard()
{
    // A tour 1000 wide gives a card of 460, one 400 wide gives 368, and below 32 the width stops
    // at 0 instead of going negative.
    const int width = qMin(kCardWidth, qMax(0, this->width() - 2 * kMargin));
    // Wrapped labels make the height depend on the width, so the width has to be settled first.
    const int height = _card->layout()->hasHeightForWidth() ? _card->layout()->heightForWidth(width)
                                                             : _card->sizeHint().height();
    _card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void IntroTour::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeCard();
}

void IntroTour::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Alpha 89 of 255 dims the app to about 65 % of its brightness.
    painter.fillRect(rect(), QColor(0, 0, 0, 89));
}

} // namespace zq
