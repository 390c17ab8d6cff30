/*
 * Decides when one character view redraws, and paints it. _schedule() picks a state from the
 * configuration, the muted flag and the motion budget: nothing running, a per-frame ticker while a
 * gesture plays, or shared idle ticks while the view rests. The callbacks turn a stopwatch reading
 * into _time and emit changed() when it differs; paint() reads _time and never advances it.
 * Setters, budget notices and the end of a gesture lead back to _schedule(), which may be called
 * repeatedly because it starts nothing that already runs.
 */
#include "zq_motion/character/drawn_character.h"

#include "zq_motion/animated_avatar.h"
#include "zq_paint/canvas.h"
#include "zq_paint/text_block.h"
#include "zq_paint/text_sprites.h"
#include "zq_motion/character/idle_images.h"
#include "zq_motion/character/renderer.h"
#include "zq_motion/character/rig.h"
#include "zq_motion/character/symbol_flight.h"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

constexpr double kBlinkCycle = 4.6;
constexpr double kBlinkStart = 4.3; // a blink, with a margin, lies in 4.3 … 4.6 of the cycle

bool isIdle(const QString &gesture)
{
    return gesture == QLatin1String("idle");
}

// fmod keeps the sign of its first argument, so a negative time is shifted up by one cycle: -1
// gives 3.6.
double cyclePhase(double t)
{
    const double p = std::fmod(t, kBlinkCycle);
    return p < 0 ? p + kBlinkCycle : p;
}

// Draws one frame of the view: the cached still image at rest, vectors while a gesture plays or
// the character sleeps.
struct CharacterPainter {
    const DrawnCharacter::Config &view;
    double time;
    double offset; // the view's phase offset when the gesture is "idle", else 0
    double pixelRatio;

    void paint(QPainter &canvas, const QSizeF &size) const
    {
        const double t = time;
        const double W = size.width(), H = size.height();
        // A finished gesture rests on the same still as "idle", so the switch needs no new
        // configuration; a sleeping character takes the vector path at any time.
        if ((isIdle(view.gesture) || t >= Rig::kGestureSeconds) && !view.sleeping) {
            const Rig rig = Rig::sample(QStringLiteral("idle"), t + offset, view.reduced);
            // One flag carries the eyes, set when the sampled openness is below 0.5. Breathing is
            // not part of the image: it comes from moving the still by dy.
            const IdleImages::Still still = IdleImages::still(view.look, size, rig.eyes < 0.5, view.peeking, pixelRatio);
            if (still.image.isNull() || still.used.isEmpty())
                return;
            const double k = std::min(W / 400, H / 460);
            // Whole device pixels keep the still image a plain copy instead of a resampling; only its
            // drawn part is copied.
            const double dy = std::round(rig.bob * k * pixelRatio) / pixelRatio;
            const QRect used = still.used;
            const QRectF target(used.x() / pixelRatio, dy + used.y() / pixelRatio, used.width() / pixelRatio, used.height() / pixelRatio);
            canvas.save();
            // Filtered only when it is not a plain pixel-for-pixel copy (mirrored or not): a filter
            // at whole pixels changes nothing but would round the copy differently either way round.
            const QTransform device = canvas.deviceTransform();
            const QRectF onDevice = device.mapRect(target);
            // mapRect returns a normalized rectangle, so a mirrored view still has a positive
            // width and can pass; a rotated or sheared one fails on the transform type.
            const bool pixelForPixel = device.type() <= QTransform::TxScale && std::abs(onDevice.width() - used.width()) < 1e-6
                                       && std::abs(onDevice.height() - used.height()) < 1e-6
                                       && std::abs(onDevice.x() - std::round(onDevice.x())) < 1e-6
                                       && std::abs(onDevice.y() - std::round(onDevice.y())) < 1e-6;
            canvas.setRenderHint(QPainter::SmoothPixmapTransform, !pixelForPixel);
            canvas.setRenderHint(QPainter::Antialiasing, false); // the still's own edges are transparent
            drawImageInBands(canvas, target, still.image, QRectF(used));
            canvas.restore();
            return;
        }
        DrawOptions options;
        options.gesture = view.gesture;
        options.time = t + offset;
        options.reduced = view.reduced;
        options.sleeping = view.sleeping;
        options.peeking = view.peeking;
        CharacterRenderer::draw(canvas, size, view.look, options);
        if (!view.symbol.isEmpty() && !isIdle(view.gesture) && t < Rig::kGestureSeconds)
            _symbols(canvas, size, t);
    }

private:
    // The gesture's emoji floating about the character.
    void _symbols(QPainter &canvas, const QSizeF &size, double t) const
    {
        const auto measure = [](const QString &symbol, double textSize) {
            TextStyle text;
            text.size = textSize;
            return TextSprites::size(symbol, text);
        };
        for (const SymbolSpot &spot : symbolSpots(view.symbol, view.look, size, t, view.reduced, measure)) {
            TextStyle text;
            text.size = spot.textSize;
            canvas.save();
            canvas.setOpacity(canvas.opacity() * spot.opacity);
            TextSprites::draw(canvas, view.symbol, text, spot.box.topLeft());
            canvas.restore();
        }
    }
};

} // namespace

DrawnCharacter::DrawnCharacter(Config config, MotionServices services, QObject *parent)
    : QObject(parent)
    , _config(std::move(config))
    , _services(services)
    , _created(services.clock.now())
    , _offset(nextRestingOffset())
{
    _listener = _services.budget.addListener([this] { _schedule(); });
    // Like a view's first layout: decide how frames come once the current event is done.
    _firstFrame = _services.timers.singleShot(0, [this] {
        // Cleared first, so that the destructor does not cancel a timer that has already fired.
        _firstFrame = 0;
        _schedule();
    });
}

DrawnCharacter::~DrawnCharacter()
{
    // The listener goes first: it captures this, and a notice during the teardown could otherwise
    // start a ticker again.
    _services.budget.removeListener(_listener);
    if (_firstFrame)
        _services.timers.cancel(_firstFrame);
    _stopAll();
}

qint64 DrawnCharacter::_stopwatchMicros() const
{
    return std::llround((_services.clock.now() - _created) * 1e6);
}

double DrawnCharacter::_elapsed() const
{
    return double(_stopwatchMicros() - _start) / 1e6;
}

bool DrawnCharacter::_greeting() const
{
    return !isIdle(_config.gesture) && _elapsed() < Rig::kGestureSeconds;
}

double DrawnCharacter::_painterOffset() const
{
    return isIdle(_config.gesture) ? _offset : 0;
}

void DrawnCharacter::_setTime(double time)
{
    if (time == _time)
        return;
    _time = time;
    emit changed();
}

void DrawnCharacter::setConfig(Config config)
{
    const bool restart = config.gesture != _config.gesture || config.replay != _config.replay;
    _config = std::move(config);
    if (restart) {
        _start = _stopwatchMicros();
        _time = 0;
        if (!isIdle(_config.gesture))
            _services.budget.wake();
    }
    _schedule();
    // Emitted even when the time stood still, since the look, width or mirroring may have changed.
    emit changed();
}

void DrawnCharacter::setMuted(bool muted)
{
    if (muted == _muted)
        return;
    _muted = muted;
    // The stopwatch runs on while muted: a gesture muted at 2 s and shown again after 10 s is
    // over, and the view comes back resting.
    _schedule();
}

void DrawnCharacter::_schedule()
{
    MotionBudget &budget = _services.budget;
    // _time keeps its last value here, so the view freezes on the frame it showed.
    if (_config.reduced || _muted || budget.paused()) {
        _stopAll();
        return;
    }
    if (_greeting()) {
        if (_idleTimer) {
            SharedTicks::unsubscribe(_services.timers, _idleTimer);
            _idleTimer = 0;
        }
        if (!_ticker)
            _ticker = _services.frames.start([this] { _advance(); });
        return;
    }
    if (_ticker) {
        _services.frames.cancel(_ticker);
        _ticker = 0;
    }
    if (budget.lowPower() || !budget.awake()) {
        _draining = true;
        double time = _elapsed();
        // With no idle timer left to finish a blink, never come to rest inside one: move on to
        // the blink's end, where the eyes are open again.
        if (!_idleTimer) {
            const double phase = cyclePhase(time + _painterOffset());
            // At time 9.0 with offset 0 the phase is 4.4, inside the blink, so 0.2 is added and
            // the view rests at 9.2, the start of a new cycle.
            if (phase >= kBlinkStart)
                time += kBlinkCycle - phase;
        }
        _setTime(time);
    } else {
        _draining = false;
        _setTime(_elapsed());
        if (!_idleTimer)
            _idleTimer = SharedTicks::subscribe(_services.timers, MotionBudget::idleFrameSeconds(), [this] { _idleTick(); });
    }
}

void DrawnCharacter::_advance()
{
    // A slot on changed() may call back and stop the ticker, for example through setMuted(), so
    // _ticker is tested afterwards. Once the gesture is over, _schedule() swaps the ticker for the
    // resting state.
    _setTime(_elapsed());
    if (_ticker && !_greeting())
        _schedule();
}

void DrawnCharacter::_idleTick()
{
    const double elapsed = _elapsed();
    // One elapsed value serves both the test and the frame, so the last tick is known to lie
    // outside the blink. At phase 4.4 the ticks go on; at 0.05 they end.
    if (_draining && cyclePhase(elapsed + _painterOffset()) < kBlinkStart) {
        SharedTicks::unsubscribe(_services.timers, _idleTimer);
        _idleTimer = 0;
    }
    _setTime(elapsed);
}

void DrawnCharacter::_stopAll()
{
    if (_ticker) {
        _services.frames.cancel(_ticker);
        _ticker = 0;
    }
    if (_idleTimer) {
        SharedTicks::unsubscribe(_services.timers, _idleTimer);
        _idleTimer = 0;
    }
}

QSizeF DrawnCharacter::size() const
{
    const double w = std::isfinite(_config.width) ? std::max(0.0, _config.width) : 0;
    return {w, w * 460 / 400};
}

void DrawnCharacter::paint(QPainter &painter, double pixelRatio) const
{
    if (!std::isfinite(pixelRatio) || pixelRatio <= 0)
        pixelRatio = 2;
    const QSizeF s = size();
    painter.save();
    if (_config.mirrored) {
        // Together these map x to width - x, which keeps the mirrored figure inside the same box.
        painter.translate(s.width(), 0);
        painter.scale(-1, 1);
    }
    CharacterPainter{_config, _time, _painterOffset(), pixelRatio}.paint(painter, s);
    painter.restore();
}

QImage DrawnCharacter::grab(double pixelRatio) const
{
    if (!std::isfinite(pixelRatio) || pixelRatio <= 0)
        pixelRatio = 2;
    const QSizeF s = size();
    // Rounded up so that a fractional size loses no edge: width 101 at ratio 1.5 gives 152 by 175
    // pixels. A width of 0 gives a null image, returned before a painter is opened on it.
    QImage image(int(std::ceil(s.width() * pixelRatio)), int(std::ceil(s.height() * pixelRatio)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, pixelRatio);
    return image;
}

} // namespace zq
