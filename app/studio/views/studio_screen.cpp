#include "app/studio/views/studio_screen.h"

#include "app/ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zq {

StudioScreen::StudioScreen(AppState *state, AvatarStore *avatars, QString avatarSpec, QWidget *parent)
    : QWidget(parent), _state(state), _avatars(avatars), _avatarSpec(std::move(avatarSpec))
{
    const Theme &t = theme();
    setAccessibleName(tr("Studio"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(t.space.page, t.space.page, t.space.page, t.space.page);
    column->setSpacing(t.space.small);
    column->addStretch(1);
    auto *title = new QLabel(tr("Studio"), this);
    title->setFont(t.font(TextStyle::headline));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *body = new QLabel(tr("The avatar studio comes later. Your character stays as it is until then."), this);
    body->setFont(t.font(TextStyle::body));
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    column->addWidget(body);
    column->addStretch(1);
}

} // namespace zq
