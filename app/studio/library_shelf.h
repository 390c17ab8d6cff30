#pragma once

#include "app/studio/avatar_shelf.h"

namespace zq {

class AvatarLibrary;

// The studio's shelf over the library of earlier pictures on this computer.
class LibraryShelf final : public AvatarShelf {
    Q_OBJECT
public:
    // Takes `library` as a child.
    explicit LibraryShelf(AvatarLibrary *library, QObject *parent = nullptr);

    // A library in the application-support folder.
    static LibraryShelf *inAppData(QObject *parent);

    QList<ShelvedAvatar> entries() const override;
    QCoro::Task<void> load(QString userCode) override;
    QCoro::Task<void> add(QString userCode, QMap<QString, QByteArray> poses) override;
    QCoro::Task<void> remove(ShelvedAvatar saved) override;
    QCoro::Task<QMap<QString, QByteArray>> read(ShelvedAvatar saved) override;

private:
    AvatarLibrary *_library;
};

} // namespace zq
