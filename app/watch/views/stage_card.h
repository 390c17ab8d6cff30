#pragma once

#include "app/watch/views/couch_services.h"
#include "zq_core/lifetime_guard.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace zq {

class WatchRoom;

// Asks the user for one video file; none when nothing was picked.
using PickVideoFile = std::function<QCoro::Task<std::optional<QString>>(QWidget *context)>;

// Where the members choose what to watch, or pick their own copy of a friend's file, while the
// stage shows no video: what is on its way, the choices, and the last action's error. The card is
// at most 400 px wide and scrolls when the stage is short.
class StageCard : public QWidget {
    Q_OBJECT
public:
    StageCard(CouchServices services, WatchRoom &room, PickVideoFile pickFile, QWidget *parent = nullptr);
    ~StageCard() override;

    // Reads the room again.
    void refresh();

    bool busy() const { return _busy; }
    const std::optional<QString> &error() const { return _error; }

    // The system's picker for one video file.
    static QCoro::Task<std::optional<QString>> pickWithDialog(QWidget *context);

private:
    enum class View { joining, choose, copy, loading };
    View _view() const;
    void _build(View view, const QString &signature);
    QWidget *_waiting(const QString &caption);
    QCoro::Task<void> _run(std::function<QCoro::Task<std::optional<QString>>()> action);
    QCoro::Task<void> _chooseFile(bool myCopy);
    QCoro::Task<void> _askLink();
    QCoro::Task<void> _stream();
    QCoro::Task<void> _askCountdown();
    void _showError();

    CouchServices _services;
    WatchRoom &_room;
    PickVideoFile _pickFile;
    bool _busy = false;
    std::optional<QString> _error;
    QString _signature;
    QPointer<QWidget> _content;
    QLabel *_errorLabel = nullptr;
    LifetimeGuard _lifetime;
};

} // namespace zq
