/*
 * Runs a show as a clock that feeds a painter. The constructor starts a periodic tick and a
 * one-shot completion on the injected timers and subscribes to the picture streams; ticks and
 * arriving pictures change the state and ask for a repaint, and paintEvent hands that state to the
 * ShowFrame. Completion, a click, Escape and the accessible press action all end in _finish, where
 * the _done flag lets onDone through once. A dismissal does not stop the timers: they run on until
 * completion or the destructor, so the clock and the timers must outlive the player.
 */
#include "zq_scenes/ui/spark_player.h"

#include "zq_scenes/kit/scene_sprites.h"

#include "zq_core/assets.h"
#include "zq_paint/easing.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace zq {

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
        if (name == pressAction())
            static_cast<SparkPlayer *>(widget())->_finish();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {QStringLiteral("Esc")}; }
};

namespace {

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    // The string has to equal the meta-object's class name, namespace included. Null tells Qt that
    // this factory has nothing for the object.
    if (className == QLatin1String("zq::SparkPlayer") && object && object->isWidgetType())
        return new SparkPlayerAccessible(static_cast<SparkPlayer *>(object));
    return nullptr;
}

void installAccessibleFactory()
{
    // A function-local static runs its initialiser once per process, so a second player does not
    // install the factory again.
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
    _completion = _timers.singleShot(_duration, [this] {
        // Forgets the spent id, so that the destructor does not hand it to cancel.
        _completion = 0;
        _timers.cancel(_ticker);
        _ticker = 0;
        // The last tick can fall short of the end by up to a sixtieth of a second, so the time is
        // set to the full length here.
        _time = _seconds();
        update();
        _finish();
    });

    if (avatar) {
        _avatarStream = avatar();
        if (_avatarStream) {
            _avatarListener = connect(_avatarStream.get(), &ImageStream::imageReady, this, [this](const QImage &image) {
                _frame.avatar = image;
                update();
            });
        }
    }
    if (spark.id == QLatin1String("parade")) {
        // mid gives at most four providers and fewer from a shorter list. Pictures are appended as
        // they arrive, so their order can differ from the list's.
        for (const ImageProvider &provider : characters.mid(0, 4)) {
            if (!provider)
                continue;
            auto stream = provider();
            if (!stream)
                continue;
            connect(stream.get(), &ImageStream::imageReady, this, [this](const QImage &image) {
                _frame.characters.append(image);
                update();
            });
            // Holds a reference, so the stream outlives this loop while its picture is still to
            // come.
            _characterStreams.append(std::move(stream));
        }
    }
}

SparkPlayer::~SparkPlayer()
{
    if (_avatarListener && _avatarStream)
        disconnect(_avatarListener);
    _timers.cancel(_ticker);
    _timers.cancel(_completion);
    // The kept glows and vignettes belong to this show's window size; nothing else needs them.
    SceneSprites::clear();
}

double SparkPlayer::_seconds() const
{
    return ShowFrame::showSeconds(spark.id, reduceMotion, fallbackSeconds);
}

void SparkPlayer::_tick()
{
    // Read from the clock rather than counted in ticks, so a late tick does not slow the show. At
    // 1.65 s of a 6.6 s show the value is 0.25; a zero duration counts as finished.
    const double value = _duration > 0 ? clamp01((_clockSource.now() - _start) / _duration) : 1.0;
    _time = value * _seconds();
    update();
}

void SparkPlayer::_finish()
{
    if (_done)
        return;
    // Set before the call, so that a call made from within onDone returns early. Nothing may touch
    // members after onDone, which may drop the player.
    _done = true;
    if (onDone)
        onDone();
}

void SparkPlayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    _frame.fontFamily = font().family();
    _frame.paint(painter, QSizeF(size()), _time, opacity());
}

void SparkPlayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_focusedOnce) {
        _focusedOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void SparkPlayer::mousePressEvent(QMouseEvent *event)
{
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
    // The keypad flag is masked out, so it does not matter to the match; with Shift, Ctrl or
    // another modifier the key goes to QWidget instead.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        _finish();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zq
