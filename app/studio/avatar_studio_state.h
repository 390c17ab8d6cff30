#pragma once

#include "app/services/picture_picker.h"
#include "zq_core/avatar_prompt.h"
#include "zq_core/avatar_result.h"
#include "zq_core/lifetime_guard.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace zq {

// The state of the "Make with AI" wizard: the description, style and reference choice that make
// the prompt, the tidied picture, and the picking and saving that fill it. It calls no network and
// no store: saving goes through the function it is given.
class AvatarStudioState : public QObject {
    Q_OBJECT
public:
    using Poses = QMap<QString, QByteArray>;
    // Answers a failure text, or none when the pictures are saved.
    using SaveFunction = std::function<QCoro::Task<std::optional<QString>>(Poses)>;
    // Tidies a picture on the background worker: (rules text, bytes) → result.
    using Normalize = std::function<QCoro::Task<AvatarResult>(QString, QByteArray)>;

    static constexpr qint64 maxFileBytes = 20 * 1024 * 1024;
    static const QString unreadableText;   // the chosen file could not be read
    static const QString workerFailedText; // the worker failed instead of answering
    static const QString saveFailedText;   // onSave failed instead of answering

    // `normalize` none: the app's background worker.
    AvatarStudioState(QString specText, SaveFunction onSave, PicturePicker &picker, Normalize normalize = {},
                      QObject *parent = nullptr);
    ~AvatarStudioState() override;

    const QString &description() const { return _description; }
    void setDescription(const QString &description);
    const QString &styleId() const { return _styleId; }
    void setStyleId(const QString &styleId);
    bool withReference() const { return _withReference; }
    void setWithReference(bool withReference);

    // The styles to choose from, in file order; empty when the rules text is broken.
    QList<AvatarStyle> styles() const;
    // Built afresh on every call; empty when the rules text is broken.
    QString prompt() const;

    const Poses &poses() const { return _poses; }
    bool hasPicture() const { return _poses.contains(QStringLiteral("main")); }
    bool picking() const { return _picking; }
    bool saving() const { return _saving; }
    bool saved() const { return _saved; }
    const std::optional<QString> &error() const { return _error; }
    bool canSave() const { return hasPicture() && !_saving; }

    // Asks for a file, reads and tidies it; a cancelled pick changes nothing.
    QCoro::Task<void> pick();
    QCoro::Task<void> save();

signals:
    void changed();

private:
    QString _specText;
    std::optional<AvatarPrompt> _builder;
    SaveFunction _onSave;
    PicturePicker &_picker;
    Normalize _normalize;
    QString _description;
    QString _styleId;
    bool _withReference = false;
    Poses _poses;
    bool _picking = false;
    bool _saving = false;
    bool _saved = false;
    std::optional<QString> _error;
    LifetimeGuard _lifetime;
};

} // namespace zq
