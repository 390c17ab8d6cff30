#pragma once

#include "app/studio/animal_friends.h"
#include "app/studio/avatar_shelf.h"
#include "app/studio/character_design.h"
#include "app/studio/studio_actions.h"
#include "zq_motion/frame_source.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zq {

class AppState;
class AvatarStore;
class CharacterDesigner;
class DesignTile;
class SegmentedControl;

// The studio section: how friends see the user, as a drawn person made in the designer, one of the
// animal friends, or an uploaded picture made with the wizard, with the library of earlier
// pictures to wear again.
class StudioScreen : public QWidget {
    Q_OBJECT
public:
    // Saves the wizard's finished pictures (pose → PNG): none on success, else the text to show.
    using SavePictures = std::function<QCoro::Task<std::optional<QString>>(QMap<QString, QByteArray>)>;

    // What the screen is made with beyond the state and the store.
    struct Parts {
        // Makes the library of earlier pictures, owned by the screen; none: no library.
        std::function<AvatarShelf *(QObject *parent)> library;
        // Makes the picture wizard with the avatar-spec text and the save operation; none: no wizard.
        std::function<QWidget *(const QString &spec, SavePictures save, QWidget *parent)> wizard;
        // The designer's "Surprise me" draws; none: the system's.
        CharacterDesign::Random random;
    };

    // The library in the application-support folder and the picture wizard.
    static Parts desktopParts();

    StudioScreen(AppState *state, AvatarStore *avatars, QString avatarSpec, QWidget *parent = nullptr);
    StudioScreen(AppState *state, AvatarStore *avatars, QString avatarSpec, Parts parts, MotionServices motion,
                 QWidget *parent = nullptr);
    ~StudioScreen() override;

    static constexpr int maxWidth = 1100;

    // The mode shown: the chosen one, else the one the profile suggests; none without a profile.
    std::optional<StudioMode> mode() const;
    void choose(StudioMode mode);
    AvatarShelf *library() const { return _library; }
    CharacterDesigner *designer() const { return _designer; }
    QList<DesignTile *> animalTiles() const { return _animals; }
    QWidget *wizard() const { return _wizard; }
    bool noteShown() const;
    const StudioActions *actions() const { return _actions.get(); }

private:
    void _refresh();
    void _buildContent(StudioMode mode);
    void _refreshAnimals();
    void _refreshAi();
    QWidget *_libraryCard();
    void _loadLibrary();

    AppState *_state;
    AvatarStore *_avatars;
    QString _avatarSpec;
    Parts _parts;
    MotionServices _motion;
    AvatarShelf *_library = nullptr;
    std::unique_ptr<StudioActions> _actions;
    std::optional<StudioMode> _chosen;
    std::optional<StudioMode> _shown;
    QString _loadedFor;
    QScrollArea *_scroll;
    QWidget *_page;
    SegmentedControl *_modes;
    QLabel *_note;
    QVBoxLayout *_column;
    QPointer<QWidget> _content;
    CharacterDesigner *_designer = nullptr;
    QList<DesignTile *> _animals;
    QWidget *_aiColumn = nullptr;
    QPointer<QWidget> _ownCard;
    QPointer<QWidget> _libraryBox;
    QPointer<QWidget> _wizard;
};

} // namespace zq
