#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace zq {

// One kept picture set: a folder of "<pose>.png" files named by its saving time.
struct SavedAvatar {
    QString folder;
    QMap<QString, QString> files; // pose → PNG file in the folder

    // The folder's name: the saving time in milliseconds.
    QString id() const;

    friend bool operator==(const SavedAvatar &, const SavedAvatar &) = default;
};

// A file of the library could not be read, written, listed or removed.
class AvatarLibraryError : public std::runtime_error {
public:
    explicit AvatarLibraryError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// The user's earlier picture avatars on this computer, so a replaced picture is never lost:
// <base>/ai_library/<USER CODE>/<milliseconds>/<pose>.png. Folder and file names come from relay
// data, so a user code or pose is used only when it is [A-Za-z0-9_-]{1,64}; nothing is ever
// written outside ai_library.
class AvatarLibrary : public QObject {
    Q_OBJECT
public:
    using BaseFolder = std::function<QString()>;
    using MillisecondClock = std::function<qint64()>;

    // `base`: the application-support folder; `now`: the epoch clock in milliseconds.
    explicit AvatarLibrary(BaseFolder base, MillisecondClock now = {}, QObject *parent = nullptr);

    QCoro::Task<void> load(QString userCode);
    // Keeps the poses as a new set unless its "main" is kept already, byte for byte.
    QCoro::Task<void> add(QString userCode, QMap<QString, QByteArray> poses);
    QCoro::Task<void> remove(SavedAvatar saved);
    QCoro::Task<QMap<QString, QByteArray>> read(SavedAvatar saved);

    const std::optional<QString> &owner() const { return _owner; }
    const QList<SavedAvatar> &entries() const { return _entries; }

    // Whether relay data may name a folder or file here.
    static bool isSafeName(const QString &name);
    // <base>/ai_library/<CODE>, or none for a code that may not name a folder.
    std::optional<QString> folderOf(const QString &userCode) const;

signals:
    void changed();

private:
    QString _root() const;
    QList<SavedAvatar> _scan(const QString &userCode) const;

    BaseFolder _base;
    MillisecondClock _now;
    std::optional<QString> _owner;
    QList<SavedAvatar> _entries;
};

} // namespace zq
