/*
 * Builds the "Make with AI" page and keeps it in step with an AvatarStudioState. Input goes one
 * way: the widgets call setters, pick() or save() on the state, which emits changed(), and
 * _refresh() then copies the state back into the widgets. The content widget sits in no layout of
 * the page, so _place() sets its geometry after a resize or when its parts ask for a new layout,
 * and _arrange() chooses between two columns and one. The services must exist before the state,
 * and the state before _build(), which reads from it.
 */
#include "app/studio/views/avatar_studio.h"

#include "app/services/views/dialog_picture_picker.h"
#include "app/services/views/system_clipboard.h"
#include "app/settings/views/step_heading.h"
#include "app/studio/views/avatar_preview.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/choice_chip.h"
#include "app/ui/controls/flow_layout.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/controls/rounded_panel.h"
#include "app/ui/controls/spinner.h"
#include "app/ui/theme.h"
#include "zq_core/timers.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cmath>

#include <utility>

namespace zq {

namespace {

const QString kHeading = QStringLiteral("Use any AI tool you like");
const QString kIntro = QStringLiteral("Describe your character, copy the prompt into ChatGPT, Gemini or another AI image tool, "
                                      "then upload the picture it makes. We tidy it up so it moves nicely.");
const QString kDescribe = QStringLiteral("Describe your character");
const QString kHint = QStringLiteral("a cozy cat in a lavender scarf");
const QString kReference = QStringLiteral("I will attach a reference picture");
const QString kReferenceNote =
    QStringLiteral("A photo or drawing to base your character on. Add it in the AI chat together with the prompt.");
const QString kCopyStep = QStringLiteral("Copy this prompt into your AI tool");
const QString kCopy = QStringLiteral("Copy prompt");
const QString kCopied = QStringLiteral("Prompt copied. Paste it into your AI tool.");
const QString kUploadStep = QStringLiteral("Upload the picture it makes");
const QString kUploadNote = QStringLiteral("One picture is all you need. Your character waves, hugs and cheers with it, just "
                                           "like the built-in ones.");
const QString kUpload = QStringLiteral("Upload your picture");
const QString kUploadAgain = QStringLiteral("Upload a different picture");
const QString kPreview = QStringLiteral("Preview");
const QString kEmptyCaption = QStringLiteral("Your picture will appear here.");
const QString kPictureCaption = QStringLiteral("Looks good. Save it to use it as your character.");
const QString kUse = QStringLiteral("Use this avatar");
const QString kSaving = QStringLiteral("Saving…");
const QString kSavedNote = QStringLiteral("Saved ♡ This is your character now. You can see it at the top of this page and "
                                          "on your friends' screens.");
constexpr double kCopiedSeconds = 4;
constexpr int kPreviewGap = 24;

QLabel *wrapped(const QString &text, TextStyle style, const QColor &colour, QWidget *parent)
{
    QLabel *label = plainLabel(text, style, colour, parent);
    label->setWordWrap(true);
    // The text doubles as the accessible name; callers whose text changes later set a fixed name
    // instead.
    label->setAccessibleName(text);
    return label;
}

// At most two lines of text; taller text scrolls inside. Its frame is drawn around it.
class DescriptionField : public QPlainTextEdit {
public:
    explicit DescriptionField(QWidget *parent) : QPlainTextEdit(parent)
    {
        setFont(theme().font(TextStyle::body));
        setAccessibleName(kDescribe);
        setPlaceholderText(kHint);
        // Tab moves on to the next control instead of typing a tab into the description.
        setTabChangesFocus(true);
        setFrameShape(QFrame::NoFrame);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        document()->setDocumentMargin(2);
        // Two lines, the document margin of 2 above and below, and 2 spare: a line spacing of 20
        // gives 40 + 4 + 2 = 46. The font and the margin have to be set before this.
        setFixedHeight(2 * QFontMetrics(font()).lineSpacing() + 2 * 2 + 2);
        QPalette colours = palette();
        // Lets the background that FieldFrame paints show through.
        colours.setColor(QPalette::Base, Qt::transparent);
        setPalette(colours);
    }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QPlainTextEdit::focusInEvent(event);
        // The focus outline is drawn by the surrounding FieldFrame, so the parent has to repaint.
        // The field must already be inside its frame here, as the parent is not checked.
        parentWidget()->update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QPlainTextEdit::focusOutEvent(event);
        parentWidget()->update();
    }
};

// The prompt as selectable plain text that wraps anywhere when a word is longer than the line (a
// description may hold one), and is as tall as its text.
class PromptText : public QTextEdit {
public:
    explicit PromptText(QWidget *parent) : QTextEdit(parent)
    {
        setReadOnly(true);
        setAcceptRichText(false);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // No scroll bars are needed because the widget asks for the full height of its text.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFont(theme().font(TextStyle::note));
        document()->setDocumentMargin(0);
        QPalette colours = palette();
        colours.setColor(QPalette::Base, Qt::transparent);
        colours.setColor(QPalette::Text, theme().ink());
        setPalette(colours);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // New text may need another height, so the layout is told to ask again.
        connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Measures in a separate document, so that trying a width does not lay out the visible
        // text again. Font, margin and wrap mode must match those set in the constructor, or the
        // height comes out wrong.
        QTextDocument measure;
        measure.setDefaultFont(font());
        measure.setDocumentMargin(0);
        QTextOption option = document()->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        measure.setDefaultTextOption(option);
        measure.setPlainText(toPlainText());
        // Kept at 1 or more, since a negative text width would turn wrapping off in QTextDocument.
        measure.setTextWidth(std::max(1, width));
        // Rounded up so the last line is not cut, plus 2 spare: 61.2 becomes 62 + 2 = 64.
        return int(std::ceil(measure.size().height())) + 2;
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    QSize minimumSizeHint() const override { return {120, 20}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QTextEdit::resizeEvent(event);
        // A new width can wrap the text into more or fewer lines; if the height no longer fits,
        // the layout is asked for another. The comparison stops the requests once the two agree.
        if (height() != heightForWidth(width()))
            updateGeometry();
    }
};

// Draws the field's frame on the widget itself, around the viewport's margins.
class FieldFrame : public QWidget {
public:
    FieldFrame(QPlainTextEdit *field, QWidget *parent) : QWidget(parent), _field(field)
    {
        auto *layout = new QVBoxLayout(this);
        // The field's document margin of 2 makes up for the 2 taken off here, so the text starts
        // fieldPaddingX from the edge.
        layout->setContentsMargins(theme().control.fieldPaddingX - 2, 8, theme().control.fieldPaddingX - 2, 8);
        field->setParent(this);
        layout->addWidget(field);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool focused = _field->hasFocus();
        painter.setPen(QPen(focused ? t.focus() : t.divider(), focused ? 2 : 1));
        painter.setBrush(t.card());
        // Half the pen width, 1 for the focused line of 2 and 0.5 for the line of 1, so the
        // outline stays inside the widget.
        const qreal inset = focused ? 1 : 0.5;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), t.radius.field, t.radius.field);
    }

private:
    QPlainTextEdit *_field;
};

} // namespace

AvatarStudio::AvatarStudio(QString specText, SaveFunction onSave, QWidget *parent)
    : AvatarStudio(std::move(specText), std::move(onSave), Services{}, parent)
{
}

AvatarStudio::AvatarStudio(QString specText, SaveFunction onSave, Services services, QWidget *parent) : QWidget(parent)
{
    // A service that is passed in is borrowed and must outlive this widget; one that is left out
    // is created and owned here.
    if (!services.picker)
        _ownPicker = std::make_unique<DialogPicturePicker>(this);
    if (!services.clipboard)
        _ownClipboard = std::make_unique<SystemClipboard>();
    _picker = services.picker ? services.picker : _ownPicker.get();
    _clipboard = services.clipboard ? services.clipboard : _ownClipboard.get();
    if (!services.timers)
        _ownTimers = std::make_unique<QtTimers>();
    _timers = services.timers ? services.timers : _ownTimers.get();
    // The state keeps a reference to the picker, so the picker is settled first. The _build() call
    // below needs the state for the description and the styles, and the timers for the spinner.
    _state = std::make_unique<AvatarStudioState>(std::move(specText), std::move(onSave), *_picker, std::move(services.normalize));
    setAccessibleName(QStringLiteral("Make with AI"));
    _build();
    // Connected after _build(), because _refresh() uses widgets created there; the direct call
    // below fills them for the first time.
    connect(_state.get(), &AvatarStudioState::changed, this, &AvatarStudio::_refresh);
    _refresh();
}

AvatarStudio::~AvatarStudio()
{
    // The state goes first, so a pick or save still running stops before the widgets go.
    _state.reset();
}

QLabel *AvatarStudio::_errorLabel(QWidget *parent)
{
    QLabel *label = plainLabel(QString(), TextStyle::body, theme().danger(), parent);
    label->setWordWrap(true);
    label->setAccessibleName(QStringLiteral("Problem"));
    // Stays hidden until _refresh() has an error text to put in it.
    label->hide();
    return label;
}

void AvatarStudio::_build()
{
    const Theme &t = theme();
    // Placed by hand (see resizeEvent): centred, at most maxWidth wide, as tall as its content.
    _content = new QWidget(this);

    // This direction is provisional; the _arrange() call at the end of _build() sets the real one.
    _parts = new QBoxLayout(QBoxLayout::LeftToRight, _content);
    _parts->setContentsMargins(0, 0, 0, 0);

    // The steps column.
    _steps = new QWidget(_content);
    auto *steps = new QVBoxLayout(_steps);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(t.space.medium);
    steps->addWidget(wrapped(kHeading, TextStyle::title, t.ink(), _steps));
    steps->addWidget(wrapped(kIntro, TextStyle::body, t.softInk(), _steps));
    steps->addSpacing(t.space.small);

    steps->addWidget(new StepHeading(1, kDescribe, _steps));
    _description = new DescriptionField(nullptr);
    // Filled before textChanged is connected, so the first text is not written back to the state.
    // Afterwards text flows from the field to the state alone: _refresh() leaves the field
    // untouched, which keeps the cursor in place while typing.
    _description->setPlainText(_state->description());
    steps->addWidget(new FieldFrame(_description, _steps));
    connect(_description, &QPlainTextEdit::textChanged, this, [this] { _state->setDescription(_description->toPlainText()); });

    auto *chips = new QWidget(_steps);
    auto *chipLines = new FlowLayout(t.space.small, t.space.small, chips);
    // With broken rules text styles() is empty, and the row simply has no chips.
    for (const AvatarStyle &style : _state->styles()) {
        auto *chip = new ChoiceChip(style.label);
        // _refresh() reads this property to find the chip of the chosen style.
        chip->setProperty("styleId", style.id);
        // The id is captured by value because the loop's style does not last until the click.
        connect(chip, &QAbstractButton::clicked, this, [this, id = style.id] {
            _state->setStyleId(id);
            _refresh(); // choosing the chosen chip again keeps it chosen
        });
        chipLines->addWidget(chip);
        _chips.append(chip);
    }
    steps->addWidget(chips);

    _reference = new QCheckBox(kReference, _steps);
    _reference->setAccessibleName(kReference);
    _reference->setFont(t.font(TextStyle::body));
    connect(_reference, &QCheckBox::toggled, this, [this](bool on) { _state->setWithReference(on); });
    steps->addWidget(_reference);
    QLabel *referenceNote = wrapped(kReferenceNote, TextStyle::note, t.softInk(), _steps);
    referenceNote->setContentsMargins(26, 0, 0, 0);
    steps->addWidget(referenceNote);
    steps->addSpacing(t.space.small);

    steps->addWidget(new StepHeading(2, kCopyStep, _steps));
    auto *promptCard = RoundedPanel::borderedCard(_steps);
    auto *promptLayout = new QVBoxLayout(promptCard);
    promptLayout->setContentsMargins(t.space.large, t.space.large, t.space.large, t.space.large);
    promptLayout->setSpacing(t.space.medium);
    _prompt = new PromptText(promptCard);
    _prompt->setAccessibleName(QStringLiteral("Prompt"));
    promptLayout->addWidget(_prompt);
    _copy = new Button(Button::Kind::outlined, kCopy, promptCard);
    _copy->setCompact(true);
    _copy->setLineIcon(Icon::copy);
    connect(_copy, &QAbstractButton::clicked, this, &AvatarStudio::copyPrompt);
    promptLayout->addWidget(_copy, 0, Qt::AlignLeft);
    steps->addWidget(promptCard);
    for (const QString &tip : AvatarPrompt::tips())
        steps->addWidget(wrapped(QStringLiteral("✦  ") + tip, TextStyle::note, t.softInk(), _steps));
    steps->addSpacing(t.space.small);

    steps->addWidget(new StepHeading(3, kUploadStep, _steps));
    steps->addWidget(wrapped(kUploadNote, TextStyle::body, t.softInk(), _steps));
    auto *uploadRow = new QHBoxLayout;
    uploadRow->setSpacing(t.space.medium);
    _upload = new Button(Button::Kind::filled, kUpload, _steps);
    _upload->setLineIcon(Icon::upload);
    connect(_upload, &QAbstractButton::clicked, this, &AvatarStudio::pick);
    uploadRow->addWidget(_upload);
    _spinner = new Spinner(_timers, t.control.spinner, t.accent(), _steps);
    _spinner->setAccessibleName(QStringLiteral("Tidying the picture"));
    uploadRow->addWidget(_spinner);
    uploadRow->addStretch(1);
    steps->addLayout(uploadRow);
    _stepsError = _errorLabel(_steps);
    steps->addWidget(_stepsError);
    // Takes up spare height at the bottom, so the steps above are not spread apart.
    steps->addStretch(1);

    // The preview card.
    _previewCard = RoundedPanel::borderedCard(_content);
    auto *preview = new QVBoxLayout(_previewCard);
    preview->setContentsMargins(t.space.big, t.space.big, t.space.big, t.space.big);
    preview->setSpacing(t.space.medium);
    preview->addWidget(wrapped(kPreview, TextStyle::title, t.ink(), _previewCard));
    _preview = new AvatarPreview(_previewCard);
    preview->addWidget(_preview);
    _caption = wrapped(kEmptyCaption, TextStyle::body, t.softInk(), _previewCard);
    _caption->setAccessibleName(QStringLiteral("Caption"));
    preview->addWidget(_caption);
    _previewError = _errorLabel(_previewCard);
    preview->addWidget(_previewError);
    _use = new Button(Button::Kind::filled, kUse, _previewCard);
    connect(_use, &QAbstractButton::clicked, this, &AvatarStudio::save);
    preview->addWidget(_use);
    _savedNote = wrapped(kSavedNote, TextStyle::note, t.success(), _previewCard);
    _savedNote->setAccessibleName(QStringLiteral("Saved"));
    _savedNote->hide();
    preview->addWidget(_savedNote);

    // The order matters: _arrange() sets the stretch of the steps as item 0 and of the preview
    // card as item 1.
    _parts->addWidget(_steps);
    _parts->addWidget(_previewCard);
    // No layout holds the content widget, so its layout requests have to be caught in
    // eventFilter() for it to be resized.
    _content->installEventFilter(this);
    _arrange();
}

void AvatarStudio::_arrange()
{
    // Decided by the width the content really gets, which is capped at maxWidth however wide the
    // window is.
    const bool sideBySide = std::min(width(), int(maxWidth)) > sideBySideAbove;
    const QBoxLayout::Direction direction = sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Resizing calls this often, so an unchanged direction is left alone. The "arranged" mark lets
    // the first call through: the layout starts as LeftToRight and could match before spacing,
    // stretch and alignment have been set.
    if (_parts->direction() == direction && _parts->count() > 0 && _parts->property("arranged").toBool())
        return;
    _parts->setProperty("arranged", true);
    _parts->setDirection(direction);
    _parts->setSpacing(sideBySide ? theme().space.page : kPreviewGap);
    // Side by side the widths are shared 6 to 4, so 1000 pixels besides the gap become 600 and 400
    // if the minimum sizes allow it. Stacked, neither part claims extra height.
    _parts->setStretch(0, sideBySide ? 6 : 0);
    _parts->setStretch(1, sideBySide ? 4 : 0);
    // Top alignment keeps the shorter column at its own height; stacked, no alignment is set, so
    // both parts fill the width.
    _parts->setAlignment(_steps, sideBySide ? Qt::AlignTop : Qt::Alignment());
    _parts->setAlignment(_previewCard, sideBySide ? Qt::AlignTop : Qt::Alignment());
}

QSize AvatarStudio::sizeHint() const
{
    return _content->sizeHint();
}

int AvatarStudio::heightForWidth(int width) const
{
    // Measured at the capped width, as that is where the text wraps; a wider measure would give
    // too small a height.
    const int used = std::min(width, int(maxWidth));
    return _content->hasHeightForWidth() ? _content->heightForWidth(used) : _content->sizeHint().height();
}

void AvatarStudio::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _place();
}

bool AvatarStudio::eventFilter(QObject *watched, QEvent *event)
{
    // A part grew or shrank (an error shown, a picture in): place the content again.
    if (watched == _content && event->type() == QEvent::LayoutRequest) {
        // Tells the layout around this widget that the wanted height may have changed.
        updateGeometry();
        // Queued, so the geometry is set after this event is finished and not from within it. The
        // call is dropped if the widget is destroyed first.
        QMetaObject::invokeMethod(this, &AvatarStudio::_place, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void AvatarStudio::_place()
{
    // Comes first because the height measured below depends on the direction of the parts.
    _arrange();
    // Spare height stays below the parts, never between them.
    const int used = std::min(width(), int(maxWidth));
    const int tall = std::max(heightForWidth(used), _content->minimumSizeHint().height());
    // Centred: content 200 narrower than the widget starts 100 from the left.
    _content->setGeometry((width() - used) / 2, 0, used, tall);
}

void AvatarStudio::_refresh()
{
    const AvatarStudioState &s = *_state;
    // Sets all chips from the state, which leaves just the chosen style checked whatever a click
    // did to a chip.
    for (ChoiceChip *chip : std::as_const(_chips))
        chip->setChecked(chip->property("styleId").toString() == s.styleId());
    // A change made here comes back through toggled, carrying the value the state already holds.
    if (_reference->isChecked() != s.withReference())
        _reference->setChecked(s.withReference());
    const QString prompt = s.prompt();
    // Setting the text would drop the user's selection, so changes elsewhere, such as a pick
    // starting, leave an equal prompt alone.
    if (_prompt->toPlainText() != prompt)
        _prompt->setPlainText(prompt);
    _upload->setLabel(s.hasPicture() ? kUploadAgain : kUpload);
    _upload->setEnabled(!s.picking());
    _spinner->setVisible(s.picking());
    const QString error = s.error().value_or(QString());
    // Both columns show the same error, one label by the upload button and one by the save button.
    for (QLabel *label : {_stepsError, _previewError}) {
        label->setText(error);
        label->setVisible(!error.isEmpty());
    }
    // Without a "main" picture this passes empty bytes, which bring the fox back. Unchanged bytes
    // are ignored by the preview, so repeated refreshes do not decode again.
    _preview->setPicture(s.poses().value(QStringLiteral("main")));
    _caption->setText(s.hasPicture() ? kPictureCaption : kEmptyCaption);
    _use->setLabel(s.saving() ? kSaving : kUse);
    // canSave() is false without a picture and during a save, so a second click cannot start
    // another one.
    _use->setEnabled(s.canSave());
    _savedNote->setVisible(s.saved());
}

void AvatarStudio::pick()
{
    // The returned task is not awaited; it runs on by itself, and its outcome reaches the page
    // through changed() and _refresh().
    _state->pick();
}

void AvatarStudio::save()
{
    _state->save();
}

void AvatarStudio::copyPrompt()
{
    _clipboard->setText(_state->prompt());
    // Without a messenger the prompt is still copied, just without the notice.
    if (Messenger *messenger = Messenger::of(this))
        messenger->show(kCopied, kCopiedSeconds);
}

} // namespace zq
