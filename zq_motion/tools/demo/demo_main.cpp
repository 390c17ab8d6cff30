// A window of a dozen drawn characters playing gestures, for looking at the animation (and for a
// screenshot under Xvfb). Each character replays its gesture every seven seconds.
//   zq_motion_demo [--quit-after SECONDS] [--grab FILE.png]

#include "zq_motion/character/drawn_character.h"
#include "zq_motion/frame_source.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

// The widget side of a DrawnCharacter: paints it, repaints when it changes, mutes it while hidden.
class CharacterWidget : public QWidget {
public:
    // The view is made without a QObject parent, so the unique_ptr below is its only owner and
    // deletes it together with the widget.
    CharacterWidget(const zq::DrawnCharacter::Config &config, QWidget *parent = nullptr)
        : QWidget(parent)
        , _view(std::make_unique<zq::DrawnCharacter>(config, zq::MotionServices::system()))
    {
        // The size is read just once. That is enough because replay() changes nothing but the
        // replay counter, so the width given at construction stays in force.
        setFixedSize(_view->size().toSize());
        // QWidget::update has several overloads, and qOverload<>() picks the one without
        // arguments. It only schedules a repaint, so several changes before the next paint event
        // merge into one.
        connect(_view.get(), &zq::DrawnCharacter::changed, this, qOverload<>(&QWidget::update));
    }

    // Starts the gesture again by handing the view a copy of its own config with the counter one
    // higher. The counter is the only field that differs, so it has to change on every call.
    void replay()
    {
        auto config = _view->config();
        ++config.replay;
        _view->setConfig(config);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The ratio is read at each paint, not stored, so a window moved to a screen with another
        // scale is drawn for that screen.
        _view->paint(p, devicePixelRatioF());
    }
    void showEvent(QShowEvent *) override { _view->setMuted(false); }
    void hideEvent(QHideEvent *) override { _view->setMuted(true); }

private:
    std::unique_ptr<zq::DrawnCharacter> _view;
};

// One row of the table in main. The pointers refer to string literals, so nothing here is owned or
// freed.
struct Cast {
    const char *id;
    int style; // 0, 1 or 2
    const char *gesture;
    const char *symbol;
    // Holds at most one key=value pair, since main splits it just once. An empty string means no
    // traits.
    const char *traits;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A dozen drawn characters gesturing."));
    parser.addHelpOption();
    QCommandLineOption quitOption(QStringLiteral("quit-after"), QStringLiteral("Close after this many seconds."), QStringLiteral("s"));
    QCommandLineOption grabOption(QStringLiteral("grab"), QStringLiteral("Save the window as PNG just before closing."), QStringLiteral("file"));
    parser.addOptions({quitOption, grabOption});
    parser.process(app);

    // Twelve rows fill the grid of six columns exactly twice; a thirteenth would open a third
    // line.
    const Cast cast[] = {
        {"human-0", 0, "wave", "\U0001F44B", ""},          {"fox", 0, "loveyou", "\U0001F496", ""},
        {"redpanda", 1, "tea", "", ""},                    {"human-2", 2, "cheer", "\U0001F389", "birthday=yes"},
        {"elephant", 0, "checkin", "\U0001F4A7", ""},      {"penguin", 1, "music", "\U0001F3B5", ""},
        {"human-4", 1, "photo", "\u2728", "affection=partner"}, {"bunny", 2, "hug", "\U0001F917", ""},
        {"owl", 0, "goodnight", "\U0001F319", ""},         {"kitty", 2, "highfive", "\u270B", ""},
        {"dragon", 1, "confetti", "\U0001F38A", ""},       {"human-5", 0, "missyou", "\U0001F495", "mood=happy"},
    };

    QWidget window;
    window.setWindowTitle(QStringLiteral("Vimbo Zorli characters"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0xFB, 0xF7, 0xF2));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto *grid = new QGridLayout(&window);
    // These pointers don't own anything: each character belongs to its cell and each cell to the
    // window, which deletes them.
    std::vector<CharacterWidget *> characters;
    int index = 0;
    for (const Cast &c : cast) {
        zq::TraitList traits;
        const QString pair = QString::fromUtf8(c.traits);
        // Requiring eq > 0 skips text without '=' (indexOf gives -1) and text with an empty key.
        // For "birthday=yes" eq is 8, giving "birthday" and "yes".
        if (const qsizetype eq = pair.indexOf(u'='); eq > 0)
            traits.emplace_back(pair.left(eq), pair.mid(eq + 1));
        zq::DrawnCharacter::Config config;
        config.look = zq::CharacterLook(QString::fromLatin1(c.id), zq::PaintStyle(c.style), traits);
        config.gesture = QString::fromLatin1(c.gesture);
        config.symbol = QString::fromUtf8(c.symbol);
        config.width = 200;
        // Mirrors every fourth character: indexes 3, 7 and 11, which are human-2, bunny and
        // human-5.
        config.mirrored = index % 4 == 3;
        auto *cell = new QWidget(&window);
        auto *column = new QVBoxLayout(cell);
        auto *character = new CharacterWidget(config, cell);
        auto *label = new QLabel(QStringLiteral("%1 · %2").arg(QString::fromLatin1(c.id), QString::fromLatin1(c.gesture)), cell);
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(character, 0, Qt::AlignHCenter);
        column->addWidget(label);
        // Index 7 lands in row 1, column 1, counted from zero.
        grid->addWidget(cell, index / 6, index % 6);
        characters.push_back(character);
        ++index;
    }
    // Replays keep the window busy; each character starts a little after its neighbour.
    for (size_t i = 0; i < characters.size(); ++i) {
        CharacterWidget *character = characters[i];
        // Passing the character as context drops the call if the widget is gone by then. The last
        // one, i = 11, starts after 1650 ms.
        QTimer::singleShot(int(150 * i), character, [character] {
            character->replay();
            // The repeating timer starts inside the first shot, so the stagger lasts: character 2
            // replays at about 300, 7300 and 14300 ms. As a child of the character it is deleted
            // with it.
            auto *again = new QTimer(character);
            QObject::connect(again, &QTimer::timeout, character, [character] { character->replay(); });
            again->start(7000);
        });
    }
    window.show();

    if (parser.isSet(quitOption)) {
        // Fractions work: 2.5 becomes 2500 ms. Text that is no number reads as 0, and a negative
        // value is raised to 0 below, so both close the window as soon as the event loop runs.
        const int ms = int(parser.value(quitOption).toDouble() * 1000);
        // Capturing by reference holds because parser, window and app all live in main until
        // exec() returns. The picture is taken before quit(), while the window is still up. --grab
        // is read only here, so it needs --quit-after.
        QTimer::singleShot(std::max(0, ms), &app, [&] {
            if (parser.isSet(grabOption))
                window.grab().save(parser.value(grabOption));
            app.quit();
        });
    }
    return app.exec();
}
