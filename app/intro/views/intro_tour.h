#pragma once

#include "app/intro/intro_pages.h"
#include "app/ui/tween.h"
#include "zq_core/timers.h"
#include "zq_motion/frame_source.h"

#include <QWidget>

class QLabel;

namespace zq {

class Button;
class CharacterFigure;

// The seven-page tour: a dimmed layer with a white card in its centre; on each page a character
// playing the page's gesture (made anew, so each page starts it from the beginning), a title and a
// text, the page dots (which change over 200 ms on the given timers) and Back, Next or Start.
// "Skip intro" and "Start" emit done().
class IntroTour : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDotSeconds = 0.2;

    IntroTour(MotionServices motion, Timers &timers, bool hiddenFromCaptures, QWidget *parent = nullptr);
    ~IntroTour() override;

    int page() const { return _page; }
    int pageCount() const { return static_cast<int>(_pages.size()); }
    CharacterFigure *figure() const { return _figure; }
    // How far the dots are from the last page change to this one, 0 to 1.
    double dotProgress() const { return _dotMove.value(); }

signals:
    void done();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _show(int page);
    void _placeCard();

    MotionServices _motion;
    Tween _dotMove;
    QList<IntroPage> _pages;
    int _page = 0;
    int _fromPage = 0;
    QWidget *_card;
    QWidget *_picture;
    CharacterFigure *_figure = nullptr;
    QLabel *_title;
    QLabel *_body;
    QWidget *_dots;
    Button *_back;
    Button *_next;
};

} // namespace zq
