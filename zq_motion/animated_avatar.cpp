/*
 * Animates a picture avatar by choosing a clock, turning clock time into a pose and painting the
 * result. _schedule() is the one place that starts or stops ticks; the constructor, setConfig(),
 * setMuted() and the budget's listener all lead to it. Each tick runs _advance(), which updates
 * _time and emits changed(), and the owner then calls paint(), which reads that state without
 * altering it.
 */
#include "zq_motion/animated_avatar.h"

#include "zq_paint/text_block.h"
#include "zq_motion/pose.h"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

bool isFloat(const QString &motion)
{
    return motion == QLatin1String("float");
}

// Rounding down keeps the result in [0, 1) for negative input too: -0.25 gives 0.75.
double frac(double x)
{
    return x - std::floor(x);
}

// Draws `text` at `size` with its left edge at `left` and its bottom at `bottom`, turned by
// `rotation` about its own centre.
void emoji(QPainter &p, const QString &text, double size, double left, double bottom, double rotation = 0)
{
    TextStyle style;
    style.size = size;
    const TextBlock block = TextBlock::layout(text, style);
    const QSizeF s = block.size();
    p.save();
    p.translate(left + s.width() / 2, bottom - s.height() / 2);
    if (rotation != 0)
        p.rotate(rotation * 180 / M_PI);
    block.draw(p, QPointF(-s.width() / 2, -s.height() / 2));
    p.restore();
}

} // namespace

QString AnimatedAvatarSymbols::styleOf(const QString &symbol)
{
    // The whole symbol must occur in a list, not just one of its characters.
    static const QString bursts = QString::fromUtf8("\U0001F389\U0001F38A\u2728\u2B50\U0001F31F\U0001F44F\u270B");
    // Matching by substring lets the cloud match with or without its variation selector. An empty
    // symbol would count as a burst, but paint() asks only when there is a symbol.
    static const QString falls = QString::fromUtf8("\U0001F4A7\u2601\uFE0F\U0001F343\U0001F319\U0001F305");
    if (bursts.contains(symbol))
        return QStringLiteral("burst");
    if (falls.contains(symbol))
        return QStringLiteral("fall");
    return QStringLiteral("rise");
}

// _config is declared first, so it already holds the moved value when _shown and _motion are read
// from it.
AnimatedAvatar::AnimatedAvatar(Config config, MotionServices services, QObject *parent)
    : QObject(parent)
    , _config(std::move(config))
    , _services(services)
    , _shown(_config.image)
    , _created(services.clock.now())
    , _motion(_config.motion)
    , _offset(nextRestingOffset())
{
    _listener = _services.budget.addListener([this] { _schedule(); });
    // The first scheduling waits for the event loop. The id is cleared when the timer fires, so
    // the destructor cancels it only while it is pending.
    _firstFrame = _services.timers.singleShot(0, [this] {
        _firstFrame = 0;
        _schedule();
    });
}

// Every callback registered here captures this, so each one must be withdrawn before the object
// goes.
AnimatedAvatar::~AnimatedAvatar()
{
    _services.budget.removeListener(_listener);
    if (_firstFrame)
        _services.timers.cancel(_firstFrame);
    if (_idleTimer)
        SharedTicks::unsubscribe(_services.timers, _idleTimer);
    if (_ticker)
        _services.frames.cancel(_ticker);
}

qint64 AnimatedAvatar::_stopwatchMicros() const
{
    return std::llround((_services.clock.now() - _created) * 1e6);
}

void AnimatedAvatar::setConfig(Config config)
{
    // Compared before the move below overwrites the old motion and symbol.
    const bool restart = config.motion != _config.motion || config.symbol != _config.symbol;
    _config = std::move(config);
    if (!_config.image.isNull())
        _shown = _config.image;
    if (restart) {
        // _advance() measures from _start, so moving it to now makes the new gesture begin at time
        // 0.
        _start = _stopwatchMicros();
        _time = 0;
        if (!isFloat(_config.motion))
            _services.budget.wake();
    }
    _motion = _config.motion;
    _schedule();
    emit changed();
}

void AnimatedAvatar::setMuted(bool muted)
{
    if (muted == _muted)
        return;
    _muted = muted;
    _schedule();
}

// Brings the running clocks in line with the current state: display frames, shared idle ticks or
// neither, never both. A clock that should keep running is left alone, so repeated calls are
// harmless and do not restart it.
void AnimatedAvatar::_schedule()
{
    const MotionBudget &budget = _services.budget;
    auto stopTicker = [this] {
        if (_ticker) {
            _services.frames.cancel(_ticker);
            _ticker = 0;
        }
    };
    auto stopTimer = [this] {
        if (_idleTimer) {
            SharedTicks::unsubscribe(_services.timers, _idleTimer);
            _idleTimer = 0;
        }
    };
    if (_config.reduced || _muted || budget.paused()) {
        stopTicker();
        // Particles need the full frame rate, so a symbol puts even the resting motion on display
        // frames.
        stopTimer();
    } else if (!isFloat(_config.motion) || !_config.symbol.isEmpty()) {
        if (!_ticker)
            _ticker = _services.frames.start([this] { _advance(); });
        stopTimer();
    } else if (budget.awake() && !budget.lowPower()) {
        stopTicker();
        if (!_idleTimer)
            _idleTimer = SharedTicks::subscribe(_services.timers, MotionBudget::idleFrameSeconds(), [this] { _advance(); });
    } else {
        stopTicker();
        stopTimer();
    }
}

void AnimatedAvatar::_advance()
{
    // Time is taken from the clock rather than summed per tick, so late or dropped ticks do not
    // slow the motion. After a pause it jumps to where it would have been.
    _time = double(_stopwatchMicros() - _start) / 1e6;
    emit changed();
}

QSizeF AnimatedAvatar::boxSize() const
{
    // A negative, infinite or NaN size becomes 0, and paint() then draws nothing.
    const double s = std::isfinite(_config.size) ? std::max(0.0, _config.size) : 0;
    return {1.4 * s, 1.5 * s};
}

void AnimatedAvatar::paint(QPainter &p) const
{
    // Taken back from the box so that paint() uses the cleaned size, not the raw config value.
    const double S = boxSize().width() / 1.4;
    if (!(S > 0))
        return;
    const QSizeF box = boxSize();
    const double bottom = box.height(), centre = box.width() / 2;
    const QString motion = _motion.isNull() ? _config.motion : _motion;
    const double t = _time + (isFloat(motion) ? _offset : 0);
    const Pose pose = poseFor(motion, t, S, _config.reduced);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // The picture, fitted ("contain") into its square on the bottom edge, moved about the square's
    // bottom centre.
    const double side = std::max(0.0, _config.imageScale) * S;
    if (!_shown.isNull() && side > 0) {
        const QSizeF fitted = QSizeF(_shown.size()).scaled(side, side, Qt::KeepAspectRatio);
        p.save();
        p.translate(centre, bottom);
        p.translate(pose.dx, pose.dy);
        p.rotate(pose.rotation * 180 / M_PI);
        // The mirroring sits innermost, so it flips the picture but not the direction of its shift
        // or turn.
        p.scale(pose.scaleX * (_config.mirrored ? -1 : 1), pose.scaleY);
        // With S = 100 and imageScale 1, a 200×100 picture is fitted to 100×50 and spans y from
        // -75 to -25, centred in its square.
        p.drawImage(QRectF(-fitted.width() / 2, -side + (side - fitted.height()) / 2, fitted.width(), fitted.height()), _shown);
        p.restore();
    }

    // The badge follows the picture's shift and turn, not its scale or mirroring.
    if (!_config.badge.isEmpty())
        emoji(p, _config.badge, 0.24 * S, centre - 0.12 * S + pose.dx, bottom - (0.86 * S - pose.dy), pose.rotation);

    if (!_config.symbol.isEmpty()) {
        const int n = _config.reduced ? 3 : 6;
        const QString style = AnimatedAvatarSymbols::styleOf(_config.symbol);
        const bool burst = style == QLatin1String("burst"), fall = style == QLatin1String("fall");
        for (int i = 0; i < n; ++i) {
            const double d = double(i) / n;
            // d spaces the particles evenly through the cycle. In reduced mode they stand still,
            // at progress 0.3, 0.43 and 0.57 for the three of them.
            const double progress = _config.reduced ? 0.3 + 0.4 * d : frac(_time * (burst ? 0.7 : 0.45) + d);
            double x, y;
            if (burst) {
                // The angles scatter between 27° and 153°, and odd particles are mirrored. The
                // squared term below pulls them down again late in the flight. y counts upwards
                // from the box's bottom.
                const double theta = M_PI * (0.15 + 0.7 * frac(0.618 * i));
                x = 0.55 * S * progress * std::cos(theta) * (i % 2 == 1 ? -1 : 1);
                y = S * (0.85 + 0.45 * progress * std::sin(theta) - 0.25 * progress * progress);
            } else if (fall) {
                x = 0.22 * S * std::sin(2 * M_PI * (0.8 * progress + d));
                y = S * (1.25 - 0.75 * progress);
            } else {
                x = 0.28 * S * std::sin(2 * M_PI * (1.5 * progress + d));
                y = S * (0.72 + 0.55 * progress);
            }
            // Opacity is 0 at both ends of the cycle, which hides the jump when progress wraps
            // from 1 to 0.
            const double opacity = _config.reduced ? 0.9 : std::clamp(std::sin(M_PI * progress), 0.0, 1.0);
            if (!(opacity > 0))
                continue;
            p.save();
            p.setOpacity(p.opacity() * opacity);
            emoji(p, _config.symbol, 0.17 * S * (0.85 + 0.3 * d), centre - 0.1 * S + x, bottom - y);
            p.restore();
        }
    }
    p.restore();
}

} // namespace zq
