#include "zq_paint/blur.h"

#include "zq_paint/canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zq {
namespace {


std::vector<int> kernel(double sigma)
{
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> w(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        w[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
        sum += w[i + radius];
    }
    std::vector<int> fixed(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        fixed[i] = int(std::lround(w[i] / sum * 65536));
    return fixed;
}

void blurPass(const QImage &src, QImage &dst, const std::vector<int> &k, bool horizontal)
{
    const int radius = int(k.size() / 2);
    const int w = src.width(), h = src.height();
    for (int y = 0; y < h; ++y) {
        auto *out = reinterpret_cast<QRgb *>(dst.scanLine(y));
        for (int x = 0; x < w; ++x) {
            quint32 a = 0, r = 0, g = 0, b = 0;
            for (int i = -radius; i <= radius; ++i) {
                const int sx = horizontal ? x + i : x, sy = horizontal ? y : y + i;
                if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                    continue;
                const QRgb p = reinterpret_cast<const QRgb *>(src.constScanLine(sy))[sx];
                if (!p)
                    continue;
                const quint32 weight = quint32(k[i + radius]);
                a += qAlpha(p) * weight;
                r += qRed(p) * weight;
                g += qGreen(p) * weight;
                b += qBlue(p) * weight;
            }
            auto ch = [](quint32 v) { return std::min<quint32>(255, (v + 32768) >> 16); };
            const quint32 aa = ch(a);
            out[x] = qRgba(std::min(ch(r), aa), std::min(ch(g), aa), std::min(ch(b), aa), aa);
        }
    }
}

} // namespace

void gaussianBlur(QImage &image, double sigma)
{
    if (!(sigma > 0) || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto k = kernel(sigma);
    QImage tmp(image.size(), image.format());
    blurPass(image, tmp, k, true);
    blurPass(tmp, image, k, false);
}

void drawBlurred(QPainter &painter, const QRectF &bounds, double sigma, const std::function<void(QPainter &)> &draw,
                 double workingSigma)
{
    const QTransform toDevice = painter.deviceTransform();
    const QPointF scale = Canvas::deviceScale(painter);
    const double deviceSigma = std::isfinite(sigma) ? std::max(0.0, sigma) * std::sqrt(scale.x() * scale.y()) : 0.0;
    if (deviceSigma < 0.05) {
        draw(painter);
        return;
    }
    // The picture covers the shape and its fading edge, but no more than the painter can reach.
    const double margin = 3 * deviceSigma + 2;
    QRectF area = toDevice.mapRect(bounds).adjusted(-margin, -margin, margin, margin);
    area &= QRectF(Canvas::reachableDeviceRect(painter)).adjusted(-margin, -margin, margin, margin);
    if (area.isEmpty() || !std::isfinite(area.width()) || !std::isfinite(area.height()))
        return;
    const double factor = std::max(1.0, deviceSigma / std::max(1.0, workingSigma));
    const QRect aligned = area.toAlignedRect();
    const QSize small(std::max(1, int(std::ceil(aligned.width() / factor))),
                      std::max(1, int(std::ceil(aligned.height() / factor))));
    QImage picture(small, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHints(painter.renderHints() | QPainter::Antialiasing);
        QTransform t = toDevice;
        t *= QTransform::fromTranslate(-aligned.x(), -aligned.y());
        t *= QTransform::fromScale(1.0 / factor, 1.0 / factor);
        p.setWorldTransform(t);
        draw(p);
    }
    gaussianBlur(picture, deviceSigma / factor);
    Canvas::drawDeviceImage(painter, QRectF(aligned.topLeft(), QSizeF(small) * factor), picture);
}

void softFill(QPainter &painter, const QPainterPath &path, const QBrush &brush, double sigma, double workingSigma)
{
    drawBlurred(
        painter, path.boundingRect(), sigma,
        [&](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(brush);
            p.drawPath(path);
        },
        workingSigma);
}

void softStroke(QPainter &painter, const QPainterPath &path, const QPen &pen, double sigma)
{
    const double grow = pen.widthF() / 2 + (pen.joinStyle() == Qt::MiterJoin ? pen.widthF() * pen.miterLimit() : 0);
    drawBlurred(painter, path.boundingRect().adjusted(-grow, -grow, grow, grow), sigma, [&](QPainter &p) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    });
}

} // namespace zq

