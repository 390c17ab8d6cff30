/*
 * Stacks a bouncing emoji over a caption. A looping tween supplies the phase, each step repaints
 * the Bounce child, and that child reads the phase back from its owner and turns it into lift and
 * squash through poseAt. Under reduced motion the loop is not started and no step callback is set.
 */
#include "app/watch/views/popcorn.h"

#include "app/ui/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace zq {

namespace {

constexpr double bounceSeconds = 0.9;

} // namespace

// The emoji's box, 70 px tall, the emoji standing on its bottom.
class Popcorn::Bounce : public QWidget {
public:
    explicit Bounce(Popcorn *owner) : QWidget(owner), _owner(owner) { setFixedHeight(70); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Pose pose = poseAt(_owner->phase());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QFont font(theme().emojiFamily);
        font.setPixelSize(40);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const QString emoji = QStringLiteral("🍿");
        const QRectF ink = metrics.tightBoundingRect(emoji);
        // Squash and stretch about the bottom centre.
        painter.translate(width() / 2.0, height() - pose.lift);
        // Applied after the move to the foot, so squashing does not shift the ground; at the top
        // of a jump the foot is at 70 - 22 = 48.
        painter.scale(pose.across, pose.up);
        // drawText places the baseline, so the measured ink is offset to put its centre on x = 0
        // and its lowest edge on y = 0.
        painter.drawText(QPointF(-ink.center().x(), -ink.bottom()), emoji);
    }

private:
    Popcorn *_owner;
};

Popcorn::Popcorn(const QString &caption, Timers &timers, bool reduced, QWidget *parent)
    : QWidget(parent), _bounceMove(timers, theme().motion.frame), _bounce(new Bounce(this)), _caption(new QLabel(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(_bounce);
    column->addWidget(_caption);
    // Keeps markup characters in the caption literal.
    _caption->setTextFormat(Qt::PlainText);
    _caption->setText(caption);
    _caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _caption->setWordWrap(true);
    QFont font(theme().sansFamily);
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    _caption->setFont(font);
    QPalette colours = _caption->palette();
    colours.setColor(QPalette::WindowText, theme().onAccent());
    _caption->setPalette(colours);
    auto *shadow = new QGraphicsDropShadowEffect(_caption);
    shadow->setColor(QColor(0, 0, 0, 150));
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 1);
    _caption->setGraphicsEffect(shadow);
    if (!reduced) {
        _bounceMove.onStep = [this](double) { _bounce->update(); };
        _bounceMove.loop(bounceSeconds);
    }
}

Popcorn::~Popcorn() = default;

Popcorn::Pose Popcorn::poseAt(double phase)
{
    // The pose switches in one step rather than blending: at phase 0.12 the emoji is already about
    // 8 px up. Phase 0 gives lift 0, 1.12 wide and 0.88 tall; 0.5 gives 22, 0.96 and 1.04.
    const bool grounded = phase < 0.12 || phase > 0.88;
    return {22 * std::abs(std::sin(std::numbers::pi * phase)), grounded ? 1.12 : 0.96, grounded ? 0.88 : 1.04};
}

} // namespace zq
