#include "app/views/spark_layer.h"

#include "app/app_services.h"
#include "app/avatars/avatar_store.h"
#include "app/avatars/views/avatar_provider.h"
#include "app/state/app_state.h"
#include "zq_core/assets.h"
#include "zq_core/device_prefs.h"
#include "zq_scenes/ui/spark_player.h"

#include <QRegularExpression>

namespace zq {

namespace {

constexpr double fallbackSeconds = 4.0;

// A character identifier comes from a profile, so only a plain name reaches a file path.
bool plainName(const QString &character)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9-]{1,40}$"));
    return plain.match(character).hasMatch();
}

} // namespace

QString SparkLayer::characterPicture(const QString &character)
{
    if (plainName(character)) {
        const QString path = findAsset(QStringLiteral("characters/%1.png").arg(character));
        if (!path.isEmpty())
            return path;
    }
    return findAsset(QStringLiteral("characters/fox.png"));
}

QWidget *SparkLayer::make(const SparkShow &show, const AppServices &services, QWidget *parent)
{
    AppState &state = *services.state;
    SparkPlayer::Fields fields;
    fields.spark = show.spark;
    fields.note = show.text;
    // The sender's uploaded picture when the store has it, else the character's.
    std::optional<QImage> stored;
    if (services.avatarStore)
        stored = services.avatarStore->providerFor(show.from.id());
    fields.avatar = stored ? pictureProvider(*stored) : avatarProvider(show.from);
    fields.onDone = [&state] { state.finishShow(); };
    fields.partner = show.partner;
    // Reduced motion is the device setting alone: the desktop offers no such switch here.
    fields.reduceMotion = services.devicePrefs && services.devicePrefs->settings().reduceMotion();
    fields.fallbackSeconds = fallbackSeconds;
    return new SparkPlayer(std::move(fields), *services.clock, *services.timers, parent);
}

bool SparkLayer::done(const QWidget *player)
{
    const auto *spark = qobject_cast<const SparkPlayer *>(player);
    return !spark || spark->done();
}

} // namespace zq
