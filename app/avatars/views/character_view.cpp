/*
 * Shows a profile through one of two renderers: a moving picture avatar when there is an uploaded
 * picture or a web address, else a drawn character. New values, a store change, a loaded web
 * picture or a new scope found on showing lead to _rebuild(), which turns the values into the
 * renderer's configuration. The renderer's own changes then repaint the widget and are passed on
 * through pictureChanged(). Showing and hiding the widget unmute and mute the renderer.
 */
#include "app/avatars/views/character_view.h"

#include "app/avatars/avatar_scope.h"
#include "app/avatars/avatar_source.h"
#include "app/avatars/avatar_store.h"
#include "app/avatars/picture_loader.h"
#include "zq_motion/character/look.h"
#include "zq_motion/pose.h"

#include <QPaintEngine>
#include <QPainter>
#include <QtMath>

namespace zq {

CharacterView::CharacterView(Values values, MotionServices services, QWidget *parent)
    : QWidget(parent)
    , _values(std::move(values))
    , _services(services)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    // Until its web picture has arrived the avatar is configured with a null image; this rebuild
    // fetches the loaded one.
    connect(&PictureLoader::shared(), &PictureLoader::loaded, this, [this](const QString &url) {
        if (AvatarSource::httpsUrl(_values.profile) == url)
            _rebuild();
    });
    _listen();
    _rebuild();
}

CharacterView::~CharacterView() = default;

QSize CharacterView::sizeHint() const
{
    // The default size of 120 gives a box of 168 × 180.
    return QSize(qCeil(1.4 * _values.size), qCeil(1.5 * _values.size));
}

void CharacterView::setValues(Values values)
{
    // Compared before the move below overwrites the old size.
    const bool resized = values.size != _values.size;
    _values = std::move(values);
    if (resized)
        setFixedSize(sizeHint());
    _listen();
    _rebuild();
}

// Binds to the store of the nearest scope and does nothing when it is already bound to it. The old
// store is disconnected, or its changes would still cause rebuilds. It doesn't rebuild by itself;
// the callers do that afterwards.
void CharacterView::_listen()
{
    AvatarStore *store = AvatarScope::maybeOf(this);
    if (store == _store)
        return;
    if (_store)
        disconnect(_store, nullptr, this, nullptr);
    _store = store;
    if (store)
        connect(store, &AvatarStore::changed, this, &CharacterView::_rebuild);
}

// Reads the store bound by _listen(), so that must run first when the scope may have changed.
void CharacterView::_rebuild()
{
    const Values &v = _values;
    const QDate today = _services.clock.localNow().date();
    const bool birthday = v.profile.isBirthdayToday(today);
    const double ratio = devicePixelRatioF();
    std::optional<QImage> uploaded;
    if (_store && !AvatarSource::idOf(v.profile).isEmpty()) {
        const QString pose = uploadedPoseFor(v.gesture ? v.gesture->id : QStringLiteral("main"));
        // The uploaded picture is asked for at the 1.5 scale it is shown at: size 120 at ratio 2
        // needs 360 pixels a side, while a web picture at scale 1 needs 240.
        const int pixels = qCeil(1.5 * v.size * ratio);
        uploaded = _store->providerFor(AvatarSource::idOf(v.profile), pose, QSize(pixels, pixels));
    }
    const std::optional<QString> url = AvatarSource::httpsUrl(v.profile);
    // An address alone is enough to choose the picture avatar, even while its picture is still
    // missing, so no drawn character appears during the load.
    if (uploaded || url) {
        AnimatedAvatar::Config config;
        if (uploaded) {
            config.image = *uploaded;
            config.imageScale = 1.5;
        } else {
            const int pixels = qCeil(v.size * ratio);
            config.image = PictureLoader::shared().picture(*url, QSize(pixels, pixels)).value_or(QImage());
            config.imageScale = 1.0;
        }
        config.size = v.size;
        config.motion = v.gesture ? v.gesture->motion : QStringLiteral("float");
        config.symbol = v.gesture ? v.gesture->effect : QString();
        config.reduced = v.reduced;
        config.mirrored = v.mirrored;
        // A birthday wins over resting, and the resting badge gives way to a gesture.
        config.badge = birthday ? QStringLiteral("🥳")
                                : (v.resting && !v.gesture ? QStringLiteral("💤") : QString());
        // Dropping the other renderer keeps at most one alive, which drawn(), picture() and
        // paintCharacter() rely on.
        _drawn.reset();
        if (_picture) {
            // An existing avatar takes the new configuration in place, so its signals stay
            // connected once and aren't connected again.
            _picture->setConfig(config);
        } else {
            _picture = std::make_unique<AnimatedAvatar>(config, _services);
            // A renderer made while the view is hidden, as in the constructor, starts muted;
            // showEvent() unmutes it.
            _picture->setMuted(!isVisible());
            connect(_picture.get(), &AnimatedAvatar::changed, this, qOverload<>(&QWidget::update));
            connect(_picture.get(), &AnimatedAvatar::changed, this, &CharacterView::pictureChanged);
        }
    } else {
        DrawnCharacter::Config config;
        config.look = CharacterLook::fromAvatar(v.profile.avatar(), v.profile.moodKey(), birthday);
        config.gesture = v.gesture ? v.gesture->id : QStringLiteral("idle");
        config.width = 1.3 * v.size;
        config.reduced = v.reduced;
        config.sleeping = v.resting && !v.gesture;
        config.mirrored = v.mirrored;
        config.replay = 0;
        config.symbol = v.gesture ? v.gesture->effect : QString();
        config.peeking = v.peeking;
        _picture.reset();
        if (_drawn) {
            _drawn->setConfig(config);
        } else {
            _drawn = std::make_unique<DrawnCharacter>(config, _services);
            _drawn->setMuted(!isVisible());
            connect(_drawn.get(), &DrawnCharacter::changed, this, qOverload<>(&QWidget::update));
            connect(_drawn.get(), &DrawnCharacter::changed, this, &CharacterView::pictureChanged);
        }
    }
    update();
    // update() repaints just this widget; an owner that paints the character itself needs the
    // signal.
    emit pictureChanged();
}

void CharacterView::showEvent(QShowEvent *)
{
    // Must be tested before _listen(), which replaces the stored pointer. The view may have been
    // given another parent since it was built, and with it another scope.
    const bool rescoped = AvatarScope::maybeOf(this) != _store;
    _listen();
    if (rescoped)
        _rebuild();
    if (_drawn)
        _drawn->setMuted(false);
    if (_picture)
        _picture->setMuted(false);
}

void CharacterView::hideEvent(QHideEvent *)
{
    if (_drawn)
        _drawn->setMuted(true);
    if (_picture)
        _picture->setMuted(true);
}

void CharacterView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCharacter(painter);
}

// The render hints stay set on the caller's painter, while the shift for the drawn character is
// undone.
void CharacterView::paintCharacter(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_picture) {
        _picture->paint(painter);
        return;
    }
    if (_drawn) {
        const QSizeF drawnSize = _drawn->size();
        painter.save();
        // Centres the character and stands it on the bottom edge: one of 156 × 170 in a 168 × 180
        // box moves by (6, 10).
        painter.translate((width() - drawnSize.width()) / 2, height() - drawnSize.height());
        // The density of what is painted on: an owner may paint it into a picture of its own.
        const QPaintEngine *engine = painter.paintEngine();
        const double ratio = engine && engine->paintDevice() ? engine->paintDevice()->devicePixelRatioF() : devicePixelRatioF();
        _drawn->paint(painter, ratio);
        painter.restore();
    }
}

} // namespace zq
