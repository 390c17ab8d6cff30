#pragma once

#include "zq_motion/character/drawn_character.h"
#include "zq_motion/character/look.h"

#include <QWidget>

#include <memory>

namespace zq {

// A drawn character playing a gesture, scaled to fit the widget and standing at its bottom centre.
// The tour's characters are built-in looks, not people, so they are drawn from a look directly.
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
