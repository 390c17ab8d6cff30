/*
 * Holds what the avatar wizard shows: a description, style and reference flag that make up a
 * prompt, and a picture that is picked, normalized and saved. Picking and saving are coroutines
 * that raise a busy flag, signal, wait for outside work, then store the outcome and signal again.
 * Since the object may be destroyed during a wait, each takes a lifetime token first and checks it
 * before touching members again.
 */
#include "app/studio/avatar_studio_state.h"

#include "app/avatars/avatar_worker.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace zq {

const QString AvatarStudioState::unreadableText = QStringLiteral("We could not open that file. Please choose another picture.");
const QString AvatarStudioState::workerFailedText =
    QStringLiteral("Something went wrong while tidying that picture. Please try again.");
const QString AvatarStudioState::saveFailedText = QStringLiteral("Could not save your avatar.");

AvatarStudioState::AvatarStudioState(QString specText, SaveFunction onSave, PicturePicker &picker, Normalize normalize,
                                     QObject *parent)
    : QObject(parent)
    , _specText(std::move(specText))
    , _onSave(std::move(onSave))
    , _picker(picker)
    , _normalize(normalize ? std::move(normalize) : Normalize(&AvatarWorker::normalize))
    , _description(QStringLiteral("a curly-haired girl in a yellow hoodie holding a coffee"))
    , _styleId(QStringLiteral("sticker"))
{
    try {
        _builder.emplace(AvatarSpec::fromJson(_specText));
    } catch (const AvatarSpecError &) {
        // A broken rules file leaves the wizard without chips or prompt; the worker reports it too.
    }
}

AvatarStudioState::~AvatarStudioState()
{
    // Ends the tokens before the members go, so a pick or save that resumes later returns without
    // using them.
    _lifetime.end();
}

void AvatarStudioState::setDescription(const QString &description)
{
    // An unchanged value sends no signal, so a view that writes back what it was just told does
    // not start a loop.
    if (description == _description)
        return;
    _description = description;
    emit changed();
}

void AvatarStudioState::setStyleId(const QString &styleId)
{
    if (styleId == _styleId)
        return;
    _styleId = styleId;
    emit changed();
}

void AvatarStudioState::setWithReference(bool withReference)
{
    if (withReference == _withReference)
        return;
    _withReference = withReference;
    emit changed();
}

QList<AvatarStyle> AvatarStudioState::styles() const
{
    return _builder ? _builder->spec().styles : QList<AvatarStyle>();
}

QString AvatarStudioState::prompt() const
{
    if (!_builder)
        return {};
    try {
        return _builder->build(_description, _styleId, _withReference);
    } catch (const AvatarSpecError &) {
        return {};
    }
}

QCoro::Task<void> AvatarStudioState::pick()
{
    if (_picking)
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    const std::optional<QString> path = co_await _picker.pickPicture();
    // The busy flag rises only after the dialog answers, so two calls can wait here together.
    // Checking it again drops a second choice that arrives while the first is being processed.
    if (!alive.alive() || !path || _picking)
        co_return;
    _picking = true;
    _error.reset();
    emit changed();

    std::optional<AvatarResult> result;
    std::optional<QString> failure;
    // A file over the limit is refused by its size, never read into memory.
    const QFileInfo info(*path);
    if (info.isFile() && info.size() > maxFileBytes) {
        failure = AvatarResult::messageOf(AvatarProblem::tooBigFile);
    } else {
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly)) {
            failure = unreadableText;
        } else {
            // Bounds the read even if the file has grown since its size was taken; the one extra
            // byte shows that it is over the limit.
            const QByteArray bytes = file.read(maxFileBytes + 1);
            if (file.error() != QFileDevice::NoError) {
                failure = unreadableText;
            } else {
                // A copy in this frame: the wizard may be taken down while the worker runs.
                const Normalize normalize = _normalize;
                try {
                    result = co_await normalize(_specText, bytes);
                } catch (...) {
                    failure = workerFailedText;
                }
            }
        }
    }
    if (!alive.alive())
        co_return;
    _picking = false;
    // Each path above sets either failure or result, so result holds a value once failure is
    // empty.
    if (failure) {
        _error = failure;
    } else if (!result->main()) {
        _error = result->message();
    } else {
        // Only a successful pick replaces the main picture; after a failure the earlier one stays,
        // along with its saved state.
        _poses.insert(QStringLiteral("main"), *result->main());
        _saved = false;
    }
    emit changed();
}

QCoro::Task<void> AvatarStudioState::save()
{
    if (!canSave())
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    _saving = true;
    _error.reset();
    emit changed();
    // A copy in this frame: the wizard may be taken down while it runs.
    const SaveFunction onSave = _onSave;
    std::optional<QString> answer;
    try {
        // The callback gets its own copy of the poses, so a later pick does not alter what is
        // being saved.
        answer = co_await onSave(Poses(_poses));
    } catch (...) {
        answer = saveFailedText;
    }
    if (!alive.alive())
        co_return;
    _saving = false;
    // The answer is an error text, and none means success: it then clears the error and marks the
    // poses as saved.
    _error = answer;
    _saved = !answer;
    emit changed();
}

} // namespace zq
