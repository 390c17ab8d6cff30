#pragma once

#include "zq_scenes/image_stream.h"
#include "zq_scenes/scenes.h"

#include "zq_core/catalogue.h"
#include "zq_core/clock.h"
#include "zq_core/timers.h"
#include "zq_paint/text_block.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace zq {

class DeviceSettings;

// The card, background and ink colours of a spark. A palette with fewer than three entries, or with
// one that is not six hexadecimal digits, gives the default palette: a paint must never fail.
std::array<QColor, 3> sparkColours(const QStringList &palette);

// What the card and the scenes show: the moment's note without surrounding blanks, else the spark's
// detail; a friend's text is cut to kMaxMessage user-perceived characters before anything lays it out.
QString sparkDetail(const QString &note, const Spark &spark);
constexpr int kMaxMessage = 280;

// Reduced motion for a show: the platform asks applications not to animate, or the device says so.
bool sparkReduceMotion(const DeviceSettings &settings, bool platformDisablesAnimations);

// One frame of a show as the player draws it, without a widget: the scene, and for a spark without a
// scene of its own the title and message card; the dismissal hint; all at the show's opacity. The
// contact sheets and the player share it. Texts are laid out again only when the fit scale changes.
class ShowFrame {
public:
    ShowFrame(const Spark &spark, const QString &note, bool partner, bool reduceMotion);

    QString id;
    QString title;
    QString detail;
    std::array<QColor, 3> colours;
    bool partner = false;
    bool reduceMotion = false;
    QImage avatar;
    QList<QImage> characters;
    QString fontFamily; // empty: the application's default family

    // "Special message: <detail>. Click to dismiss."
    QString label() const;
    // The whole picture's opacity at show time t: in over 0.3 s, out over the last 0.4 s.
    static double opacityAt(double t, double seconds, bool reduceMotion);

    void paint(Canvas &canvas, const QSizeF &size, double t) const;
    void paint(QPainter &painter, const QSizeF &size, double t, double opacity) const;

    static QString hint() { return QStringLiteral("Click anywhere or press Esc to dismiss"); }

private:
    struct Texts {
        double k = -1;
        QString family;
        TextBlock title;
        TextBlock card;
        TextBlock hint;
    };
    const Texts &_texts(double k) const;
    TextBlock _ink(const QString &text, double size, int weight, double k, double width, int maxLines) const;
    mutable Texts _cache;
};

// Plays one spark show over the whole of its parent: the scene with the sender's avatar, the title and
// message for sparks without a scene, a fade in and out, and dismissal by a click anywhere or Escape.
// It calls onDone exactly once: when the show's time has run out, or at the first click or Escape. It
// never hides or removes itself; its owner drops it after onDone.
class SparkPlayer : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        Spark spark{};
        QString note{};               // the moment's own message, "" when there is none
        ImageProvider avatar{};       // the sender's avatar; empty for none
        std::function<void()> onDone{}; // told once that the show is over
        bool partner = false;         // sent in the partner tone
        bool reduceMotion = false;    // a still, short show
        double fallbackSeconds = 4.0; // length of a spark without a table length, clamped to 3..5
        QList<ImageProvider> characters = defaultCharacters();
    };

    SparkPlayer(Fields fields, Clock &clock, Timers &timers, QWidget *parent = nullptr);
    ~SparkPlayer() override;

    // The shipped pictures that "parade" shows: bunny, panda, cat and penguin.
    static QList<ImageProvider> defaultCharacters();
    // Length of a show: 3.0 s under reduced motion, else the table length, else the fallback clamped.
    static double showSeconds(const QString &sparkId, bool reduceMotion, double fallbackSeconds = 4.0);

    const Spark spark;
    const QString note;
    const ImageProvider avatar;
    const std::function<void()> onDone;
    const bool partner;
    const bool reduceMotion;
    const double fallbackSeconds;
    const QList<ImageProvider> characters;

    // Seconds since the show began, as of the last tick.
    double showTime() const { return _t; }
    double opacity() const { return ShowFrame::opacityAt(_t, _seconds(), reduceMotion); }
    bool done() const { return _done; }
    const ShowFrame &frame() const { return _frame; }
    QString label() const { return _frame.label(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class SparkPlayerAccessible;
    double _seconds() const;
    void _tick();
    void _finish();

    Clock &_clockSource;
    Timers &_timers;
    ShowFrame _frame;
    double _start = 0;
    double _duration = 0; // the clock's duration, whole milliseconds
    double _t = 0;
    Timers::Id _ticker = 0;
    Timers::Id _completion = 0;
    std::shared_ptr<ImageStream> _avatarStream;
    QMetaObject::Connection _avatarListener;
    QList<std::shared_ptr<ImageStream>> _characterStreams;
    bool _pressed = false;
    bool _focusedOnce = false;
    bool _done = false;
};

} // namespace zq
