/*
 * Presents an AvatarLibrary through the AvatarShelf interface. Each call is forwarded to the
 * library with the records converted between the two types, and the library's changed() is passed
 * on as the shelf's own.
 */
#include "app/studio/library_shelf.h"

#include "app/studio/avatar_library.h"

#include <QPointer>
#include <QStandardPaths>

#include <stdexcept>

namespace zq {

namespace {

// The id is left out because entries() derives it from the library's record.
SavedAvatar savedOf(const ShelvedAvatar &shelved)
{
    return SavedAvatar{shelved.folder, shelved.files};
}

} // namespace

LibraryShelf::LibraryShelf(AvatarLibrary *library, QObject *parent) : AvatarShelf(parent), _library(library)
{
    // Ownership moves here: the library is deleted together with the shelf.
    _library->setParent(this);
    connect(_library, &AvatarLibrary::changed, this, &AvatarShelf::changed);
}

LibraryShelf *LibraryShelf::inAppData(QObject *parent)
{
    auto *library = new AvatarLibrary([] { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); });
    return new LibraryShelf(library, parent);
}

QList<ShelvedAvatar> LibraryShelf::entries() const
{
    QList<ShelvedAvatar> list;
    for (const SavedAvatar &saved : _library->entries())
        list.append(ShelvedAvatar{saved.id(), saved.folder, saved.files});
    return list;
}

QCoro::Task<void> LibraryShelf::load(QString userCode)
{
    // The arguments are held by value and the library through a local pointer, so nothing of the
    // shelf is used once the wait has begun.
    QPointer<AvatarLibrary> library = _library;
    co_await library->load(userCode);
}

QCoro::Task<void> LibraryShelf::add(QString userCode, QMap<QString, QByteArray> poses)
{
    QPointer<AvatarLibrary> library = _library;
    co_await library->add(userCode, poses);
}

QCoro::Task<void> LibraryShelf::remove(ShelvedAvatar saved)
{
    QPointer<AvatarLibrary> library = _library;
    co_await library->remove(savedOf(saved));
}

QCoro::Task<QMap<QString, QByteArray>> LibraryShelf::read(ShelvedAvatar saved)
{
    QPointer<AvatarLibrary> library = _library;
    co_return co_await library->read(savedOf(saved));
}

} // namespace zq
