#pragma once

#include "app/chats/stage_play.h"
#include "app/avatars/views/character_view.h"
#include "zq_api/moment.h"
#include "zq_api/profile.h"
#include "zq_core/catalogue.h"

#include <QWidget>

#include <optional>

namespace zq {

// The band above a conversation where the friend (left) and the user (right, mirrored to face the
// friend) stand; a new moment plays its gesture on its sender's character for 5 s.
class GestureStage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 190;
    static constexpr double kCharacterSize = 120;

    struct Values {
        Profile friendProfile;
        Profile me;
        std::optional<Moment> latest;
        const Catalogue *catalogue = nullptr;
        bool reduceMotion = false;
    };

    GestureStage(MotionServices services, double playSeconds = 5, QWidget *parent = nullptr);

    // The chat's current values, on every rebuild.
    void setValues(Values values);

    const StagePlay &play() const { return _play; }
    const CharacterView &friendView() const { return *_friend; }
    const CharacterView &meView() const { return *_me; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CharacterView::Values _one(const Profile &profile, bool mirrored) const;
    void _apply();

    MotionServices _services;
    StagePlay _play;
    Values _values;
    CharacterView *_friend;
    CharacterView *_me;
};

} // namespace zq
