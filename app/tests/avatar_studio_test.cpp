// The "Make with AI" wizard: real picture files picked through a test picker and tidied on the
// background worker, its texts and states, the end-to-end save through the avatar store on the
// local backend, and its pictures.

#include "app/avatars/avatar_scope.h"
#include "app/avatars/avatar_store.h"
#include "app/avatars/views/character_view.h"
#include "app/studio/views/avatar_preview.h"
#include "app/studio/views/avatar_studio.h"
#include "app/tests/app_on_backend.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/choice_chip.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/theme.h"
#include "zq_api/backend_config.h"
#include "zq_api/failure.h"
#include "zq_api/relay_client.h"
#include "zq_core/assets.h"
#include "zq_core/avatar_normalizer.h"
#include "zq_core/avatar_result.h"
#include "zq_core/virtual_time.h"
#include "zq_motion/frame_source.h"
#include "zq_motion/motion_budget.h"
#include "zq_testing/backend_fixture.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"
#include "zq_testing/test_paths.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;

namespace {

// Reads the rules file through findAsset, so the numbers expected further down (512 pixels square,
// character 0.8 of the height, baseline at 0.94) are tied to that asset and change with it.
QString shippedSpec()
{
    QFile file(findAsset("shared/avatar-spec.json"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Encodes in memory, so one result can be written whole, cut short or given a new header. A
// quality of -1 leaves the choice to the image writer.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// Every shape is a fraction of `box`, so the figure keeps its proportions at any size and fills
// the box from top to bottom: head 0 to 0.3, body 0.3 to 0.75, legs 0.75 to 1. Tests compute the
// pixels they probe from these fractions, so moving a shape means updating those probes.
void drawCharacter(QPainter &painter, QRectF box)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is 2% of the box width and at least 2 pixels: a box 300 wide gets 6, one 1000
    // wide gets 20.
    painter.setPen(QPen(QColor(60, 40, 70), std::max(2.0, box.width() * 0.02)));
    painter.setBrush(QColor(240, 180, 60));
    painter.drawEllipse(QRectF(box.left() + box.width() * 0.25, box.top(), box.width() * 0.5, box.height() * 0.3));
    painter.setBrush(QColor(90, 140, 220));
    painter.drawRoundedRect(QRectF(box.left() + box.width() * 0.15, box.top() + box.height() * 0.3, box.width() * 0.7, box.height() * 0.45),
                            box.width() * 0.1, box.width() * 0.1);
    painter.setBrush(QColor(70, 60, 80));
    painter.drawRect(QRectF(box.left() + box.width() * 0.25, box.top() + box.height() * 0.75, box.width() * 0.18, box.height() * 0.25));
    painter.drawRect(QRectF(box.left() + box.width() * 0.57, box.top() + box.height() * 0.75, box.width() * 0.18, box.height() * 0.25));
    painter.setBrush(Qt::white); // a white belly, enclosed: it must stay
    painter.drawEllipse(QRectF(box.left() + box.width() * 0.4, box.top() + box.height() * 0.42, box.width() * 0.2, box.height() * 0.15));
}

// Makes a PNG whose header claims another size while its pixel data stays as it was. The checksum
// is computed again, so the header is consistent and the stated size is the only thing left to
// object to. `png` is taken by value, so the caller's bytes do not change.
QByteArray pngStating(QByteArray png, quint32 width, quint32 height)
{
    // PNG numbers are big-endian, so the highest byte goes first: 40000 is 0x9C40 and is written
    // as 00 00 9C 40.
    auto put = [&png](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    // The header chunk follows the 8-byte signature: length at 8, type at 12, width at 16, height
    // at 20, checksum at 29.
    put(16, width);
    put(20, height);
    quint32 crc = 0xFFFFFFFFu;
    // The checksum covers the chunk's type and data but not its length: 4 + 13 = 17 bytes, from 12
    // to 28. It must run after both sizes are written.
    for (char byte : png.mid(12, 17)) {
        crc ^= quint8(byte);
        // One bit per round: `0u - (crc & 1u)` is all ones when the low bit is set and zero
        // otherwise, so the constant is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put(29, ~crc);
    return png;
}

// The picture files of the tests, written once.
struct Fixtures {
    // Deletes its contents when destroyed. The one instance is the static in fixtures(), so the
    // files last until the program ends.
    QTemporaryDir folder;
    // Full paths inside `folder`. The wizard turns the first three into a picture and refuses the
    // others, each for its own reason.
    QString transparent, photoOnWhite, bigPhoto, hugeHeader, cutJpeg, cutPng, text, empty, tiny, tooBig, locked;

    // The file closes when it goes out of scope, so the bytes are on disk before the caller uses
    // the returned path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    Fixtures()
    {
        QImage clear(1024, 1024, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is encoded; the other drawn images
            // follow the same pattern.
            QPainter painter(&clear);
            drawCharacter(painter, QRectF(330, 90, 360, 840));
        }
        transparent = write("transparent.png", encoded(clear, "PNG"));

        QImage white(1200, 900, QImage::Format_RGB32);
        white.fill(Qt::white);
        {
            QPainter painter(&white);
            drawCharacter(painter, QRectF(450, 80, 300, 760));
        }
        // JPEG has no transparency, so the white around this character is real pixels that the
        // tidying has to remove. The bytes are kept because the cut JPEG is made from them.
        const QByteArray photo = encoded(white, "JPEG", 85);
        photoOnWhite = write("photo_on_white.jpg", photo);

        QImage busy(4000, 3000, QImage::Format_RGB32);
        // A fixed seed gives the same noise on every run, so the encoded file does not vary
        // between runs.
        QRandomGenerator random(3);
        for (int y = 0; y < busy.height(); ++y) {
            // Format_RGB32 stores one QRgb per pixel, which is what allows the cast. Writing whole
            // lines avoids 12 million setPixel calls. At 4000 by 3000 the picture is large but
            // still below the 50 megapixel limit.
            auto *line = reinterpret_cast<QRgb *>(busy.scanLine(y));
            for (int x = 0; x < busy.width(); ++x)
                line[x] = qRgb(x * 255 / 4000, y * 255 / 3000, int(random.bounded(256)));
        }
        {
            QPainter painter(&busy);
            // A white veil at 90 of 255 lightens the background without hiding its noise: a
            // channel at 0 becomes about 90, and one at 255 stays.
            painter.fillRect(QRect(0, 0, 4000, 3000), QColor(255, 255, 255, 90));
            drawCharacter(painter, QRectF(1500, 300, 1000, 2500));
        }
        bigPhoto = write("big_photo.jpg", encoded(busy, "JPEG", 80));

        // The real picture is 300 pixels wide, above the 256 minimum, so only the stated 40000 by
        // 40000 (1600 megapixels) can be the reason for refusing it.
        const QByteArray smallPng = encoded(clear.scaled(300, 300), "PNG");
        hugeHeader = write("huge_header.png", pngStating(smallPng, 40000, 40000));
        // Keeping the first 60% of the bytes leaves the start of the file intact, so it is
        // recognisable as a JPEG but its picture data ends early. The cut PNG works the same way.
        cutJpeg = write("cut.jpg", photo.left(photo.size() * 6 / 10));
        const QByteArray png = encoded(clear, "PNG");
        cutPng = write("cut.png", png.left(png.size() * 6 / 10));
        // The name ends in .png but the content is plain text, so a check of the extension alone
        // would let it through.
        text = write("notes.png", QByteArray("Dear diary, today I made an avatar. It was lovely and I had a cup of tea.\n").repeated(4));
        empty = write("empty.png", {});
        tiny = write("tiny.png", encoded(clear.scaled(100, 100), "PNG"));
        tooBig = folder.filePath("big.png");
        {
            // 21 MB is just over the 20 MB that the refusal text names. Resizing sets the length
            // without writing any content.
            QFile file(tooBig);
            file.open(QIODevice::WriteOnly);
            file.resize(21 * 1024 * 1024); // sparse: refused by its size, never read
        }
        // The super-user reads any file, so there an unreadable "file" is a folder of that name.
        locked = folder.filePath("locked.png");
        if (geteuid() == 0) {
            QDir().mkpath(locked);
        } else {
            write("locked.png", png);
            // Permissions are taken away only after the content is written, since the file could
            // not be opened for writing afterwards.
            QFile::setPermissions(locked, QFileDevice::Permissions());
        }
    }
};

// Built on the first call and shared by the tests of one run, because drawing and encoding the
// large pictures is slow. Tests must treat the files as read-only, or a later test sees the
// change.
Fixtures &fixtures()
{
    static Fixtures files;
    return files;
}

// Stands in for the file dialog. Each pick takes the next queued answer; a queued nullopt and an
// empty queue both count as a cancelled pick. `asked` counts the openings, so a test can tell a
// cancelled pick from one that never began.
class QueuedPicker : public PicturePicker {
public:
    QList<std::optional<QString>> answers;
    int asked = 0;
    QCoro::Task<std::optional<QString>> pickPicture() override
    {
        ++asked;
        co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

// Keeps the last copied text in memory, so tests can compare it and the desktop's own clipboard is
// not touched.
class RecordingClipboard : public TextClipboard {
public:
    QString text;
    void setText(const QString &copied) override { text = copied; }
};

// A task that waits until the gate opens: a save or tidy held open by the test.
QCoro::Task<void> until(QObject *gate)
{
    // Waits for the gate's name to change, used here as a ready-made signal. A change made before
    // the wait begins is missed, so the waiting code must be started before open() is called.
    co_await qCoro(gate, &QObject::objectNameChanged);
}

// Opens the gate and lets it go.
void open(QObject *&gate)
{
    // The caller's pointer is cleared before the signal goes out, so code that tests the gate from
    // then on passes straight through. Setting the name wakes the waiter, which may run on inside
    // that very signal; deleteLater() keeps the gate alive until the signal has returned.
    QObject *opened = gate;
    gate = nullptr;
    opened->setObjectName("open");
    opened->deleteLater();
}

// Searches all levels below `root` by accessible name and returns the first match, or null.
// Callers use the result directly, so a renamed control has to be renamed in the tests too.
template <typename T>
T *named(QWidget &root, const QString &name)
{
    for (T *child : root.findChildren<T *>())
        if (child->accessibleName() == name)
            return child;
    return nullptr;
}

// Hidden labels are included, because shownError() also has to check the two places while no error
// is showing.
QList<QLabel *> problems(QWidget &root)
{
    QList<QLabel *> found;
    for (QLabel *label : root.findChildren<QLabel *>())
        if (label->accessibleName() == "Problem")
            found.append(label);
    return found;
}

// The button's text changes while a save runs. Matching both texts lets a test find the same
// button before, during and after it.
Button *useButton(QWidget &root)
{
    for (Button *button : root.findChildren<Button *>())
        if (button->label() == "Use this avatar" || button->label() == "Saving…")
            return button;
    return nullptr;
}

// Matches only the start, because the label becomes "Upload a different picture" once there is
// one.
Button *uploadButton(QWidget &root)
{
    for (Button *button : root.findChildren<Button *>())
        if (button->label().startsWith("Upload"))
            return button;
    return nullptr;
}

// Picks `path` through the upload button and waits for the worker's answer.
void pickThroughButton(AvatarStudio &studio, QueuedPicker &picker, std::optional<QString> path)
{
    // The answer has to be queued before the click, since the click starts the pick. A click on a
    // disabled button would leave the answer in the queue and end the wait at once. A failed
    // ASSERT here returns from this helper only, not from the test that called it.
    picker.answers.append(path);
    QTest::mouseClick(uploadButton(studio), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !studio.state().picking(); }, 30000));
}

// Returns the error text, or an empty string when both places are hidden. When the two places
// disagree in number, text, visibility or colour, it returns a bracketed phrase that matches no
// expected text, so the failing comparison says what was wrong.
QString shownError(AvatarStudio &studio)
{
    const QList<QLabel *> labels = problems(studio);
    if (labels.size() != 2)
        return "(not two places)";
    // isHidden() tells whether the label itself was hidden. isVisible() would be false for every
    // label in tests that never show the wizard.
    if (labels.at(0)->text() != labels.at(1)->text() || labels.at(0)->isHidden() != labels.at(1)->isHidden())
        return "(the two places differ)";
    // The colour is checked even when the labels are hidden, so a wrong colour fails before any
    // error appears.
    for (QLabel *label : labels)
        if (label->palette().color(QPalette::WindowText) != theme().danger())
            return "(not red)";
    return labels.at(0)->isHidden() ? QString() : labels.at(0)->text();
}

// Gives each test its own picker, clipboard and clock. The clock is virtual and moves when a test
// advances it, so timed behaviour needs no real waiting.
class Wizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScreenHarness::useFixedFonts();
        fixtures();
    }
    QueuedPicker picker;
    RecordingClipboard clipboard;
    VirtualTime time;
    QList<AvatarStudioState::Poses> savedPoses;

    // The wizard receives pointers to this fixture's members, so it must be gone before the
    // fixture is. An empty `normalize` leaves the wizard to its own tidying; tests that need to
    // hold or fail that step pass a function.
    AvatarStudio::Services services(AvatarStudioState::Normalize normalize = {})
    {
        return AvatarStudio::Services{&picker, &clipboard, &time, std::move(normalize)};
    }
    // A save function answers nullopt for success and a sentence to show for failure. This one
    // always succeeds.
    AvatarStudio::SaveFunction savesFine()
    {
        return [this](AvatarStudioState::Poses poses) -> QCoro::Task<std::optional<QString>> {
            savedPoses.append(poses);
            co_return std::nullopt;
        };
    }
};

} // namespace

TEST_F(Wizard, RealFilesGiveAPictureOrTheirExactTextInRedAndTheEarlierPictureStays)
{
    AvatarStudio studio(shippedSpec(), savesFine(), services());
    studio.resize(1000, 1500);
    studio.show();
    EXPECT_EQ(shownError(studio), "");
    EXPECT_FALSE(useButton(studio)->isEnabled());

    pickThroughButton(studio, picker, fixtures().transparent);
    ASSERT_EQ(shownError(studio), "");
    ASSERT_TRUE(studio.state().hasPicture());
    // These bytes are the reference for the rest of the test: after each refused file the stored
    // picture must equal them exactly.
    const QByteArray first = studio.state().poses().value("main");
    const QImage tidied = QImage::fromData(first, "PNG");
    EXPECT_EQ(tidied.size(), QSize(512, 512));
    EXPECT_EQ(tidied.pixelColor(0, 0).alpha(), 0);
    EXPECT_TRUE(named<AvatarPreview>(studio, "Preview")->showsPicture());
    EXPECT_EQ(uploadButton(studio)->label(), "Upload a different picture");
    EXPECT_TRUE(useButton(studio)->isEnabled());
    EXPECT_TRUE(named<QLabel>(studio, "Caption")->text() == "Looks good. Save it to use it as your character.");

    // Taken from the code under test, so these cases check that the right problem is reported. The
    // other sentences are spelt out, so a change of their wording fails here.
    const QString notAPicture = AvatarResult::messageOf(AvatarProblem::notAnImage);
    struct Case {
        QString file;
        QString text;
    };
    // The order matters at the end: the cancelled pick after the loop expects the last case's
    // sentence to be still showing.
    const QList<Case> bad{
        {fixtures().hugeHeader, "That picture is too large. Please use one under 50 megapixels."},
        {fixtures().cutJpeg, notAPicture},
        {fixtures().cutPng, notAPicture},
        {fixtures().text, notAPicture},
        {fixtures().empty, notAPicture},
        {fixtures().tiny, "That picture is too small. Please use one at least 256 pixels wide."},
        {fixtures().tooBig, "That file is too large. Please choose one under 20 MB."},
        {fixtures().locked, "We could not open that file. Please choose another picture."},
        {fixtures().folder.filePath("gone.png"), "We could not open that file. Please choose another picture."},
    };
    for (const Case &c : bad) {
        pickThroughButton(studio, picker, c.file);
        EXPECT_EQ(shownError(studio), c.text) << QFileInfo(c.file).fileName().toStdString();
        EXPECT_EQ(studio.state().poses().value("main"), first) << QFileInfo(c.file).fileName().toStdString();
        EXPECT_TRUE(named<AvatarPreview>(studio, "Preview")->showsPicture());
        EXPECT_TRUE(useButton(studio)->isEnabled());
        EXPECT_TRUE(uploadButton(studio)->isEnabled());
    }

    // A cancelled pick changes nothing: the error, the picture and the button stay.
    const int asked = picker.asked;
    // The rise of `asked` proves that the picker really opened; without it, a click that did
    // nothing would pass the checks below.
    pickThroughButton(studio, picker, std::nullopt);
    EXPECT_EQ(picker.asked, asked + 1);
    EXPECT_EQ(shownError(studio), "We could not open that file. Please choose another picture.");
    EXPECT_EQ(studio.state().poses().value("main"), first);

    // The next good pick clears the error and replaces the picture.
    for (const QString &good : {fixtures().photoOnWhite, fixtures().bigPhoto}) {
        pickThroughButton(studio, picker, good);
        EXPECT_EQ(shownError(studio), "") << good.toStdString();
        const QImage picture = QImage::fromData(studio.state().poses().value("main"), "PNG");
        EXPECT_EQ(picture.size(), QSize(512, 512));
        // Both good files must differ from the first picture, which shows that the stored poses
        // were replaced and not just the error cleared.
        EXPECT_NE(studio.state().poses().value("main"), first);
    }
}

TEST_F(Wizard, TheWhiteAroundADrawnCharacterGoesAndTheCharacterStandsOnTheBaseline)
{
    AvatarStudio studio(shippedSpec(), savesFine(), services());
    pickThroughButton(studio, picker, fixtures().photoOnWhite);
    const QImage picture = QImage::fromData(studio.state().poses().value("main"), "PNG").convertToFormat(QImage::Format_RGBA8888);
    ASSERT_FALSE(picture.isNull());
    const std::optional<QRect> bounds = AvatarNormalizer::opaqueBounds(picture);
    ASSERT_TRUE(bounds);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge the feet
    // stand on. 512 * 0.94 is 481.28, rounded to 481; the height expected next is 409.6, rounded
    // to 410. The 2 pixels of tolerance allow for scaling and soft edges.
    EXPECT_NEAR(bounds->bottom() + 1, qRound(512 * 0.94), 2); // feet on the baseline
    EXPECT_NEAR(bounds->height(), qRound(512 * 0.8), 2);
    EXPECT_NEAR(bounds->center().x(), 256, 3);
    EXPECT_EQ(picture.pixelColor(20, 256).alpha(), 0); // the white beside it is gone
    // The belly spans 0.42 to 0.57 of the figure's height, so its middle is at 0.42 + 0.15 / 2 =
    // 0.495. For a figure 410 high that is 202 pixels below its top.
    const QColor belly = picture.pixelColor(bounds->center().x(), bounds->top() + int(bounds->height() * 0.495));
    EXPECT_GT(belly.alpha(), 240); // the enclosed white stays
    // The coat around the belly has a red value of only 90, so a high red here means white and not
    // coat.
    EXPECT_GT(belly.red(), 230);
}

TEST_F(Wizard, ThePromptFollowsTheFieldTheChipsAndTheReferenceBox)
{
    Messenger *messenger = nullptr;
    QWidget window;
    // The window owns the wizard and the messenger as child widgets, so neither is deleted by
    // hand.
    auto *studio = new AvatarStudio(shippedSpec(), savesFine(), services(), &window);
    messenger = new Messenger(time, &window);
    window.resize(1000, 1500);
    studio->resize(1000, 1500);

    const QString first = studio->state().prompt();
    // Reads the text box and not the state, so comparing the two shows that the screen follows the
    // state. It looks the box up again on each call.
    auto prompt = [&] { return named<QTextEdit>(*studio, "Prompt")->toPlainText(); };
    EXPECT_EQ(prompt(), first);
    EXPECT_TRUE(first.contains("Character: a curly-haired girl in a yellow hoodie holding a coffee.\n"));
    EXPECT_TRUE(first.contains("Style: a flat cartoon sticker"));
    // split() keeps empty pieces, so a trailing line break would count as one more. The exact
    // number matters because ticking the reference box must add one line, giving 16, and clearing
    // it must restore the same text.
    EXPECT_EQ(first.split('\n').size(), 15);
    QStringList chosen;
    for (ChoiceChip *chip : studio->findChildren<ChoiceChip *>())
        if (chip->isChecked())
            chosen.append(chip->text());
    EXPECT_EQ(chosen, QStringList{"Sticker"});

    named<QCheckBox>(*studio, "I will attach a reference picture")->click();
    EXPECT_EQ(prompt().split('\n').size(), 16);
    named<QCheckBox>(*studio, "I will attach a reference picture")->click();
    EXPECT_EQ(prompt(), first);

    ChoiceChip *clay = named<ChoiceChip>(*studio, "Clay");
    clay->click();
    clay->click(); // choosing the chosen chip again keeps it
    EXPECT_TRUE(clay->isChecked());
    EXPECT_FALSE(named<ChoiceChip>(*studio, "Sticker")->isChecked());
    EXPECT_TRUE(prompt().contains("Style: a cute clay figure"));

    // Hostile text stays plain text: markup, right-to-left, emoji, and a long line.
    const QString hostile = "<b>Bold</b> <img src=x> שלום 🦊👩‍🎤 " + QString(300, u'w') + "!!!";
    named<QPlainTextEdit>(*studio, "Describe your character")->setPlainText(hostile);
    EXPECT_FALSE(named<QTextEdit>(*studio, "Prompt")->acceptRichText());
    // The three exclamation marks at the end become the one full stop that closes the line; the
    // markup, the right-to-left text and the long word come through unchanged.
    EXPECT_TRUE(prompt().contains("Character: <b>Bold</b> <img src=x> שלום 🦊👩‍🎤 " + QString(300, u'w') + ".\n"));

    studio->copyPrompt();
    EXPECT_EQ(clipboard.text, studio->state().prompt());
    EXPECT_EQ(messenger->message(), "Prompt copied. Paste it into your AI tool.");
    // 3.9 and then 0.2 more put the two checks at 3.9 and 4.1, so the message has to disappear
    // between them.
    time.advance(3.9);
    EXPECT_EQ(messenger->message(), "Prompt copied. Paste it into your AI tool.");
    time.advance(0.2);
    EXPECT_EQ(messenger->message(), "");
}

TEST_F(Wizard, WithoutAStickerStyleNoChipIsChosenAndThePromptUsesTheFirst)
{
    // A small set of rules with two styles, neither of them Sticker, so the wizard has no style to
    // choose at the start. The prompt still needs one and takes the first in the list.
    const QString spec = R"({"image": {"size": 256, "maxBytes": 100000, "minBytes": 1},
      "layout": {"characterHeightFraction": 0.8, "baselineFraction": 0.9, "paddingFraction": 0.1},
      "poses": [{"id": "main", "label": "M", "required": true, "hint": "standing"}],
      "styles": [{"id": "ink", "label": "Ink", "prompt": "thin ink lines"}, {"id": "oil", "label": "Oil", "prompt": "oil paint"}]})";
    AvatarStudio studio(spec, savesFine(), services());
    for (ChoiceChip *chip : studio.findChildren<ChoiceChip *>())
        EXPECT_FALSE(chip->isChecked()) << chip->text().toStdString();
    EXPECT_TRUE(studio.state().prompt().contains("Style: thin ink lines.\n"));

    // A broken rules file leaves no chips and no prompt, and nothing crashes.
    AvatarStudio broken("{", savesFine(), services());
    EXPECT_TRUE(broken.findChildren<ChoiceChip *>().isEmpty());
    EXPECT_EQ(broken.state().prompt(), "");
}

TEST_F(Wizard, FailuresOfTheWorkerAndOfSavingLeaveTheBusyStateAndKeepThePicture)
{
    bool workerFails = false;
    // The flag is captured by reference, so one wizard can see the worker succeed and then fail.
    // An exception thrown in a coroutine is kept in its task and comes out where the wizard awaits
    // it, as a failure of the real worker would.
    auto normalize = [&workerFails](QString spec, QByteArray bytes) -> QCoro::Task<AvatarResult> {
        if (workerFails)
            throw std::runtime_error("the worker fell over");
        co_return AvatarNormalizer::normalizeText(spec, bytes);
    };
    std::optional<QString> answer;
    bool throws = false;
    QObject *gate = nullptr;
    int saves = 0;
    // The call is counted before the gate, and `throws` and `answer` are read after it. A test can
    // therefore start a save, see that it was counted, and only then decide how it ends.
    auto onSave = [&](AvatarStudioState::Poses poses) -> QCoro::Task<std::optional<QString>> {
        ++saves;
        EXPECT_TRUE(poses.contains("main"));
        if (gate)
            co_await until(gate);
        if (throws)
            throw std::runtime_error("the store fell over");
        co_return answer;
    };
    AvatarStudio studio(shippedSpec(), onSave, services(normalize));
    studio.save(); // nothing to save yet
    EXPECT_EQ(saves, 0);

    pickThroughButton(studio, picker, fixtures().transparent);
    const QByteArray picture = studio.state().poses().value("main");
    workerFails = true;
    pickThroughButton(studio, picker, fixtures().transparent);
    EXPECT_EQ(shownError(studio), "Something went wrong while tidying that picture. Please try again.");
    EXPECT_EQ(studio.state().poses().value("main"), picture);
    EXPECT_TRUE(uploadButton(studio)->isEnabled());

    // While a save runs the button says so and is disabled; a second press does nothing.
    gate = new QObject;
    // The gate has to exist before the click; otherwise the save would finish at once and the busy
    // state could not be seen.
    QTest::mouseClick(useButton(studio), Qt::LeftButton);
    EXPECT_EQ(shownError(studio), ""); // cleared when the save starts
    EXPECT_EQ(useButton(studio)->label(), "Saving…");
    EXPECT_FALSE(useButton(studio)->isEnabled());
    // Called directly, because the disabled button would swallow a click. The count staying at 1
    // shows that save() itself refuses to run twice.
    studio.save();
    EXPECT_EQ(saves, 1);
    // Set while the save is held; the save function reads it when the gate opens.
    answer = "The relay said no.";
    open(gate);
    ASSERT_TRUE(pumpUntil([&] { return !studio.state().saving(); }));
    EXPECT_EQ(shownError(studio), "The relay said no.");
    EXPECT_EQ(useButton(studio)->label(), "Use this avatar");
    EXPECT_TRUE(useButton(studio)->isEnabled());
    EXPECT_EQ(studio.state().poses().value("main"), picture);
    EXPECT_TRUE(named<QLabel>(studio, "Saved")->isHidden());

    // open() has cleared the gate, so this save does not wait. The exception's own text must not
    // reach the screen; the wizard's fixed sentence is expected.
    throws = true;
    studio.save();
    ASSERT_TRUE(pumpUntil([&] { return !studio.state().saving(); }));
    EXPECT_EQ(shownError(studio), "Could not save your avatar.");

    throws = false;
    answer.reset();
    studio.save();
    ASSERT_TRUE(pumpUntil([&] { return !studio.state().saving(); }));
    EXPECT_EQ(shownError(studio), "");
    EXPECT_TRUE(studio.state().saved());
    EXPECT_TRUE(studio.state().hasPicture()); // the same picture can be saved again
    // The worker has to succeed again, because the check is about a new picture arriving, not
    // about a failed pick.
    workerFails = false;
    pickThroughButton(studio, picker, fixtures().photoOnWhite);
    EXPECT_FALSE(studio.state().saved()); // a new picture hides the saved note
}

TEST_F(Wizard, TakenDownWhileTidyingOrSavingItTouchesNothing)
{
    QObject *gate = new QObject;
    // After the wait this uses only its parameters, which are copies held by the coroutine. It
    // does not touch the captured gate again, so it can finish once the wizard is gone.
    auto normalize = [&gate](QString spec, QByteArray bytes) -> QCoro::Task<AvatarResult> {
        if (gate)
            co_await until(gate);
        co_return AvatarNormalizer::normalizeText(spec, bytes);
    };
    auto studio = std::make_unique<AvatarStudio>(shippedSpec(), savesFine(), services(normalize));
    picker.answers.append(fixtures().transparent);
    studio->pick();
    EXPECT_TRUE(studio->state().picking());
    EXPECT_FALSE(uploadButton(*studio)->isEnabled());
    // Destroyed while its pick is still held, so the answer arrives with no wizard left to take
    // it. A crash here would mean that the continuation used the dead widget.
    studio.reset();
    open(gate); // the worker answers after the wizard is gone
    QCoreApplication::processEvents();

    // The save function's own captures stay usable after the wizard goes.
    QObject *saveGate = new QObject;
    auto answered = std::make_shared<int>(0);
    // A lambda's captures live in the function object, not in the coroutine started from it.
    // Incrementing through `answered` after the wait works only if that object is kept alive
    // beyond the wizard, which is what this part tests.
    auto onSave = [saveGate, answered](AvatarStudioState::Poses) -> QCoro::Task<std::optional<QString>> {
        co_await until(saveGate);
        ++*answered;
        co_return std::nullopt;
    };
    // Reuses `normalize`: the first gate is null by now, so tidying runs straight through and only
    // the save is held.
    auto saving = std::make_unique<AvatarStudio>(shippedSpec(), onSave, services(normalize));
    picker.answers.append(fixtures().transparent);
    saving->pick();
    ASSERT_TRUE(pumpUntil([&] { return saving->state().hasPicture(); }, 30000));
    saving->save();
    EXPECT_TRUE(saving->state().saving());
    saving.reset();
    open(saveGate);
    QCoreApplication::processEvents();
    // The save had begun before the wizard went, so it must still run to its end, exactly once.
    EXPECT_EQ(*answered, 1);
}

// End to end: A's wizard saves through A's avatar store on the local backend; A's friend B sees
// the picture, the stranger C does not.
class WizardOnBackend : public BackendFixture {
protected:
    // Each call makes a separate client signed in with the given token, so several users can act
    // side by side in one test.
    std::shared_ptr<RelayClient> clientOf(const QString &token)
    {
        return testRelayClient(BackendConfig::at(backend->baseUrl(), backend->publishableKey()), clock, timers,
                               [token]() -> QCoro::Task<QString> { co_return token; }, {}, std::nullopt);
    }
    // Joins the wizard to a store: a successful upload becomes nullopt, a failed one the store's
    // own sentence, or the general one if the store has none. The store is held by reference and
    // must outlive any save still running.
    static AvatarStudio::SaveFunction savingThrough(AvatarStore &store)
    {
        return [&store](AvatarStudioState::Poses poses) -> QCoro::Task<std::optional<QString>> {
            if (co_await store.upload(poses))
                co_return std::nullopt;
            co_return store.error().value_or(AvatarStudioState::saveFailedText);
        };
    }
    SystemClock clock;
    QtTimers timers;
    VirtualTime time;
    QueuedPicker picker;
    RecordingClipboard clipboard;
};

TEST_F(WizardOnBackend, AFriendSeesTheSavedPictureAndAStrangerDoesNot)
{
    fixtures();
    const TestUser a = backend->createRegisteredUser("Ada");
    const TestUser b = backend->createRegisteredUser("Bo");
    const TestUser c = backend->createRegisteredUser("Cy");
    backend->makeFriends(a, b);
    // The lambda keeps the client and hands the store the same one on each call. The stranger's
    // client is also kept by name, because the test makes a direct request with it.
    AvatarStore mine([client = clientOf(a.accessToken)] { return client; }, time);
    AvatarStore friendStore([client = clientOf(b.accessToken)] { return client; }, time);
    const std::shared_ptr<RelayClient> strangerClient = clientOf(c.accessToken);
    AvatarStore strangerStore([strangerClient] { return strangerClient; }, time);

    AvatarStudio studio(shippedSpec(), savingThrough(mine), AvatarStudio::Services{&picker, &clipboard, &time, {}});
    pickThroughButton(studio, picker, fixtures().transparent);
    const QByteArray png = studio.state().poses().value("main");
    ASSERT_FALSE(png.isEmpty());
    QTest::mouseClick(useButton(studio), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !studio.state().saving(); }, 20000));
    EXPECT_EQ(shownError(studio), "");
    EXPECT_TRUE(studio.state().saved());
    EXPECT_FALSE(named<QLabel>(studio, "Saved")->isHidden());

    // B lists A's main picture under the relay's hash, and B's view of A shows it after one fetch.
    runTask(friendStore.refresh());
    // Hashing the tidied bytes on this side and comparing with the relay's listing shows that
    // those exact bytes were stored.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());
    // The store's index is looked up by the upper-case id, while the relay's raw answer on the
    // next line uses the id as issued.
    EXPECT_EQ(friendStore.index().value(a.id.toUpper()).value("main"), hash);
    EXPECT_EQ(backend->relay(b, "GET", "v2/avatars").json.value(a.id).toObject().value("main").toString(), hash);

    TimerFrameSource frames{time};
    MotionBudget budget{time};
    QWidget window;
    // The view is not handed a store; it reaches this one through the window, so the scope is
    // placed before the view is made.
    AvatarScope::place(window, &friendStore);
    CharacterView::Values values;
    // The profile names only a built-in character, so an uploaded picture can reach the view only
    // through B's store.
    values.profile = Profile(QJsonObject{{"id", a.id}, {"name", "Ada"}, {"avatar", QJsonObject{{"character", "human-1"}}}});
    values.size = 80;
    auto *view = new CharacterView(values, MotionServices{time, time, frames, budget}, &window);
    window.show();
    EXPECT_TRUE(view->drawn()); // not fetched yet
    // Showing the view is what starts the fetch; until it ends, the drawn character stands in.
    EXPECT_EQ(friendStore.fetchingCount(), 1);
    ASSERT_TRUE(pumpUntil([&] { return view->picture() != nullptr; }, 15000));
    EXPECT_EQ(friendStore.cachedCount(), 1);
    // The store decodes it down to the size shown; the body's colour is the one sent.
    const QImage shown = view->picture()->config().image.convertToFormat(QImage::Format_RGBA8888);
    const QImage sent = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGBA8888);
    ASSERT_FALSE(shown.isNull());
    // Maps a point of the 512 pixel picture to the decoded size: at 160 wide, 210 * 160 / 512
    // gives column 65 and 337 gives row 105. The point lies on the coat, left of the belly and
    // below it, where the colour is flat, so scaling changes it little. The tolerance of 30 covers
    // the rest.
    const QColor body = shown.pixelColor(shown.width() * 210 / 512, shown.height() * 337 / 512);
    const QColor expected = sent.pixelColor(210, 337);
    EXPECT_GT(expected.blue(), 180); // the blue coat
    EXPECT_NEAR(body.red(), expected.red(), 30);
    EXPECT_NEAR(body.green(), expected.green(), 30);
    EXPECT_NEAR(body.blue(), expected.blue(), 30);
    EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0);

    // C's index lacks A, and C's fetch of A's picture finds none.
    runTask(strangerStore.refresh());
    EXPECT_FALSE(strangerStore.hasMain(a.id));
    EXPECT_FALSE(runTask(strangerClient->fetchAvatar(a.id, "main")).has_value());
    // Asks the relay directly, so the 404 shows that the relay itself withholds the picture and
    // not just that the client found nothing.
    EXPECT_EQ(backend->relay(c, "GET", "v2/avatar/" + a.id.toLower() + "/main").status, 404);

    // After A removes the picture, B's next refresh draws A again.
    ASSERT_TRUE(runTask(mine.removeMine()));
    runTask(friendStore.refresh());
    EXPECT_FALSE(friendStore.hasMain(a.id));
    // The same view goes back to the drawn character after the refresh; it is not built again.
    ASSERT_TRUE(pumpUntil([&] { return view->drawn() != nullptr; }));
}

TEST_F(WizardOnBackend, AnUploadTheRelayRefusesShowsItsSentenceAndThePictureStays)
{
    fixtures();
    // Tidying needs no sign-in, so the pick succeeds with this token and the first failure comes
    // from the upload.
    AvatarStore refused([client = clientOf("not-a-token")] { return client; }, time);
    AvatarStudio studio(shippedSpec(), savingThrough(refused), AvatarStudio::Services{&picker, &clipboard, &time, {}});
    pickThroughButton(studio, picker, fixtures().transparent);
    const QByteArray png = studio.state().poses().value("main");
    studio.save();
    ASSERT_TRUE(pumpUntil([&] { return !studio.state().saving(); }, 20000));
    ASSERT_TRUE(refused.error());
    EXPECT_FALSE(refused.error()->isEmpty());
    EXPECT_EQ(shownError(studio), *refused.error());
    // savingThrough() falls back to the general sentence when the store has none, so this check
    // proves that the store's sentence was the one shown.
    EXPECT_NE(shownError(studio), AvatarStudioState::saveFailedText);
    EXPECT_EQ(studio.state().poses().value("main"), png);
    EXPECT_TRUE(useButton(studio)->isEnabled());
}

// The pictures, wide and narrow, in every state, at ratios 1 and 2, and inside a window at an offset.
TEST_F(Wizard, Pictures)
{
    QObject *tidyGate = nullptr;
    auto normalize = [&tidyGate](QString spec, QByteArray bytes) -> QCoro::Task<AvatarResult> {
        if (tidyGate)
            co_await until(tidyGate);
        co_return AvatarNormalizer::normalizeText(spec, bytes);
    };
    QObject *saveGate = nullptr;
    auto onSave = [&saveGate](AvatarStudioState::Poses) -> QCoro::Task<std::optional<QString>> {
        if (saveGate)
            co_await until(saveGate);
        co_return std::nullopt;
    };
    for (const auto &[shape, size] : {std::pair<QString, QSize>{"wide", {1000, 1380}}, std::pair<QString, QSize>{"narrow", {560, 2150}}}) {
        ScreenHarness shots("settings", "avatar_studio_" + shape);
        QWidget window;
        theme().apply(&window);
        window.setAutoFillBackground(true);
        // 40 more in each direction leaves a margin of 20 on every side of the wizard.
        window.resize(size + QSize(40, 40));
        auto *studio = new AvatarStudio(shippedSpec(), onSave, services(normalize), &window);
        studio->setGeometry(QRect(QPoint(20, 20), size)); // at an offset inside its window
        window.show();
        ScreenHarness::settle(&window);

        const QImage first = shots.shoot(&window, "first");
        // Wide: side by side; narrow: the preview card under the steps.
        AvatarPreview *preview = named<AvatarPreview>(*studio, "Preview");
        const QPoint previewAt = preview->mapTo(&window, QPoint(0, 0));
        const QPoint uploadAt = uploadButton(*studio)->mapTo(&window, QPoint(0, 0));
        if (shape == "wide") {
            // The positions are measured in the window, so the wizard's own offset of 20 is added
            // to the limit.
            EXPECT_GT(previewAt.x(), 20 + 560);
            EXPECT_LT(previewAt.y(), uploadAt.y());
        } else {
            EXPECT_GT(previewAt.y(), uploadAt.y());
            EXPECT_LT(previewAt.x(), 120);
        }

        picker.answers.append(fixtures().tiny);
        studio->pick();
        ASSERT_TRUE(pumpUntil([&] { return !studio->state().picking(); }, 30000));
        const QImage error = shots.shoot(&window, "error");
        // The red text is drawn where the label stands, in the danger colour.
        const QList<QLabel *> labels = problems(*studio);
        ASSERT_EQ(labels.size(), 2);
        for (QLabel *label : labels) {
            const QRect box(label->mapTo(&window, QPoint(0, 0)), label->size());
            int reddish = 0;
            // QRect's bottom and right are the last pixels inside it, hence `<=`. Window positions
            // index the picture directly, so this relies on shoot() returning one pixel per window
            // unit.
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QColor p = error.pixelColor(x, y);
                    // Each match adds 1. Requiring more than 30 per label asks for actual
                    // lettering, not a few stray pixels.
                    reddish += p.red() > 150 && p.green() < 110 && p.blue() < 130;
                }
            EXPECT_GT(reddish, 30) << shape.toStdString();
        }

        // The gate holds the tidying so that the busy state can be photographed. open() clears it
        // again, so the later picks in this pass run through.
        tidyGate = new QObject;
        picker.answers.append(fixtures().transparent);
        studio->pick();
        shots.shoot(&window, "picking");
        open(tidyGate);
        ASSERT_TRUE(pumpUntil([&] { return !studio->state().picking(); }, 30000));

        picker.answers.append(fixtures().photoOnWhite);
        studio->pick();
        ASSERT_TRUE(pumpUntil([&] { return !studio->state().picking(); }, 30000));
        shots.shoot(&window, "picture");
        // A refused file after a good one gives the state where an error and the earlier picture
        // show together.
        picker.answers.append(fixtures().cutJpeg);
        studio->pick();
        ASSERT_TRUE(pumpUntil([&] { return !studio->state().picking(); }, 30000));
        shots.shoot(&window, "error_with_picture");

        saveGate = new QObject;
        studio->save();
        shots.shoot(&window, "saving");
        open(saveGate);
        ASSERT_TRUE(pumpUntil([&] { return !studio->state().saving(); }));
        shots.shoot(&window, "saved");

        named<QPlainTextEdit>(*studio, "Describe your character")
            ->setPlainText("<b>Bold</b> <i>x</i> שלום עולם 🦊👩‍🎤 " + QString(300, u'w'));
        named<QCheckBox>(*studio, "I will attach a reference picture")->click();
        shots.shoot(&window, "hostile_text");
        EXPECT_FALSE(first.isNull());
    }
}

// The command-line tidy on each fixture: the picture it writes, laid on a checkerboard to look at,
// or its sentence and exit status 1.
TEST_F(Wizard, TheToolTidiesEachFixtureOrSaysWhy)
{
    const QString tool = QDir(buildDir()).filePath("bin/zq_avatar_normalize");
    ASSERT_TRUE(QFileInfo(tool).isExecutable()) << tool.toStdString();
    const QString out = outputDir("avatar_tool");
    struct Case {
        QString name;
        QString file;
        QString problem; // empty: a picture
    };
    const QString notAPicture = AvatarResult::messageOf(AvatarProblem::notAnImage);
    const QList<Case> cases{
        {"transparent", fixtures().transparent, {}},
        {"photo_on_white", fixtures().photoOnWhite, {}},
        {"big_photo", fixtures().bigPhoto, {}},
        {"huge_header", fixtures().hugeHeader, "That picture is too large. Please use one under 50 megapixels."},
        {"cut_jpeg", fixtures().cutJpeg, notAPicture},
        {"text", fixtures().text, notAPicture},
        {"tiny", fixtures().tiny, "That picture is too small. Please use one at least 256 pixels wide."},
        {"too_big", fixtures().tooBig, "That file is too large. Please choose one under 20 MB."},
    };
    for (const Case &c : cases) {
        const QString target = QDir(out).filePath(c.name + "_raw.png");
        // Removes what an earlier run left behind; otherwise the check that a refused file writes
        // nothing could fail on an old picture.
        QFile::remove(target);
        QProcess process;
        process.start(tool, {c.file, target});
        ASSERT_TRUE(process.waitForFinished(60000));
        // Trimmed because the tool's message may end with a line break, while the expected
        // sentence has none.
        const QString said = QString::fromUtf8(process.readAllStandardError()).trimmed();
        if (!c.problem.isEmpty()) {
            EXPECT_EQ(process.exitCode(), 1) << c.name.toStdString();
            EXPECT_EQ(said, c.problem) << c.name.toStdString();
            EXPECT_FALSE(QFile::exists(target)) << c.name.toStdString();
            continue;
        }
        EXPECT_EQ(process.exitCode(), 0) << c.name.toStdString() << said.toStdString();
        const QImage picture(target);
        ASSERT_EQ(picture.size(), QSize(512, 512)) << c.name.toStdString();
        QImage board(512, 512, QImage::Format_RGB32);
        QPainter painter(&board);
        // Squares of 16 pixels take their colour from the parity of (x + y) / 16: (0, 0) gives 0
        // and is white, (16, 0) gives 1 and is grey, (16, 16) gives 2 and is white again.
        // Transparent parts of the picture show this pattern through.
        for (int y = 0; y < 512; y += 16)
            for (int x = 0; x < 512; x += 16)
                painter.fillRect(x, y, 16, 16, ((x + y) / 16) % 2 ? QColor(204, 204, 204) : QColor(255, 255, 255));
        painter.drawImage(0, 0, picture);
        painter.setPen(QColor(255, 0, 0, 120));
        painter.drawLine(0, qRound(512 * 0.94), 512, qRound(512 * 0.94)); // the baseline
        // Drawing has to be finished before the board is saved.
        painter.end();
        board.save(QDir(out).filePath(c.name + ".png"));
    }
    QProcess usage;
    // The target path is left out on purpose: wrong usage must also end with status 1.
    usage.start(tool, {fixtures().transparent});
    ASSERT_TRUE(usage.waitForFinished(60000));
    EXPECT_EQ(usage.exitCode(), 1);
}
