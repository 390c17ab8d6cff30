#include "zq_scenes/show_frame.h"

#include "zq_scenes/cinema.h"
#include "zq_raster/raster.h"
#include "zq_scenes/scenes.h"

#include "zq_core/device_settings.h"
#include "zq_core/text.h"
#include "zq_paint/colour.h"
#include "zq_paint/easing.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zq {

namespace {
// The dismissal hint's least font size in pixels.
constexpr double kHintFloor = 11;
} // namespace

std::array<QColor, 3> sparkColours(const QStringList &palette)
{
    std::array<QColor, 3> colours;
    if (palette.size() >= 3) {
        bool good = true;
        for (int i = 0; i < 3 && good; ++i) {
            const QString entry = palette[i].trimmed();
            // Exactly six hexadecimal digits; anything else is a broken palette, not a colour.
            const auto colour = entry.size() == 6 ? tryRgb(entry) : std::nullopt;
            good = colour.has_value();
            if (good)
                colours[size_t(i)] = *colour;
        }
        if (good)
            return colours;
    }
    for (int i = 0; i < 3; ++i)
        colours[size_t(i)] = rgb(Catalogue::defaultPalette[i]);
    return colours;
}

QString sparkDetail(const QString &note, const Spark &spark)
{
    const QString trimmed = note.trimmed();
    const QString text = trimmed.isEmpty() ? spark.detail : trimmed;
    // Cutting by code units first bounds the grapheme scan of a hostile text.
    return graphemeCut(utf16Cut(text, kMaxMessage * 8), kMaxMessage);
}

bool sparkReduceMotion(const DeviceSettings &settings, bool platformDisablesAnimations)
{
    return platformDisablesAnimations || settings.reduceMotion();
}

ShowFrame::ShowFrame(const Spark &spark, const QString &note, bool partner, bool reduceMotion)
    : id(spark.id)
    , title(graphemeCut(utf16Cut(spark.title, kMaxMessage * 8), kMaxMessage))
    , detail(sparkDetail(note, spark))
    , colours(sparkColours(spark.palette))
    , partner(partner)
    , reduceMotion(reduceMotion)
{
}

QString ShowFrame::label() const
{
    return QStringLiteral("Special message: ") + detail + QStringLiteral(". Click to dismiss.");
}

double ShowFrame::showSeconds(const QString &sparkId, bool reduceMotion, double fallbackSeconds)
{
    if (reduceMotion)
        return 3.0;
    if (const auto seconds = cinemaLength(sparkId))
        return *seconds;
    if (!std::isfinite(fallbackSeconds))
        return 4.0;
    return std::clamp(fallbackSeconds, 3.0, 5.0);
}

double ShowFrame::opacityAt(double t, double seconds, bool reduceMotion)
{
    if (reduceMotion)
        return 1;
    return clamp01(std::min(t / 0.3, (seconds - t) / 0.4));
}

TextBlock ShowFrame::_ink(const QString &text, double size, int weight, double scale, double width, int maxLines) const
{
    TextStyle style;
    style.family = fontFamily;
    style.size = size * scale;
    style.weight = weight;
    style.align = Qt::AlignHCenter;
    style.maxLines = maxLines;
    style.ellipsis = true;
    style.colour = colours[2];
    return TextBlock::layout(text, style, width);
}

const ShowFrame::Texts &ShowFrame::_texts(double scale) const
{
    if (_cache.scale == scale && _cache.family == fontFamily)
        return _cache;
    _cache.scale = scale;
    _cache.family = fontFamily;
    _cache.title = _ink(title, 18, 500, scale, 1440 * scale, 0);
    _cache.card = _ink(detail, 27, 600, scale, (1040 - 80) * scale, 3);
    TextStyle hint;
    hint.family = fontFamily;
    // Never smaller than a small label, however small the window.
    hint.size = std::max(13 * scale, kHintFloor);
    hint.align = Qt::AlignHCenter;
    _cache.hint = TextBlock::layout(ShowFrame::hint(), hint, 1440 * scale);
    return _cache;
}

void ShowFrame::paint(Canvas &canvas, const QSizeF &size, double t) const
{
    const StageFit fit = fitStage(size);
    if (fit.scale <= 0)
        return;
    SceneCanvas scene;
    scene.id = id;
    scene.time = t;
    scene.colors = colours;
    scene.partner = partner;
    scene.reduceMotion = reduceMotion;
    scene.avatar = avatar;
    scene.avatarScale = 1;
    scene.characters = characters;
    scene.title = title;
    scene.detail = detail;
    scene.fontFamily = fontFamily;
    scene.paint(canvas, size);

    const double k = fit.scale;
    auto at = [&](double x, double y) { return QPointF(fit.offsetX + x * k, fit.offsetY + y * k); };
    const Texts &texts = _texts(k);
    QPainter &p = canvas.painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const bool cinema = isCinema(id);
    if (!cinema) {
        texts.title.draw(p, at(0, 32));
        QPainterPath card;
        const QRectF box(at(200, 703), QSizeF(1040 * k, 126 * k));
        card.addRoundedRect(box, 26 * k, 26 * k);
        kit::fillOnThread(p, card, withAlpha(colours[0], 0.96));
        texts.card.draw(p, QPointF(box.left() + 40 * k, box.top() + (box.height() - texts.card.size().height()) / 2));
    }
    if (cinema) {
        // A soft dark backing behind the white hint keeps it readable over a bright part of any
        // scene.
        const double h = texts.hint.size().height(), w = texts.hint.longestLine(), pad = 0.6 * h;
        const QPointF top = at(0, 859);
        QPainterPath backing;
        backing.addRoundedRect(QRectF(top.x() + (texts.hint.size().width() - w) / 2 - pad, top.y() - 0.2 * h, w + 2 * pad, 1.4 * h),
                               0.7 * h, 0.7 * h);
        kit::fillOnThread(p, backing, QColor(0x14, 0x10, 0x1E, 92));
    }
    texts.hint.draw(p, at(0, 859), cinema ? QColor(255, 255, 255, 179) : colours[2]);
    p.restore();
}

void ShowFrame::paint(QPainter &painter, const QSizeF &size, double t, double opacity) const
{
    if (!(opacity > 0))
        return;
    // The fade applies to the finished picture, not to each of its overlapping parts.
    if (opacity >= 1) {
        Canvas canvas(painter);
        paint(canvas, size, t);
        return;
    }
    // In device pixels (the device's pixel ratio included); the painter's clip still applies when
    // the picture is laid over.
    const QTransform toDevice = painter.deviceTransform();
    const QRectF shot = toDevice.mapRect(QRectF(QPointF(0, 0), size));
    const QRect area = shot.toAlignedRect() & Canvas::deviceRect(painter);
    if (area.isEmpty())
        return;
    if (_fade.size() != area.size())
        _fade = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    // A registered scene covers every pixel of its shot opaquely (its contract holds it to that):
    // where the shot lies on whole pixels nothing of the last frame can show through, and clearing a
    // window-sized picture first costs a pass over its memory in every frame of a fade.
    const bool covered = isCinema(id) && toDevice.type() <= QTransform::TxScale && shot.contains(QRectF(area));
    if (!covered)
        _fade.fill(Qt::transparent);
    {
        QPainter picture(&_fade);
        picture.setRenderHints(painter.renderHints());
        picture.setWorldTransform(toDevice * QTransform::fromTranslate(-area.x(), -area.y()));
        Canvas canvas(picture);
        paint(canvas, size, t);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    Canvas::drawDeviceImage(painter, QPointF(area.topLeft()), _fade);
    painter.restore();
}

} // namespace zq
