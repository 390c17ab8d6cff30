#pragma once

#include <QString>
#include <QWidget>

namespace zq {

class AppState;
class AvatarStore;

// The studio section. The avatar studio comes later; until then it is a plain page that says so.
class StudioScreen : public QWidget {
    Q_OBJECT
public:
    StudioScreen(AppState *state, AvatarStore *avatars, QString avatarSpec, QWidget *parent = nullptr);

private:
    AppState *_state;
    AvatarStore *_avatars;
    QString _avatarSpec;
};

} // namespace zq
