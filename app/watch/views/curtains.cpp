#include "app/watch/views/curtains.h"

#include "app/ui/theme.h"
#include "zq_paint/canvas.h"
#include "zq_paint/easing.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

constexpr double closedShare = 0.5;
constexpr double openShare = 0.07;
constexpr double moveSeconds = 1.4;
constexpr int valanceHeight = 26;

const QColor wine(0x7E, 0x2E, 0x40);
const QColor rose(0xB4, 0x48, 0x5C);
const QColor lightRose(0xCB, 0x65, 0x77);
const QColor gold(0xFF, 0xDF, 0x94);

// The fold of one pleat, dark at its edges and lit in its middle.
QLinearGradient pleatGradient(double left, double right)
{
    QLinearGradient gradient(left, 0, right, 0);
    gradient.setColorAt(0.0, wine);
    gradient.setColorAt(0.25, rose);
    gradient.setColorAt(0.5, lightRose);
    gradient.setColorAt(0.75, rose);
    gradient.setColorAt(1.0, wine);
    return gradient;
}

// One curtain panel; the left one has its inner edge on the right.
class CurtainPanel : public QWidget {
public:
    CurtainPanel(bool left, QWidget *parent) : QWidget(parent), _left(left) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const double w = width(), h = height();
        if (w <= 0)
            return;
        QPainter painter(this);
        // The pleats and the inner shadow change only across: one row of them is drawn when the
        // width changes, and stretched down the panel in bands, so a frame of moving curtains and
        // a reaction passing over them cost a copy rather than a fill of every pleat.
        const double ratio = devicePixelRatioF();
        const int columns = std::max(1, int(std::ceil(w * ratio)));
        if (_row.width() != columns || _rowRatio != ratio) {
            _row = QImage(columns, 1, QImage::Format_ARGB32_Premultiplied);
            _row.fill(Qt::transparent);
            _rowRatio = ratio;
            QPainter row(&_row);
            row.setRenderHint(QPainter::Antialiasing);
            row.setPen(Qt::NoPen);
            row.scale(ratio, 1);
            row.fillRect(QRectF(0, 0, w, 1), wine);
            const int n = Curtains::pleatCount(w);
            for (int i = 0; i < n; ++i) {
                const double from = i * w / n, to = (i + 1) * w / n;
                row.setBrush(pleatGradient(from, to));
                // Half a pixel more hides the seams between pleats.
                row.drawRect(QRectF(from, 0, to + 0.5 - from, 1));
            }
            row.setBrush(QColor(0, 0, 0, 0x33));
            row.drawRect(_left ? QRectF(w - 6, 0, 6, 1) : QRectF(0, 0, 6, 1));
        }
        drawImageInBands(painter, QRectF(0, 0, w, h), _row, QRectF(0, 0, _row.width(), 1));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor tie = gold;
        tie.setAlphaF(0.85);
        painter.setBrush(tie);
        const double tieX = _left ? w - 4 : 4;
        painter.drawRoundedRect(QRectF(tieX - 4, 0.62 * h - 9, 8, 18), 4, 4);
        // The shadow lies over the tie-back too.
        QPainterPath tieShape;
        tieShape.addRoundedRect(QRectF(tieX - 4, 0.62 * h - 9, 8, 18), 4, 4);
        painter.setClipPath(tieShape);
        painter.setBrush(QColor(0, 0, 0, 0x33));
        painter.drawRect(_left ? QRectF(w - 6, 0, 6, h) : QRectF(0, 0, 6, h));
    }

private:
    bool _left;
    QImage _row;
    double _rowRatio = 0;
};

// The scalloped pelmet across the top.
class Valance : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const double w = width(), h = height();
        if (w <= 0)
            return;
        const int n = Curtains::scallopCount(w);
        QPainterPath edge(QPointF(0, 0));
        edge.lineTo(w, 0);
        edge.lineTo(w, 0.6 * h);
        for (int d = n; d >= 1; --d)
            edge.quadTo((d - 0.5) * w / n, 1.25 * h, (d - 1) * w / n, 0.6 * h);
        edge.closeSubpath();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fall(0, 0, 0, h);
        fall.setColorAt(0, wine);
        fall.setColorAt(1, rose);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fall);
        painter.drawPath(edge);
        QColor trim = gold;
        trim.setAlphaF(0.5);
        painter.setPen(QPen(trim, 1.5));
        painter.drawLine(QPointF(0, 0.2 * h), QPointF(w, 0.2 * h));
    }
};

} // namespace

Curtains::Curtains(Timers &timers, bool reduced, QWidget *parent)
    : QWidget(parent), _reduced(reduced), _move(timers, theme().motion.frame), _left(new CurtainPanel(true, this)),
      _right(new CurtainPanel(false, this)), _valance(new Valance(this))
{
    _move.onStep = [this](double share) {
        _share = share;
        _place();
    };
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _place();
}

Curtains::~Curtains() = default;

int Curtains::pleatCount(double width)
{
    return std::max(3, static_cast<int>(std::lround(std::max(0.0, width) / 26)));
}

int Curtains::scallopCount(double width)
{
    return std::max(6, static_cast<int>(std::lround(std::max(0.0, width) / 40)));
}

void Curtains::setOpen(bool open)
{
    if (open == _open)
        return;
    _open = open;
    const double target = open ? openShare : closedShare;
    if (_reduced) {
        _move.jump(target);
        _share = target;
        _place();
        return;
    }
    // A change in mid-move starts from where the panels stand.
    _move.start(_share, target, moveSeconds, inOut);
}

void Curtains::resizeEvent(QResizeEvent *)
{
    _place();
}

void Curtains::_place()
{
    const int w = width(), h = height();
    const int panel = static_cast<int>(std::lround(_share * w));
    _left->setGeometry(0, 0, panel, h);
    _right->setGeometry(w - panel, 0, panel, h);
    _valance->setGeometry(0, 0, w, valanceHeight);
    _valance->raise();
}

} // namespace zq
