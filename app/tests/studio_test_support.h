/*
 * Draws seeded PNG faces and keeps sets of them as real folders in a temporary directory, so tests
 * work on actual files. Each user gets a folder named by the upper-cased code, with one folder per
 * set and one PNG per pose inside. Adding or removing a set changes the disk and then goes through
 * load, which rebuilds the list in memory and emits changed. The entries come from that list, so
 * it is empty until something has been loaded.
 */
#pragma once

// What the studio's tests share: a library of kept pictures in a temporary folder, and fixture
// pictures.

#include "app/studio/avatar_shelf.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <stdexcept>

namespace zq::studiotest {

// A square PNG with a coloured face on it, different for every `seed`.
inline QByteArray fixturePicture(int seed, int size = 256)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Seed 1 gives hue 67 and seed 6 gives 402 % 360 = 42. As 67 and 360 share no factor, 360
    // seeds in a row get distinct hues; a seed must not be negative.
    painter.setBrush(QColor::fromHsv((seed * 67) % 360, 140, 230));
    painter.drawEllipse(QRectF(size * 0.15, size * 0.1, size * 0.7, size * 0.8));
    painter.setBrush(QColor(0x46, 0x3C, 0x48));
    painter.drawEllipse(QPointF(size * 0.38, size * 0.42), size * 0.05, size * 0.05);
    painter.drawEllipse(QPointF(size * 0.62, size * 0.42), size * 0.05, size * 0.05);
    // The painter has to let go of the image before it is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Kept picture sets as folders of PNG files, newest first; `failWrites` and `failRemoves` make
// the file system refuse.
class FolderShelf final : public AvatarShelf {
public:
    explicit FolderShelf(QObject *parent = nullptr) : AvatarShelf(parent) {}

    bool failWrites = false;
    bool failRemoves = false;
    int adds = 0;

    QList<ShelvedAvatar> entries() const override { return _entries; }

    QCoro::Task<void> load(QString userCode) override
    {
        _owner = userCode.toUpper();
        _entries.clear();
        QDir user(_dir.path() + QLatin1Char('/') + _owner);
        QStringList sets = user.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Set folders are named by a millisecond count of equal length, so descending text order
        // puts the newest first.
        std::sort(sets.begin(), sets.end(), std::greater<>());
        for (const QString &name : sets) {
            ShelvedAvatar saved{name, user.filePath(name), {}};
            // The pose name is the file name without its ending: "main.png" becomes "main". A set
            // lacking that pose is not listed.
            for (const QString &file : QDir(saved.folder).entryList({QStringLiteral("*.png")}, QDir::Files))
                saved.files.insert(file.chopped(4), saved.folder + QLatin1Char('/') + file);
            if (saved.files.contains(QStringLiteral("main")))
                _entries.append(saved);
        }
        emit changed();
        co_return;
    }

    QCoro::Task<void> add(QString userCode, QMap<QString, QByteArray> poses) override
    {
        // Counted before any check, so refused and duplicate adds count too.
        ++adds;
        if (failWrites)
            throw std::runtime_error("the disk is full");
        if (!poses.contains(QStringLiteral("main")))
            co_return;
        // The list holds one user's sets at a time, and the duplicate check below needs this
        // user's.
        if (_owner != userCode.toUpper())
            co_await load(userCode);
        // Equal bytes in the main pose alone make a duplicate; the other poses are not compared.
        for (const ShelvedAvatar &saved : _entries) {
            QFile main(saved.files.value(QStringLiteral("main")));
            if (main.open(QIODevice::ReadOnly) && main.readAll() == poses.value(QStringLiteral("main")))
                co_return;
        }
        // Adding the list size keeps apart sets added in the same millisecond: with two kept at
        // 1000 the name is 1002, and the next is 1003.
        const QString folder = _dir.path() + QLatin1Char('/') + userCode.toUpper() + QLatin1Char('/') +
                               QString::number(QDateTime::currentMSecsSinceEpoch() + _entries.size());
        QDir().mkpath(folder);
        for (auto it = poses.begin(); it != poses.end(); ++it) {
            QFile file(folder + QLatin1Char('/') + it.key() + QStringLiteral(".png"));
            file.open(QIODevice::WriteOnly);
            file.write(it.value());
        }
        co_await load(userCode);
    }

    QCoro::Task<void> remove(ShelvedAvatar saved) override
    {
        if (failRemoves)
            throw std::runtime_error("permission denied");
        QDir(saved.folder).removeRecursively();
        co_await load(_owner);
    }

    QCoro::Task<QMap<QString, QByteArray>> read(ShelvedAvatar saved) override
    {
        QMap<QString, QByteArray> poses;
        // One file that cannot be opened fails the whole read, so no partial set is returned.
        for (auto it = saved.files.begin(); it != saved.files.end(); ++it) {
            QFile file(it.value());
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("unreadable");
            poses.insert(it.key(), file.readAll());
        }
        co_return poses;
    }

private:
    // Deletes the folder with the shelf, so paths taken from the entries must not be used after
    // that.
    QTemporaryDir _dir;
    QString _owner;
    QList<ShelvedAvatar> _entries;
};

} // namespace zq::studiotest
