/*
 * Adds a wide round light to the device picture in three stages: snap strength, radius and centre
 * to coarse steps, fetch or build a premultiplied picture of the light for them, then add the
 * visible part with Plus. All geometry after the mapping is in whole device pixels counted from
 * the snapped centre. A true return also covers the cases where nothing would show, so a caller
 * falls back only on false.
 */
#include "zq_scenes/cinema_b/rainbow_glow.h"

#include "zq_scenes/scene_sprites.h"

#include "zq_paint/canvas.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace zq::kit {

bool wideGlow(QPainter &p, const QColor &colour, const QPointF &centre, double r, double hiddenBelow)
{
    const QTransform device = p.deviceTransform();
    // Only a uniform, positive scale with a shift passes, since one radius has to serve both axes.
    if (SceneSprites::literal() || device.type() > QTransform::TxScale || !(device.m11() > 0)
        || std::abs(device.m11() - device.m22()) > 1e-9 * device.m11())
        return false;
    // The strength in steps of four levels, made into the picture, as the kit's glows have it.
    const int level = std::min(255, 4 * int(std::lround(std::clamp(colour.alphaF() * p.opacity(), 0.0, 1.0) * 255 / 4)));
    if (level == 0)
        return true;
    const double exact = 1.6 * r * device.m11();
    if (!(exact > 64 && exact < 8192))
        return false;
    // The radius snaps to 64 steps an octave, about 1.1 percent apart: an exact 1000 becomes
    // 2^(638/64), about 1002.
    const double radius = std::exp2(std::round(std::log2(exact) * 64) / 64);
    const int reachOf = int(std::ceil(radius));
    const QPointF middle = device.map(centre);
    if (!(std::abs(middle.x()) < 1 << 20) || !(std::abs(middle.y()) < 1 << 20))
        return false;
    const int cx = int(std::lround(middle.x())), cy = int(std::lround(middle.y()));
    QRect area = QRect(QPoint(cx - reachOf, cy - reachOf), QPoint(cx + reachOf, cy + reachOf)) & Canvas::reachableDeviceRect(p);
    // An edge at device row 100.3 rounds up to 101, so row 100, still partly in view, is the last
    // one drawn.
    const double hiddenRow = std::ceil(device.map(QPointF(0, hiddenBelow)).y());
    if (std::abs(hiddenRow) < 1 << 20)
        area.setBottom(std::min(area.bottom(), int(hiddenRow) - 1));
    if (area.isEmpty())
        return true;
    // The picture spans the area about the centre rounded out to a grain, so that a slow pan and
    // zoom keep using it.
    constexpr int kGrain = 64;
    // Rounds down to a multiple of 64 for negative values too, where plain division would round
    // towards zero: 70 gives 64, -1 gives -64 and -100 gives -128.
    const auto down = [](int v) { return v >= 0 ? v / kGrain * kGrain : -((-v + kGrain - 1) / kGrain * kGrain); };
    const int left = std::max(-reachOf, down(area.left() - cx)), top = std::max(-reachOf, down(area.top() - cy));
    const int right = std::min(reachOf, down(area.right() - cx) + kGrain - 1), bottom = std::min(reachOf, down(area.bottom() - cy) + kGrain - 1);
    const QRgb rgb = colour.rgb();
    const QImage &picture = SceneSprites::kept(
        SceneSprites::idOf({0x7261696E, double(rgb), double(level), radius, double(left), double(top), double(right), double(bottom)}), [&] {
            QImage light(right - left + 1, bottom - top + 1, QImage::Format_ARGB32_Premultiplied);
            const float strength = float(level) / 255, perRadius = float(1 / radius);
            const float red = float(qRed(rgb)) * strength, green = float(qGreen(rgb)) * strength, blue = float(qBlue(rgb)) * strength;
            for (int y = 0; y < light.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(light.scanLine(y));
                const float dy = float(top + y) + 0.5f;
                for (int x = 0; x < light.width(); ++x) {
                    const float dx = float(left + x) + 0.5f, at = std::sqrt(dx * dx + dy * dy) * perRadius;
                    // The kit's stops: full at the middle, 0.45 at 0.4 of the radius, clear at the rim.
                    const float a = at < 0.4f ? 1 - 0.55f * at / 0.4f : at < 1 ? 0.45f * (1 - at) / 0.6f : 0;
                    line[x] = qRgba(int(red * a + 0.5f), int(green * a + 0.5f), int(blue * a + 0.5f), int(255 * strength * a + 0.5f));
                }
            }
            return light;
        });
    // Wraps the visible window of the kept picture without copying, so the stride is the whole
    // picture's. With cx 500, left -128 and area.left() 400, it starts at column 28.
    const QImage part(picture.constBits() + qsizetype(area.top() - cy - top) * picture.bytesPerLine() + qsizetype(area.left() - cx - left) * 4,
                      area.width(), area.height(), picture.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    // The painter's opacity is already in `level`; leaving it on would apply it twice.
    p.setOpacity(1);
    Canvas::drawDeviceImage(p, QPointF(area.topLeft()), part);
    p.restore();
    return true;
}

} // namespace zq::kit
