#pragma once

#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <vector>

namespace zq {

// A QPainter with what the drawings assume of a canvas and QPainter lacks: layers that are
// composited as a whole with an opacity or a composition mode. Drawing always goes to painter(),
// which is the innermost open layer or the painter the canvas was made with.
class Canvas {
public:
    explicit Canvas(QPainter &painter);
    ~Canvas();
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    QPainter &painter() const { return *_current; }
    QPainter *operator->() const { return _current; }

    void save() { _current->save(); }
    void restore() { _current->restore(); }
    void translate(double dx, double dy) { _current->translate(dx, dy); }
    void scale(double sx, double sy) { _current->scale(sx, sy); }
    // Radians, positive turns clockwise on screen (y points down).
    void rotate(double radians);
    // Narrows the clip to the path (anti-aliased); never widens or replaces an outer clip.
    void clip(const QPainterPath &path);
    void clip(const QRectF &rect);

    // Opens a layer: what is drawn until endLayer() lands on an offscreen picture that is then
    // composited over the layer below at `opacity` (clamped to 0..1) with `mode`. `bounds`, in the
    // current units, limits the picture; an empty rectangle means as much as the clip lets through.
    // Transform and clip changes made inside the layer end with it.
    void beginLayer(double opacity, QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver,
                    const QRectF &bounds = {});
    void endLayer();
    int layerDepth() const { return static_cast<int>(_layers.size()); }
    // Layers keep their memory for the next ones on this thread; this gives back what no open
    // layer holds (when a show ends).
    static void releaseLayerMemory();

    // Device pixels per canvas unit along x and y under the current transform.
    static QPointF deviceScale(const QPainter &painter);
    // Device pixels are those of QPainter::deviceTransform(): for a widget, its window's backing
    // store, where the widget lies at its offset; for a redirected paint, the redirection's target.
    // The target's area in device pixels (for a widget, the widget's own part of the window).
    static QRect deviceRect(const QPainter &painter);
    // The area, in device pixels, that drawing can reach: the device clipped by the current clip.
    static QRect reachableDeviceRect(const QPainter &painter);
    // Draws an image given in device pixels with its top-left at `devicePos`, under the painter's
    // current clip, opacity and composition mode.
    static void drawDeviceImage(QPainter &painter, const QPointF &devicePos, const QImage &image);
    // The same, stretched (smoothly) over a rectangle in device pixels.
    static void drawDeviceImage(QPainter &painter, const QRectF &deviceRect, const QImage &image);
    // The part `source` of the image over a rectangle in device pixels, filtered as the painter's
    // render hints say.
    static void drawDeviceImage(QPainter &painter, const QRectF &deviceRect, const QImage &image, const QRectF &source);

private:
    struct Layer;
    QPainter *_current;
    std::vector<std::unique_ptr<Layer>> _layers;
};

// A layer for the length of a scope.
class LayerScope {
public:
    LayerScope(Canvas &canvas, double opacity,
               QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver, const QRectF &bounds = {})
        : _canvas(canvas)
    {
        _canvas.beginLayer(opacity, mode, bounds);
    }
    ~LayerScope() { _canvas.endLayer(); }
    LayerScope(const LayerScope &) = delete;
    LayerScope &operator=(const LayerScope &) = delete;

private:
    Canvas &_canvas;
};

// Draws an image into `target` (current units) as QPainter::drawImage does, but in bands of device
// rows: Qt's raster engine hands a blend of a hundred rows or more to its thread pool, and for
// images of a character's size the hand-over costs more than the blend. The pixels are the same.
void drawImageInBands(QPainter &painter, const QRectF &target, const QImage &image);
// The same for the part `source` (in the image's pixels) of the image.
void drawImageInBands(QPainter &painter, const QRectF &target, const QImage &image, const QRectF &source);

// Narrows a painter's clip; QPainter's own setClipPath replaces the clip unless told otherwise.
void clipTo(QPainter &painter, const QPainterPath &path);
void clipTo(QPainter &painter, const QRectF &rect);

} // namespace zq
