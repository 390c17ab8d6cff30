#include "app/studio/studio_actions.h"

#include "app/avatars/avatar_store.h"
#include "app/state/app_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>

#include <exception>

namespace zq {

StudioActions::StudioActions(AppState &state, AvatarStore &avatars, AvatarShelf *library)
    : _state(state), _avatars(avatars), _library(library)
{
}

QString StudioActions::keepFailedText()
{
    return QObject::tr("Could not keep a copy of your current picture. Try again.");
}

QString StudioActions::ownId() const
{
    return _state.snapshot() ? _state.snapshot()->profile.id() : QString();
}

bool StudioActions::hasPicture() const
{
    const QString own = ownId();
    return !own.isEmpty() && _avatars.hasMain(own);
}

QJsonObject StudioActions::avatar(const QString &character, const TraitList &traits) const
{
    int style = 0;
    if (_state.snapshot()) {
        const QJsonValue stored = _state.snapshot()->profile.avatar().value(QStringLiteral("style"));
        // Only a whole number counts as a stored style.
        if (stored.isDouble() && stored.toDouble() == double(stored.toInteger()))
            style = int(stored.toInteger());
    }
    QJsonObject traitObject;
    for (const auto &[key, value] : traits)
        traitObject.insert(key, value);
    return QJsonObject{{QStringLiteral("character"), character},
                       {QStringLiteral("style"), style},
                       {QStringLiteral("traits"), traitObject}};
}

QString StudioActions::_storeError(const QString &fallback) const
{
    const QString error = _avatars.error().value_or(QString());
    return error.isEmpty() ? fallback : error;
}

QString StudioActions::_stateError(const QString &fallback) const
{
    const QString error = _state.error().value_or(QString());
    return error.isEmpty() ? fallback : error;
}

QCoro::Task<bool> StudioActions::keepCurrent() const
{
    // The screen that started this may go while it waits: only the copy is used.
    const StudioActions self = *this;
    const QString own = self.ownId();
    if (own.isEmpty() || !self._avatars.hasMain(own))
        co_return true;
    QPointer<AvatarShelf> library = self._library;
    if (!library)
        co_return false;
    try {
        const QMap<QString, QByteArray> pictures = co_await self._avatars.picturesOf(own);
        // A picture whose main did not come back cannot be kept, so it must not be given up.
        if (!pictures.contains(QStringLiteral("main")) || !library)
            co_return false;
        co_await library->add(own, pictures);
    } catch (const std::exception &) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> StudioActions::leavePicture() const
{
    // The screen that started this may go while it waits: only the copy is used.
    const StudioActions self = *this;
    if (!co_await self.keepCurrent())
        co_return keepFailedText();
    bool removed = false;
    try {
        removed = co_await self._avatars.removeMine();
    } catch (const std::exception &) {
        removed = false;
    }
    if (!removed)
        co_return self._storeError(QObject::tr("Could not switch away from your picture."));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> StudioActions::saveLook(CharacterLook look) const
{
    // The screen that started this may go while it waits: only the copy is used.
    const StudioActions self = *this;
    const QString fallback = QObject::tr("Could not save your look.");
    try {
        if (self.hasPicture()) {
            const std::optional<QString> left = co_await self.leavePicture();
            if (left)
                co_return left;
        }
        QJsonObject changes;
        changes.insert(QStringLiteral("avatar"), self.avatar(look.character(), look.choices()));
        const bool saved = co_await self._state.saveProfile(changes);
        if (!saved)
            co_return self._stateError(fallback);
    } catch (const std::exception &) {
        co_return fallback;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> StudioActions::pickAnimal(QString character) const
{
    // The screen that started this may go while it waits: only the copy is used.
    const StudioActions self = *this;
    const QString fallback = QObject::tr("Could not change your character.");
    try {
        // The animal goes on whether or not the picture could be left; a picture that stays is kept.
        if (self.hasPicture())
            co_await self.leavePicture();
        TraitList traits;
        const QJsonValue stored =
            self._state.snapshot() ? self._state.snapshot()->profile.avatar().value(QStringLiteral("traits")) : QJsonValue();
        if (stored.isObject()) {
            const QJsonObject object = stored.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                const QJsonValue value = it.value();
                QString text;
                if (value.isString())
                    text = value.toString();
                else if (value.isBool())
                    text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
                else if (value.isDouble())
                    text = QString::number(value.toDouble());
                else if (value.isNull())
                    text = QStringLiteral("null");
                else
                    text = QString::fromUtf8(QJsonDocument(value.isArray() ? QJsonDocument(value.toArray())
                                                                           : QJsonDocument(value.toObject()))
                                                 .toJson(QJsonDocument::Compact));
                traits.emplace_back(it.key(), text);
            }
        } else {
            traits = CharacterLook(QStringLiteral("human-1")).choices();
        }
        QJsonObject changes;
        changes.insert(QStringLiteral("avatar"), self.avatar(character, traits));
        const bool saved = co_await self._state.saveProfile(changes);
        if (!saved)
            co_return self._stateError(fallback);
    } catch (const std::exception &) {
        co_return fallback;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> StudioActions::use(ShelvedAvatar saved) const
{
    // The screen that started this may go while it waits: only the copy is used.
    const StudioActions self = *this;
    const QString fallback = QObject::tr("Could not switch to that avatar.");
    try {
        if (!co_await self.keepCurrent())
            co_return keepFailedText();
        QPointer<AvatarShelf> library = self._library;
        if (!library)
            co_return fallback;
        const QMap<QString, QByteArray> poses = co_await library->read(saved);
        if (!co_await self._avatars.upload(poses))
            co_return self._storeError(fallback);
    } catch (const std::exception &) {
        co_return fallback;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> StudioActions::saveWizard(QMap<QString, QByteArray> pictures) const
{
    // The screen that started this may go while it waits: only the copy is used.
    const StudioActions self = *this;
    const QString fallback = QObject::tr("Could not save your avatar.");
    try {
        if (!co_await self.keepCurrent())
            co_return keepFailedText();
        if (!co_await self._avatars.upload(pictures))
            co_return self._storeError(fallback);
        const QString own = self.ownId();
        QPointer<AvatarShelf> library = self._library;
        if (library && !own.isEmpty()) {
            try {
                co_await library->add(own, pictures);
            } catch (const std::exception &) {
                // The picture is worn; only its copy on this computer is missing.
            }
        }
    } catch (const std::exception &) {
        co_return fallback;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> StudioActions::removeSaved(ShelvedAvatar saved) const
{
    // The screen that started this may go while it waits: only the copy is used.
    const StudioActions self = *this;
    QPointer<AvatarShelf> library = self._library;
    if (!library)
        co_return std::nullopt;
    try {
        co_await library->remove(saved);
    } catch (const std::exception &) {
        co_return QObject::tr("Could not remove that avatar.");
    }
    co_return std::nullopt;
}

} // namespace zq
