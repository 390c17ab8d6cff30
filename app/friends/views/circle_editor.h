#pragma once

#include "zq_api/snapshot.h"
#include "zq_core/lifetime_guard.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;

namespace zq {

class AppState;
class Button;
class Sheet;
class TextField;

// The content of the sheet that makes or edits a circle: its name (at most 32 UTF-16 units, the
// same count the check uses, with a counter) and who is in it. The name and the ticks are taken
// from the circle once; later snapshots leave an open editor alone.
class CircleEditor : public QWidget {
    Q_OBJECT
public:
    CircleEditor(AppState &state, std::optional<FriendCircle> circle, Sheet *sheet);
    ~CircleEditor() override;

    QCoro::Task<void> save();

private:
    void _limit();
    void _refresh();

    AppState &_state;
    std::optional<FriendCircle> _circle;
    QPointer<Sheet> _sheet;
    TextField *_name;
    QLabel *_counter;
    QLabel *_error;
    Button *_cancel = nullptr;
    Button *_save = nullptr;
    QSet<QString> _chosen;
    bool _saving = false;
    LifetimeGuard _lifetime;
};

// Opens the circle editor over the window of `context`: a new circle without `circle`. True when
// the circle was saved; false when cancelled or dismissed.
QCoro::Task<bool> showCircleEditor(QWidget *context, AppState &state, std::optional<FriendCircle> circle = std::nullopt);

} // namespace zq
