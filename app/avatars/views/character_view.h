#pragma once

#include "zq_api/profile.h"
#include "zq_core/catalogue.h"
#include "zq_motion/animated_avatar.h"
#include "zq_motion/character/drawn_character.h"
#include "zq_motion/frame_source.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace zq {

class AvatarStore;

// Any person as a living character, at rest or playing a catalogue gesture: their uploaded picture
// (from the avatar store of the nearest scope) or the picture at their "https://" address as a
// moving picture avatar, else their drawn character. The box is 1.4 × size wide and 1.5 × size high;
// a drawn character stands on its bottom edge.
class CharacterView : public QWidget {
    Q_OBJECT
public:
    struct Values {
        Profile profile;
        std::optional<Gesture> gesture; // none: at rest
        double size = 120;
        bool reduced = false;
        bool mirrored = false;
        bool peeking = false;
        bool resting = false; // shown only while no gesture plays
    };

    CharacterView(Values values, MotionServices services, QWidget *parent = nullptr);
    ~CharacterView() override;

    const Values &values() const { return _values; }
    void setValues(Values values);

    // What shows: the drawn character or the picture avatar (one of them, never both).
    const DrawnCharacter *drawn() const { return _drawn.get(); }
    const AnimatedAvatar *picture() const { return _picture.get(); }

    QSize sizeHint() const override;
    // Paints the character into its upright box at the painter's origin; an owner that draws it
    // itself (turned, say) calls this and listens to pictureChanged().
    void paintCharacter(QPainter &painter) const;

signals:
    // The picture moved on: repaint.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _rebuild();
    void _listen();

    Values _values;
    MotionServices _services;
    std::unique_ptr<DrawnCharacter> _drawn;
    std::unique_ptr<AnimatedAvatar> _picture;
    QPointer<AvatarStore> _store;
    bool _scoped = false;
};

} // namespace zq
