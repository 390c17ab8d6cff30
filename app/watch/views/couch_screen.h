#pragma once

#include "app/watch/views/couch_services.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace zq {

class Button;
class ExtensionSetup;
class FlowLayout;

// The lobby of the Couch, the home screen's Couch section: the marquee, the open room, the
// invitations, picking up to four friends and starting with them, the ways to watch and the
// extension's set-up. It keeps only the friends picked; everything else it reads from the center
// and the central state and rebuilds when either changes.
class CouchScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int pickLimit = 4;

    explicit CouchScreen(CouchServices services, QWidget *parent = nullptr);
    ~CouchScreen() override;

    // The ids picked, in the order they were picked.
    const QList<QString> &picked() const { return _picked; }
    // Picks or unpicks a friend as a tap on their chip does: a fifth pick is ignored.
    void toggle(const QString &friendId);

    // The parts, for tests and pictures.
    QList<QAbstractButton *> chips() const;
    Button *startButton() const { return _start; }
    Button *cameraButton() const { return _camera; }
    // The open room's card, while a room is open.
    QWidget *roomCard() const;
    Button *backButton() const { return _back; }
    // One row per invitation shown, newest first.
    QList<QWidget *> inviteRows() const;
    QLabel *noFriendsLine() const { return _noFriends; }
    ExtensionSetup *extensionSetup() const { return _setup; }
    // The extension card's pill text, empty without a bridge.
    QString pill() const;

private:
    void _rebuild();
    void _rebuildChips();
    void _rebuildInvites();
    QWidget *_buildMarquee();
    QWidget *_buildPicking();
    QWidget *_buildWays();
    QWidget *_buildExtension();

    CouchServices _services;
    QList<QString> _picked;
    QStringList _chipsFor; // the friend ids and names the chips were made for

    QVBoxLayout *_column = nullptr;
    QWidget *_roomCard = nullptr;
    Button *_back = nullptr;
    QVBoxLayout *_invites = nullptr;
    QLabel *_noFriends = nullptr;
    QWidget *_chipBox = nullptr;
    FlowLayout *_chipFlow = nullptr;
    Button *_start = nullptr;
    Button *_camera = nullptr;
    QLabel *_pill = nullptr;
    ExtensionSetup *_setup = nullptr;
};

} // namespace zq
