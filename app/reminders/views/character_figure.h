#pragma once

#include "zq_motion/character/drawn_character.h"
#include "zq_motion/character/look.h"

#include <QWidget>

#include <memory>

namespace zq {

// A drawn character playing a gesture, scaled to fit the widget and standing at its bottom centre.
// A small seam where the shared character view goes once that view is on the main line; it takes
// a look, so a profile's character and the tour's characters both come through it.
class CharacterFigure : public QWidget {
    Q_OBJECT
public:
    CharacterFigure(const CharacterLook &look, const QString &gesture, double width, MotionServices services,
                    QWidget *parent = nullptr);
    ~CharacterFigure() override;

    const DrawnCharacter &character() const { return *_character; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<DrawnCharacter> _character;
};

} // namespace zq
