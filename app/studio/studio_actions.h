#pragma once

#include "app/studio/avatar_shelf.h"
#include "zq_motion/character/look.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>

#include <optional>

namespace zq {

class AppState;
class AvatarStore;

// What the studio does over the avatar store, the library of earlier pictures and the central
// state. A drawn look and an uploaded picture exclude each other, so a worn picture is first kept
// in the library and only then removed or replaced: when no copy can be kept, nothing is removed
// and nothing uploaded. Each operation gives none on success or the text to show.
class StudioActions {
public:
    // `library` may be none (no copies can be kept, so a worn picture stays).
    StudioActions(AppState &state, AvatarStore &avatars, AvatarShelf *library);

    static QString keepFailedText();

    // The own user's identifier, empty without a profile.
    QString ownId() const;
    bool hasPicture() const;
    // The stored avatar description: character, the profile's integer style (else 0), traits.
    QJsonObject avatar(const QString &character, const TraitList &traits) const;

    // Keeps the worn picture in the library; true when nothing is worn or its "main" is kept.
    QCoro::Task<bool> keepCurrent() const;
    // Keeps the worn picture, then removes it from the relay.
    QCoro::Task<std::optional<QString>> leavePicture() const;
    QCoro::Task<std::optional<QString>> saveLook(CharacterLook look) const;
    QCoro::Task<std::optional<QString>> pickAnimal(QString character) const;
    QCoro::Task<std::optional<QString>> use(ShelvedAvatar saved) const;
    // The wizard's finished pictures (pose → PNG).
    QCoro::Task<std::optional<QString>> saveWizard(QMap<QString, QByteArray> pictures) const;
    QCoro::Task<std::optional<QString>> removeSaved(ShelvedAvatar saved) const;

private:
    QString _storeError(const QString &fallback) const;
    QString _stateError(const QString &fallback) const;

    AppState &_state;
    AvatarStore &_avatars;
    QPointer<AvatarShelf> _library;
};

} // namespace zq
