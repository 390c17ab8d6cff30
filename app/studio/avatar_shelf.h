#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

namespace zq {

// One kept picture set on this computer: its folder and a file per pose ("main" always).
struct ShelvedAvatar {
    QString id;                   // the folder's name, the time it was kept
    QString folder;
    QMap<QString, QString> files; // pose → PNG file
};

// What the studio needs of the library of earlier pictures: the sets of the loaded user, newest
// first, and ways to load, keep, read and remove them. File-system failures are thrown to the
// caller.
class AvatarShelf : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<ShelvedAvatar> entries() const = 0;
    virtual QCoro::Task<void> load(QString userCode) = 0;
    // Keeps the poses as a new set unless its "main" is kept already.
    virtual QCoro::Task<void> add(QString userCode, QMap<QString, QByteArray> poses) = 0;
    virtual QCoro::Task<void> remove(ShelvedAvatar saved) = 0;
    virtual QCoro::Task<QMap<QString, QByteArray>> read(ShelvedAvatar saved) = 0;

signals:
    void changed();
};

} // namespace zq
