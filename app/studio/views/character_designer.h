#pragma once

#include "app/studio/character_design.h"
#include "app/studio/views/character_thumb.h"
#include "zq_motion/frame_source.h"

#include <QHash>
#include <QWidget>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace zq {

class Button;
class ColourSwatch;
class DesignTile;
class DrawnCharacter;

// Builds a drawn person trait by trait: a live preview with gesture buttons, a random look, undo, a
// way back to the saved look, six starting points and the save button beside (or, when narrow,
// under) the traits in five tabs, as colour swatches or small drawn tiles.
class CharacterDesigner : public QWidget {
    Q_OBJECT
public:
    // Wider than this, the preview stands beside the choices.
    static constexpr int wideAbove = 820;
    static constexpr int previewWidth = 300;

    CharacterDesigner(CharacterLook start, CharacterDesign::SaveLook save, MotionServices motion,
                      CharacterDesign::Random random = {}, QWidget *parent = nullptr);
    ~CharacterDesigner() override;

    CharacterDesign &design() { return *_design; }
    bool wide() const { return _wide; }
    QWidget *preview() const { return _preview; }
    QWidget *choices() const { return _choices; }
    Button *saveButton() const { return _save; }
    QAbstractButton *undoButton() const { return _undo; }
    QAbstractButton *restartButton() const { return _restart; }
    QString statusText() const;
    // The items of the shown tab's sections, by trait.
    QList<DesignTile *> tilesOf(const QString &trait) const { return _tiles.value(trait); }
    QList<ColourSwatch *> swatchesOf(const QString &trait) const { return _swatches.value(trait); }
    QList<DesignTile *> presets() const { return _presets; }
    const DrawnCharacter &character() const { return *_character; }

    // The starting look the studio gives, again.
    void setStart(const CharacterLook &start) { _design->setStart(start); }

    // The system's setting for reduced animations; this desktop offers none that the app can read.
    static bool systemReducesMotion() { return false; }
    // The frame of a trait's thumbnails.
    static ThumbFocus focusOf(const QString &trait);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _buildSections();
    void _refresh();
    void _updateDirection();

    CharacterDesign *_design;
    MotionServices _motion;
    bool _wide = true;
    QBoxLayout *_root;
    QWidget *_preview;
    QWidget *_stage;
    DrawnCharacter *_character;
    Button *_save;
    QAbstractButton *_undo;
    QAbstractButton *_restart;
    QLabel *_status;
    QList<DesignTile *> _presets;
    QWidget *_choices;
    QList<QAbstractButton *> _groupChips;
    QWidget *_sections = nullptr;
    QVBoxLayout *_choicesColumn;
    int _shownGroup = -1;
    QHash<QString, QList<DesignTile *>> _tiles;
    QHash<QString, QList<ColourSwatch *>> _swatches;
    QHash<QString, QLabel *> _values;
};

} // namespace zq
