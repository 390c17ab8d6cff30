#pragma once

#include "app/services/text_clipboard.h"
#include "app/studio/avatar_studio_state.h"

#include <QWidget>

#include <memory>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QTextEdit;

namespace zq {

class AvatarPreview;
class Button;
class ChoiceChip;
class Spinner;
class QtTimers;
class Timers;

// The "Make with AI" wizard: describe a character, copy a ready-made prompt into any outside image
// tool, upload the picture it makes; the picture is tidied on the background worker, previewed,
// and handed to `onSave` on request. It calls no network and no store itself.
//
// The studio makes it with the rules text and its save function, e.g.
//   new AvatarStudio(services.avatarSpec, [&](auto poses) { return studio.saveWizardPicture(poses); }, this);
class AvatarStudio : public QWidget {
    Q_OBJECT
public:
    using SaveFunction = AvatarStudioState::SaveFunction;

    // What tests and the studio may put in place of the platform: each none takes the default
    // (the file dialog, the system clipboard, the event loop's timers, the background worker).
    struct Services {
        PicturePicker *picker = nullptr;
        TextClipboard *clipboard = nullptr;
        Timers *timers = nullptr;
        AvatarStudioState::Normalize normalize;
    };

    AvatarStudio(QString specText, SaveFunction onSave, QWidget *parent = nullptr);
    AvatarStudio(QString specText, SaveFunction onSave, Services services, QWidget *parent = nullptr);
    ~AvatarStudio() override;

    const AvatarStudioState &state() const { return *_state; }
    // The same as the upload and save buttons.
    void pick();
    void save();
    void copyPrompt();

    static constexpr int maxWidth = 1040;
    static constexpr int sideBySideAbove = 760;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _build();
    void _refresh();
    void _arrange();
    void _place();
    QLabel *_errorLabel(QWidget *parent);

    std::unique_ptr<PicturePicker> _ownPicker;
    std::unique_ptr<TextClipboard> _ownClipboard;
    std::unique_ptr<QtTimers> _ownTimers;
    PicturePicker *_picker;
    TextClipboard *_clipboard;
    Timers *_timers;
    std::unique_ptr<AvatarStudioState> _state;

    QWidget *_content = nullptr;
    QBoxLayout *_parts = nullptr;
    QWidget *_steps = nullptr;
    QWidget *_previewCard = nullptr;
    QPlainTextEdit *_description = nullptr;
    QList<ChoiceChip *> _chips;
    QCheckBox *_reference = nullptr;
    QTextEdit *_prompt = nullptr;
    Button *_copy = nullptr;
    Button *_upload = nullptr;
    Spinner *_spinner = nullptr;
    QLabel *_stepsError = nullptr;
    AvatarPreview *_preview = nullptr;
    QLabel *_caption = nullptr;
    QLabel *_previewError = nullptr;
    Button *_use = nullptr;
    QLabel *_savedNote = nullptr;
};

} // namespace zq
