/*
 * Plays a spark in a widget from its first frame to a single onDone call. ShowFrame does the
 * drawing: it lays out the texts for the current scale, paints the scene with the texts over it
 * and applies the fade. SparkPlayer supplies the time: a periodic timer reads the clock into _t
 * and asks for a repaint, while a one-shot timer ends the show. A click, Esc, an assistive press
 * and that timer all meet in _finish, which lets just the first through. Avatar and character
 * pictures arrive by signal and join the frame then.
 */
#include "zq_scenes/spark_player.h"

#include "zq_scenes/cinema.h"
#include "zq_scenes/glow_sprites.h"

#include "zq_core/assets.h"
#include "zq_core/device_settings.h"
#include "zq_core/text.h"
#include "zq_motion/character/painter.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zq {

std::array<QColor, 3> sparkColours(const QStringList &palette)
{
    std::array<QColor, 3> colours;
    if (palette.size() >= 3) {
        // One bad entry rejects the whole palette, so spark and default colours never mix; entries
        // past the third are ignored.
        bool good = true;
        for (int i = 0; i < 3 && good; ++i) {
            const QString entry = palette[i].trimmed();
            // Exactly six hexadecimal digits; anything else is a broken palette, not a colour.
            const auto colour = entry.size() == 6 ? tryRgb(entry) : std::nullopt;
            good = colour.has_value();
            if (good)
                colours[size_t(i)] = *colour;
        }
        if (good)
            return colours;
    }
    for (int i = 0; i < 3; ++i)
        colours[size_t(i)] = rgb(Catalogue::defaultPalette[i]);
    return colours;
}

QString sparkDetail(const QString &note, const Spark &spark)
{
    // A note of nothing but blanks counts as no note and gives way to the spark's detail.
    const QString trimmed = note.trimmed();
    const QString text = trimmed.isEmpty() ? spark.detail : trimmed;
    // Cutting by code units first bounds the grapheme scan of a hostile text.
    return graphemeCut(utf16Cut(text, kMaxMessage * 8), kMaxMessage);
}

bool sparkReduceMotion(const DeviceSettings &settings, bool platformDisablesAnimations)
{
    return platformDisablesAnimations || settings.reduceMotion();
}

ShowFrame::ShowFrame(const Spark &spark, const QString &note, bool partner, bool reduceMotion)
    : id(spark.id)
    , title(graphemeCut(utf16Cut(spark.title, kMaxMessage * 8), kMaxMessage))
    , detail(sparkDetail(note, spark))
    , colours(sparkColours(spark.palette))
    , partner(partner)
    , reduceMotion(reduceMotion)
{
}

QString ShowFrame::label() const
{
    return QStringLiteral("Special message: ") + detail + QStringLiteral(". Click to dismiss.");
}

double ShowFrame::opacityAt(double t, double seconds, bool reduceMotion)
{
    if (reduceMotion)
        return 1;
    // The smaller ramp wins. In a 4 s show, t = 0.15 gives 0.15 / 0.3 = 0.5 and t = 3.8 gives 0.2
    // / 0.4 = 0.5; between the ramps both exceed 1 and are clamped.
    return kit::clamp01(std::min(t / 0.3, (seconds - t) / 0.4));
}

TextBlock ShowFrame::_ink(const QString &text, double size, int weight, double k, double width, int maxLines) const
{
    TextStyle style;
    style.family = fontFamily;
    style.size = size * k;
    style.weight = weight;
    style.align = Qt::AlignHCenter;
    style.maxLines = maxLines;
    style.ellipsis = true;
    style.colour = colours[2];
    return TextBlock::layout(text, style, width);
}

const ShowFrame::Texts &ShowFrame::_texts(double k) const
{
    // Only scale and family are compared. The title, detail and ink colour are baked into the
    // layouts, so changing them after the first paint has no effect on the cached texts.
    if (_cache.k == k && _cache.family == fontFamily)
        return _cache;
    _cache.k = k;
    _cache.family = fontFamily;
    _cache.title = _ink(title, 18, 500, k, 1440 * k, 0);
    // The card is 1040 wide with 40 of padding on either side; paint starts the text at the same
    // 40.
    _cache.card = _ink(detail, 27, 600, k, (1040 - 80) * k, 3);
    TextStyle hint;
    hint.family = fontFamily;
    hint.size = 13 * k;
    hint.align = Qt::AlignHCenter;
    _cache.hint = TextBlock::layout(ShowFrame::hint(), hint, 1440 * k);
    return _cache;
}

void ShowFrame::paint(Canvas &canvas, const QSizeF &size, double t) const
{
    const StageFit fit = fitStage(size);
    // A size that leaves no room for the stage draws nothing, and no text is laid out at a zero or
    // negative scale.
    if (fit.k <= 0)
        return;
    SceneCanvas scene;
    scene.id = id;
    scene.t = t;
    scene.colors = colours;
    scene.partner = partner;
    scene.reduceMotion = reduceMotion;
    scene.avatar = avatar;
    scene.avatarScale = 1;
    scene.characters = characters;
    scene.title = title;
    scene.detail = detail;
    scene.fontFamily = fontFamily;
    scene.paint(canvas, size);

    const double k = fit.k;
    // Maps stage coordinates to the canvas, so the positions below are written for the unscaled
    // stage.
    auto at = [&](double x, double y) { return QPointF(fit.ox + x * k, fit.oy + y * k); };
    const Texts &texts = _texts(k);
    QPainter &p = canvas.painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const bool cinema = isCinema(id);
    // Drawn after the scene so that title and card lie over it; a cinema spark gets just the hint.
    if (!cinema) {
        texts.title.draw(p, at(0, 32));
        QPainterPath card;
        const QRectF box(at(200, 703), QSizeF(1040 * k, 126 * k));
        card.addRoundedRect(box, 26 * k, 26 * k);
        p.fillPath(card, withAlpha(colours[0], 0.96));
        // Centred by the laid-out height: at scale 1, text 90 high starts at 703 + (126 - 90) / 2
        // = 721.
        texts.card.draw(p, QPointF(box.left() + 40 * k, box.top() + (box.height() - texts.card.size().height()) / 2));
    }
    texts.hint.draw(p, at(0, 859), cinema ? QColor(255, 255, 255, 179) : colours[2]);
    p.restore();
}

void ShowFrame::paint(QPainter &painter, const QSizeF &size, double t, double opacity) const
{
    // Written as a negation so that a NaN opacity is turned away too.
    if (!(opacity > 0))
        return;
    Canvas canvas(painter);
    // The fade applies to the finished picture, not to each of its overlapping parts.
    if (opacity < 1)
        canvas.beginLayer(opacity, QPainter::CompositionMode_SourceOver, QRectF(QPointF(0, 0), size));
    paint(canvas, size, t);
    if (opacity < 1)
        canvas.endLayer();
}

// The player as one button for assistive technology; pressing it dismisses the show.
class SparkPlayerAccessible : public QAccessibleWidget {
public:
    explicit SparkPlayerAccessible(SparkPlayer *player)
        : QAccessibleWidget(player, QAccessible::Button)
    {
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // Takes the same path as a click, so a press after the show has ended does nothing.
        if (name == pressAction())
            static_cast<SparkPlayer *>(widget())->_finish();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {QStringLiteral("Esc")}; }
};

namespace {

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    // Qt asks the factory about other classes as well; null leaves those to their own interfaces.
    if (className == QLatin1String("zq::SparkPlayer") && object && object->isWidgetType())
        return new SparkPlayerAccessible(static_cast<SparkPlayer *>(object));
    return nullptr;
}

void installAccessibleFactory()
{
    // A function-local static runs its initializer once, so later players don't register the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

QList<ImageProvider> SparkPlayer::defaultCharacters()
{
    QList<ImageProvider> providers;
    for (const char *name : {"bunny", "panda", "cat", "penguin"})
        providers.append(fileImageProvider(findAsset(QStringLiteral("characters/%1.png").arg(QLatin1String(name)))));
    return providers;
}

double SparkPlayer::showSeconds(const QString &sparkId, bool reduceMotion, double fallbackSeconds)
{
    // Order matters: reduced motion overrides even a spark with a length of its own.
    if (reduceMotion)
        return 3.0;
    if (const auto seconds = cinemaLength(sparkId))
        return *seconds;
    // std::clamp would pass a NaN through, so non-finite values are caught first. Finite ones are
    // bounded: 2 becomes 3 and 9 becomes 5.
    if (!std::isfinite(fallbackSeconds))
        return 4.0;
    return std::clamp(fallbackSeconds, 3.0, 5.0);
}

SparkPlayer::SparkPlayer(Fields fields, Clock &clock, Timers &timers, QWidget *parent)
    : QWidget(parent)
    , spark(std::move(fields.spark))
    , note(std::move(fields.note))
    , avatar(std::move(fields.avatar))
    , onDone(std::move(fields.onDone))
    , partner(fields.partner)
    , reduceMotion(fields.reduceMotion)
    , fallbackSeconds(fields.fallbackSeconds)
    , characters(std::move(fields.characters))
    , _clockSource(clock)
    , _timers(timers)
    , _frame(spark, note, partner, reduceMotion)
{
    // _frame was built from the spark and note members, not from fields, whose contents had
    // already been moved out; those members must stay initialized ahead of it.
    installAccessibleFactory();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(false);
    _frame.fontFamily = font().family();
    setAccessibleName(_frame.label());

    // The show's clock: rises linearly over the duration, in whole milliseconds.
    _duration = std::round(_seconds() * 1000) / 1000;
    _start = _clockSource.now();
    _ticker = _timers.periodic(1.0 / 60, [this] { _tick(); });
    // Both timer ids are zeroed so the destructor holds no stale ones. _t is set to the exact end,
    // as the last tick may fall short of it, and _finish comes last because onDone may destroy the
    // player.
    _completion = _timers.singleShot(_duration, [this] {
        _completion = 0;
        _timers.cancel(_ticker);
        _ticker = 0;
        _t = _seconds();
        update();
        _finish();
    });

    if (avatar) {
        _avatarStream = avatar();
        if (_avatarStream) {
            // The show doesn't wait for the picture: frames are painted without it until the
            // signal brings it.
            _avatarListener = connect(_avatarStream.get(), &ImageStream::imageReady, this, [this](const QImage &image) {
                _frame.avatar = image;
                update();
            });
        }
    }
    if (spark.id == QLatin1String("parade")) {
        // At most the first four providers are used; an empty provider or a null stream is passed
        // over without being replaced by a later one.
        for (const ImageProvider &provider : characters.mid(0, 4)) {
            if (!provider)
                continue;
            auto stream = provider();
            if (!stream)
                continue;
            // Pictures are appended as they arrive, so their order follows loading, not the
            // provider list.
            connect(stream.get(), &ImageStream::imageReady, this, [this](const QImage &image) {
                _frame.characters.append(image);
                update();
            });
            _characterStreams.append(std::move(stream));
        }
    }
}

SparkPlayer::~SparkPlayer()
{
    if (_avatarListener && _avatarStream)
        disconnect(_avatarListener);
    // Both callbacks capture this, so they must be cancelled before the player is gone.
    _timers.cancel(_ticker);
    _timers.cancel(_completion);
    // The kept glows and vignettes belong to this show's window size; nothing else needs them.
    SceneSprites::clear();
}

double SparkPlayer::_seconds() const
{
    return showSeconds(spark.id, reduceMotion, fallbackSeconds);
}

void SparkPlayer::_tick()
{
    // Time comes from the clock, not from counting ticks, so late or dropped ticks don't slow the
    // show. One second into a 4 s show gives 0.25, and _t becomes 1.
    const double value = _duration > 0 ? kit::clamp01((_clockSource.now() - _start) / _duration) : 1.0;
    _t = value * _seconds();
    update();
}

void SparkPlayer::_finish()
{
    if (_done)
        return;
    // Set before the call, so a dismissal triggered from within onDone is ignored. Nothing may
    // touch the player after onDone.
    _done = true;
    if (onDone)
        onDone();
}

void SparkPlayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Read again for every paint, so a changed widget font reaches the text cache and forces a new
    // layout.
    _frame.fontFamily = font().family();
    _frame.paint(painter, QSizeF(size()), _t, opacity());
}

void SparkPlayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is needed for Esc to arrive here. It is taken on the first show only, so showing the
    // widget again doesn't pull it from elsewhere.
    if (!_focusedOnce) {
        _focusedOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void SparkPlayer::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press makes Qt send the matching release here even when the pointer has left
    // the widget, which is how a drag outside is told from a tap.
    _pressed = true;
    event->accept();
}

void SparkPlayer::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A tap: pressed and released over the player. onDone may drop the player, so it comes last.
    const bool tap = _pressed && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tap)
        _finish();
}

void SparkPlayer::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is masked out, so it doesn't block Esc; with Shift, Ctrl or another modifier
    // the key goes to QWidget instead.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        _finish();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zq
