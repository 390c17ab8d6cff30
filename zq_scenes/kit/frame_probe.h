#pragma once

#include "zq_paint/canvas.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTransform>

namespace zq {

class TextBlock;

// A look at what a frame promises, for the scene tests: while a probe runs, the kit draws every
// text's glyph boxes and the sender's face box in key colours and notes where they went, leaves
// the vignette out, and lets one named beat be muted or watched. Off, it costs a test of a flag.
// Frames are drawn on one thread; the probe is not meant for two at once.
class FrameProbe {
public:
    static QColor textKey() { return {0x00, 0xFF, 0x00}; }
    static QColor faceKey() { return {0xFF, 0x00, 0xFF}; }

    // A box as drawn: `box` in the units of `toDevice`.
    struct Box {
        QRectF box;
        QTransform toDevice;
    };
    struct Text {
        QList<Box> runs; // the glyph runs' boxes
        bool cut = false;
        bool whole = true; // neither wiped nor faded in part, and on the picture itself
    };
    struct Figure {
        qint64 picture = 0; // the picture's cacheKey
        Box content;        // the picture's visible part
        Box face;
    };
    struct Record {
        QList<Text> texts;
        QList<Figure> figures;
        bool beatSeen = false;
        QImage beforeBeat, afterBeat; // the picture around the watched beat's drawing
    };

    // Starts a probe; `beat` names a beat to watch, or with `muteBeat` to leave out.
    static void start(const QString &beat = {}, bool muteBeat = false);
    // Ends it and hands back what it saw.
    static Record finish();
    static bool active() { return _active; }

    // The kit's side. True when the probe drew the text's key instead of its glyphs; `whole`: the
    // text is not being wiped on.
    static bool text(Canvas &canvas, const TextBlock &block, const QPointF &topLeft, bool whole = true);

    // Marks the drawing of a figure standing on (x, y) in its pose, as the kit lays it; the
    // outermost mark notes it once it is drawn.
    class FigureMark {
    public:
        FigureMark(Canvas &canvas, const QImage &picture, double x, double y, double size, double lift, double rot,
                   double scaleX, double scaleY);
        ~FigureMark();
        FigureMark(const FigureMark &) = delete;
        FigureMark &operator=(const FigureMark &) = delete;

    private:
        Canvas &_canvas;
        const QImage &_picture;
        double _x, _y, _size, _lift, _rot, _scaleX, _scaleY;
        bool _outer;
    };

    // While one lives, texts drawn are fading in as a whole.
    class Fading {
    public:
        explicit Fading(bool fading) : _on(fading && _active) { _fading += _on; }
        ~Fading() { _fading -= _on; }
        Fading(const Fading &) = delete;
        Fading &operator=(const Fading &) = delete;

    private:
        int _on;
    };

private:
    friend class BeatScope;
    static inline bool _active = false;
    static inline int _fading = 0;
    static inline int _figures = 0;
};

// Marks the drawing of a beat the scene promises (a burst, a fall, a pop-up) for the probe; does
// nothing otherwise.
class BeatScope {
public:
    BeatScope(Canvas &canvas, const char *name);
    ~BeatScope();
    BeatScope(const BeatScope &) = delete;
    BeatScope &operator=(const BeatScope &) = delete;

private:
    Canvas &_canvas;
    bool _watched = false;
};

} // namespace zq
