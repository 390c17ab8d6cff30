#include "zq_paint/canvas.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace zq {
namespace {

// Memory for layers, kept from one layer to the next: a fresh picture as large as a line of text
// across the window costs its pages again in every frame. A layer takes memory no open layer holds.
struct LayerMemory {
    // Left uninitialised: a layer clears its picture itself.
    std::unique_ptr<uchar[]> bytes;
    size_t size = 0;
    bool taken = false;
};

std::vector<std::unique_ptr<LayerMemory>> &layerMemory()
{
    thread_local std::vector<std::unique_ptr<LayerMemory>> pool;
    return pool;
}

LayerMemory *takeLayerMemory(size_t size)
{
    LayerMemory *best = nullptr;
    for (const auto &memory : layerMemory())
        if (!memory->taken && (best == nullptr || memory->size > best->size))
            best = memory.get();
    if (best == nullptr)
        best = layerMemory().emplace_back(std::make_unique<LayerMemory>()).get();
    if (best->size < size) {
        // A layer that grows from frame to frame (a card coming in) would otherwise be given new
        // memory, and its pages anew, every frame.
        best->size = std::max(size, best->size + best->size / 2);
        best->bytes = std::make_unique_for_overwrite<uchar[]>(best->size);
    }
    best->taken = true;
    return best;
}

} // namespace

void Canvas::releaseLayerMemory()
{
    auto &pool = layerMemory();
    pool.erase(std::remove_if(pool.begin(), pool.end(), [](const auto &memory) { return !memory->taken; }), pool.end());
}

struct Canvas::Layer {
    ~Layer()
    {
        painter.reset();
        image = QImage();
        if (memory != nullptr)
            memory->taken = false;
    }

    LayerMemory *memory = nullptr;
    QPainter *below = nullptr;
    QImage image;
    std::unique_ptr<QPainter> painter;
    QPoint origin;
    double opacity = 1;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    bool empty = false;
};

Canvas::Canvas(QPainter &painter)
    : _current(&painter)
{
}

Canvas::~Canvas()
{
    while (!_layers.empty())
        endLayer();
}

void Canvas::rotate(double radians)
{
    _current->rotate(radians * 180.0 / M_PI);
}

void Canvas::clip(const QPainterPath &path)
{
    clipTo(*_current, path);
}

void Canvas::clip(const QRectF &rect)
{
    clipTo(*_current, rect);
}

void clipTo(QPainter &painter, const QPainterPath &path)
{
    painter.setClipPath(path, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void drawImageInBands(QPainter &painter, const QRectF &target, const QImage &image)
{
    drawImageInBands(painter, target, image, QRectF(image.rect()));
}

void drawImageInBands(QPainter &painter, const QRectF &target, const QImage &image, const QRectF &source)
{
    // Qt hands a blend of 96 spans or more to its thread pool; a row is one span, or three where a
    // smoothed edge falls inside a pixel.
    const QRectF onDevice = painter.deviceTransform().mapRect(target);
    const auto whole = [](double v) { return v == std::round(v); };
    const int band = painter.testRenderHint(QPainter::Antialiasing) && !(whole(onDevice.left()) && whole(onDevice.right())) ? 31 : 88;
    const int top = int(std::floor(onDevice.top())), bottom = int(std::ceil(onDevice.bottom()));
    if (bottom - top <= band || !onDevice.isValid()) {
        painter.drawImage(target, image, source);
        return;
    }
    // Bands are clipped in device pixels: the clip is set with the world transform cleared, in the
    // units that remain (the device's own pixel ratio).
    const QTransform world = painter.worldTransform();
    painter.save();
    painter.resetTransform();
    const QTransform toLogical = painter.deviceTransform().inverted();
    const int left = int(std::floor(onDevice.left())) - 1, right = int(std::ceil(onDevice.right())) + 1;
    for (int y = top; y < bottom; y += band) {
        painter.save();
        painter.setClipRect(toLogical.mapRect(QRectF(left, y, right - left, std::min(band, bottom - y))), Qt::IntersectClip);
        painter.setWorldTransform(world);
        painter.drawImage(target, image, source);
        painter.restore();
    }
    painter.restore();
}

void clipTo(QPainter &painter, const QRectF &rect)
{
    painter.setClipRect(rect, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

QPointF Canvas::deviceScale(const QPainter &painter)
{
    const QTransform t = painter.deviceTransform();
    return {std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22())};
}

// Device space is where QPainter::deviceTransform() lands: the pixels of what the paint engine
// writes, which for a widget is its window's backing store (the widget sits at its offset there)
// and for QWidget::render or grab the target image. The engine's system clip, when it has one,
// is the widget's own area in that space.
QRect Canvas::deviceRect(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    const QPaintDevice *target = engine ? engine->paintDevice() : nullptr;
    if (!target)
        return {};
    QRect area(0, 0, target->width(), target->height());
    const int type = target->devType();
    if (type != QInternal::Image && type != QInternal::Pixmap) {
        const double dpr = target->devicePixelRatioF();
        area.setSize(QSize(int(std::ceil(target->width() * dpr)), int(std::ceil(target->height() * dpr))));
    }
    const QRegion system = engine->systemClip();
    if (!system.isEmpty())
        area &= system.boundingRect();
    return area;
}

QRect Canvas::reachableDeviceRect(const QPainter &painter)
{
    QRect area = deviceRect(painter);
    if (painter.hasClipping()) {
        const QRectF clip = painter.deviceTransform().mapRect(painter.clipBoundingRect());
        area &= clip.toAlignedRect();
    }
    return area;
}

namespace {

// Sets the world transform under which one unit is one device pixel, whatever the view, the device
// pixel ratio and the offset of a redirected or child-widget target are; the caller saved.
void useDevicePixels(QPainter &painter)
{
    painter.resetTransform();
    bool invertible = false;
    const QTransform toUnits = painter.deviceTransform().inverted(&invertible);
    if (invertible)
        painter.setWorldTransform(toUnits);
}

} // namespace

void Canvas::drawDeviceImage(QPainter &painter, const QPointF &devicePos, const QImage &image)
{
    painter.save();
    useDevicePixels(painter);
    // A picture placed 1:1 on whole pixels gains nothing from smoothing, and without it Qt blends
    // it straight on this thread instead of handing it to its thread pool.
    if (devicePos.x() == std::round(devicePos.x()) && devicePos.y() == std::round(devicePos.y()))
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(devicePos, image);
    painter.restore();
}

void Canvas::drawDeviceImage(QPainter &painter, const QRectF &deviceRect, const QImage &image)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    useDevicePixels(painter);
    painter.drawImage(deviceRect, image);
    painter.restore();
}

void Canvas::drawDeviceImage(QPainter &painter, const QRectF &deviceRect, const QImage &image, const QRectF &source)
{
    painter.save();
    useDevicePixels(painter);
    painter.drawImage(deviceRect, image, source);
    painter.restore();
}

void Canvas::beginLayer(double opacity, QPainter::CompositionMode mode, const QRectF &bounds)
{
    auto layer = std::make_unique<Layer>();
    layer->below = _current;
    layer->opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 0.0;
    layer->mode = mode;

    QRect area = reachableDeviceRect(*_current);
    if (!bounds.isEmpty())
        area &= _current->deviceTransform().mapRect(bounds).toAlignedRect().adjusted(-1, -1, 1, 1);
    layer->empty = area.isEmpty();
    if (layer->empty)
        area = QRect(0, 0, 1, 1);
    layer->origin = area.topLeft();
    const qsizetype bytesPerLine = qsizetype(area.width()) * 4;
    layer->memory = takeLayerMemory(size_t(bytesPerLine) * size_t(area.height()));
    layer->image = QImage(layer->memory->bytes.get(), area.width(), area.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied);
    layer->image.fill(Qt::transparent);
    layer->painter = std::make_unique<QPainter>(&layer->image);
    layer->painter->setRenderHints(_current->renderHints());
    QTransform toLayer = _current->deviceTransform();
    toLayer *= QTransform::fromTranslate(-layer->origin.x(), -layer->origin.y());
    layer->painter->setWorldTransform(toLayer);
    if (layer->empty)
        layer->painter->setClipRect(QRectF());
    _current = layer->painter.get();
    _layers.push_back(std::move(layer));
}

void Canvas::endLayer()
{
    if (_layers.empty())
        return;
    std::unique_ptr<Layer> layer = std::move(_layers.back());
    _layers.pop_back();
    layer->painter->end();
    _current = layer->below;
    if (layer->empty || layer->opacity <= 0)
        return;
    QPainter &below = *_current;
    below.save();
    below.setOpacity(below.opacity() * layer->opacity);
    below.setCompositionMode(layer->mode);
    drawDeviceImage(below, layer->origin, layer->image);
    below.restore();
}

} // namespace zq
