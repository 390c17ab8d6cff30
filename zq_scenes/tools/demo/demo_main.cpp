// Plays a queue of spark shows full-window, as the app's root view does: one player for the head of
// the queue, a fresh one for each entry, dropped once it says it is done. Never installed.
//   zq_scenes_demo [--size 1440x900] [--note TEXT] [--partner] [--reduce] [SPARK...]
#include "zq_scenes/sheet.h"
#include "zq_scenes/ui/spark_player.h"
#include "zq_scenes/spark_shows.h"

#include "zq_core/clock.h"
#include "zq_core/timers.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPointer>
#include <QResizeEvent>

using namespace zq;

namespace {

// Keeps at most one current player, for the first show in the queue. A player that is done calls
// finishShow() on the queue, and the queue's changed signal leads back to rebuild(), which
// compares keys to tell whether the head is a new one.
class RootStandIn : public QWidget {
public:
    RootStandIn(SparkShows &shows, bool reduceMotion, Clock &clock, Timers &timers)
        : _shows(shows)
        , _reduce(reduceMotion)
        , _clock(clock)
        , _timers(timers)
    {
        setWindowTitle(QStringLiteral("Spark player"));
        setStyleSheet(QStringLiteral("background: #20202a"));
        connect(&_shows, &SparkShows::changed, this, [this] { rebuild(); });
    }

    void rebuild()
    {
        const QString key = _shows.shows().isEmpty() ? QString() : _shows.shows().first().key;
        // A show added behind the one playing leaves the head's key as it was, so the player goes
        // on undisturbed. Without a player the key does not matter and the steps below run.
        if (_player && key == _key)
            return;
        // The change may come from inside the player's own onDone call, so the player must not be
        // destroyed until control is back in the event loop.
        if (_player)
            _player->deleteLater();
        _player = nullptr;
        _key = key;
        // The queue has run out: closing the last window also ends the application's event loop,
        // by Qt's default.
        if (key.isEmpty()) {
            close();
            return;
        }
        const SparkShow &show = _shows.shows().first();
        _player = new SparkPlayer({.spark = show.spark,
                                   .note = show.text,
                                   .avatar = pictureProvider(show.senderPicture),
                                   .onDone = [this] { _shows.finishShow(); },
                                   .partner = show.partner,
                                   .reduceMotion = _reduce},
                                  _clock, _timers, this);
        _player->setGeometry(rect());
        // A child made after its parent is on screen stays hidden until it is shown itself.
        _player->show();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // No layout holds the player, so it has to follow the window's size by hand.
        if (_player)
            _player->setGeometry(rect());
    }

private:
    SparkShows &_shows;
    bool _reduce;
    Clock &_clock;
    Timers &_timers;
    // Turns null by itself if the player is destroyed elsewhere, so the checks above never meet a
    // dangling pointer.
    QPointer<SparkPlayer> _player;
    QString _key;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays spark shows full-window"));
    parser.addHelpOption();
    QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size WxH."), QStringLiteral("size"), QStringLiteral("1440x900"));
    QCommandLineOption noteOption(QStringLiteral("note"), QStringLiteral("The moment's text."), QStringLiteral("text"));
    QCommandLineOption partnerOption(QStringLiteral("partner"), QStringLiteral("The partner tone."));
    QCommandLineOption reduceOption(QStringLiteral("reduce"), QStringLiteral("Reduced motion."));
    parser.addOptions({sizeOption, noteOption, partnerOption, reduceOption});
    parser.addPositionalArgument(QStringLiteral("spark"), QStringLiteral("Spark ids to play in turn."), QStringLiteral("[SPARK...]"));
    parser.process(app);

    QStringList ids = parser.positionalArguments();
    if (ids.isEmpty())
        ids = {QStringLiteral("lanterns"), QStringLiteral("unknown")};
    // The window keeps references to these three and hands two on to its players, so they are
    // declared before it and destroyed after it.
    SystemClock clock;
    QtTimers timers;
    SparkShows shows;
    RootStandIn root(shows, parser.isSet(reduceOption), clock, timers);
    const QStringList size = parser.value(sizeOption).split(QLatin1Char('x'));
    // Without exactly two parts the default size is used. A part that is no number reads as 0 and
    // is raised to the minimum: "abcx900" gives 200 × 900.
    root.resize(size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()).expandedTo(QSize(200, 150)) : QSize(1440, 900));
    root.show();
    const QImage avatar = sampleAvatar();
    int n = 0;
    // The running number makes each key unique, so a spark named twice in a row gets a fresh
    // player the second time: 1-lanterns, then 2-lanterns.
    for (const QString &id : ids)
        shows.enqueue({.key = QStringLiteral("%1-%2").arg(++n).arg(id),
                       .spark = sheetSpark(id),
                       .text = parser.value(noteOption),
                       .partner = parser.isSet(partnerOption),
                       .senderPicture = avatar});
    // Starts the first show if no change signal has done so yet; if its player is already there,
    // this returns at once.
    root.rebuild();
    return app.exec();
}
