#include "zq_core/avatar_normalizer.h"

#include "zq_core/neural_quantizer.h"
#include "zq_core/picture_budget.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zq {

namespace {

// Halves away from zero.
int nearest(double value)
{
    return int(std::lround(value));
}

bool isJpeg(const QByteArray &bytes)
{
    return bytes.startsWith(QByteArray("\xFF\xD8\xFF", 3));
}

// Qt decodes a JPEG cut short by filling the missing rows with grey, with only a warning. A whole
// JPEG ends its main image with the end-of-image marker after the first scan; the markers before
// that scan are walked by their lengths, so a thumbnail's own marker inside the metadata does not
// count.
bool jpegIsWhole(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return false;
        const uchar marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const qsizetype length = (qsizetype(data[at + 2]) << 8) | data[at + 3];
        if (length < 2)
            return false;
        if (marker == 0xDA) // the first scan: the image data runs from here to the end marker
            return bytes.indexOf(QByteArray("\xFF\xD9", 2), at + 2 + length) >= 0;
        at += 2 + length;
    }
    return false;
}

void raiseAllocationLimit()
{
    // Enough for the largest picture admitted, at 16 bits a channel.
    static const bool raised = [] {
        const qint64 bytes = AvatarNormalizer::maxPixels * 8;
        QImageReader::setAllocationLimit(int(bytes / (1024 * 1024)) + 1);
        return true;
    }();
    (void)raised;
}

QSize cappedSize(QSize size, int side)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= side)
        return size;
    if (size.width() == size.height())
        return {side, side};
    const double factor = double(side) / longer;
    if (size.width() > size.height())
        return {side, std::max(1, nearest(size.height() * factor))};
    return {std::max(1, nearest(size.width() * factor)), side};
}

QImage smoothResized(const QImage &picture, QSize size)
{
    // Qt's smooth scaling averages when shrinking and works in premultiplied alpha, so cut-out
    // edges take no dark fringe.
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

AvatarNormalizer::AvatarNormalizer(AvatarSpec spec) : _spec(std::move(spec))
{
}

AvatarResult AvatarNormalizer::normalizeText(const QString &specText, const QByteArray &bytes)
{
    return AvatarNormalizer(AvatarSpec::fromJson(specText)).normalize(bytes);
}

std::optional<QImage> AvatarNormalizer::decode(const QByteArray &bytes, AvatarProblem *problem)
{
    auto fail = [problem](AvatarProblem why) {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (isJpeg(bytes) && !jpegIsWhole(bytes))
        return fail(AvatarProblem::notAnImage);
    raiseAllocationLimit();
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "webp")
        return fail(AvatarProblem::notAnImage);
    const QSize stated = reader.size();
    if (!stated.isValid() || stated.isEmpty())
        return fail(AvatarProblem::notAnImage);
    if (qint64(stated.width()) * stated.height() > maxPixels)
        return fail(AvatarProblem::tooManyPixels);
    reader.setAutoTransform(true);
    // libjpeg decodes straight to a smaller size, far faster than decoding all and shrinking.
    QSize target;
    if (format == "jpeg" && std::max(stated.width(), stated.height()) > workingSide) {
        target = cappedSize(stated, workingSide);
        reader.setScaledSize(target);
    }
    // A PNG or WebP decodes whole, a 16-bit PNG at eight bytes a pixel: a small file can state more
    // than any picture may cost.
    if (!PictureBudget::fits(bytes, format, stated, target))
        return fail(AvatarProblem::tooManyPixels);
    QImage picture = reader.read(); // an animation's first frame
    if (picture.isNull())
        return fail(AvatarProblem::notAnImage);
    if (stated.width() < minSide || stated.height() < minSide)
        return fail(AvatarProblem::tooTiny);
    // Shrunk first, in the decoder's own format, so the large picture is converted only once.
    const QSize capped = cappedSize(picture.size(), workingSide);
    if (capped != picture.size())
        picture = picture.scaled(capped, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture.convertToFormat(QImage::Format_RGBA8888);
}

AvatarResult AvatarNormalizer::normalize(const QByteArray &bytes) const
{
    if (bytes.size() < minFileBytes)
        return AvatarResult::ofProblem(AvatarProblem::tooSmallFile);
    if (bytes.size() > maxFileBytes)
        return AvatarResult::ofProblem(AvatarProblem::tooBigFile);
    AvatarProblem problem = AvatarProblem::notAnImage;
    std::optional<QImage> decoded = decode(bytes, &problem);
    if (!decoded)
        return AvatarResult::ofProblem(problem);
    QImage picture = std::move(*decoded);

    removePlainBackground(picture);
    const std::optional<QRect> bounds = opaqueBounds(picture);
    if (!bounds)
        return AvatarResult::ofProblem(AvatarProblem::empty);
    const QImage crop = picture.copy(*bounds);

    const int size = _spec.size;
    const int targetHeight = nearest(size * _spec.characterHeightFraction);
    const int widest = nearest(size * (1 - 2 * _spec.paddingFraction));
    double scale = double(targetHeight) / crop.height();
    if (crop.width() * scale > widest)
        scale = double(widest) / crop.width();
    const QSize fitted(std::max(1, nearest(crop.width() * scale)), std::max(1, nearest(crop.height() * scale)));
    const QImage character = crop.size() == fitted ? crop : smoothResized(crop, fitted);

    QImage canvas(size, size, QImage::Format_RGBA8888_Premultiplied);
    canvas.fill(Qt::transparent);
    const int left = nearest((size - fitted.width()) / 2.0);
    const int baseline = nearest(size * _spec.baselineFraction);
    const int top = std::max(0, baseline - fitted.height());
    {
        QPainter painter(&canvas);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(QPoint(left, top), character);
    }
    const QImage finished = canvas.convertToFormat(QImage::Format_RGBA8888);

    QByteArray png = encodePng(finished, 6);
    if (png.size() > _spec.maxBytes) {
        png = encodePng(reduced(finished), 9);
        if (png.size() > _spec.maxBytes)
            return AvatarResult::ofProblem(AvatarProblem::tooBigFile);
    }
    return AvatarResult::ofPicture(png);
}

void AvatarNormalizer::removePlainBackground(QImage &picture)
{
    if (picture.format() != QImage::Format_RGBA8888)
        picture = picture.convertToFormat(QImage::Format_RGBA8888);
    const int w = picture.width();
    const int h = picture.height();
    if (w == 0 || h == 0)
        return;
    auto pixel = [&picture](int x, int y) { return picture.constScanLine(y) + 4 * qsizetype(x); };

    int samples = 0;
    int clear = 0;
    auto sample = [&](int x, int y) {
        ++samples;
        clear += pixel(x, y)[3] < 16;
    };
    for (int x = 0; x < w; x += 8) {
        sample(x, 0);
        sample(x, h - 1);
    }
    for (int y = 0; y < h; y += 8) {
        sample(0, y);
        sample(w - 1, y);
    }
    if (samples > 0 && clear > 0.9 * samples)
        return;

    double background[3] = {0, 0, 0};
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        for (int c = 0; c < 3; ++c)
            background[c] += pixel(corner.x(), corner.y())[c] / 4.0;
    auto isBackground = [&](int x, int y) {
        const uchar *p = pixel(x, y);
        const double dr = p[0] - background[0];
        const double dg = p[1] - background[1];
        const double db = p[2] - background[2];
        return dr * dr + dg * dg + db * db <= 38.0 * 38.0 || p[3] < 16;
    };

    // An explicit stack and one byte a pixel: a recursive fill would overflow on a large picture.
    std::vector<uchar> marks(size_t(w) * size_t(h), 0);
    std::vector<std::pair<int, int>> stack;
    auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        uchar &mark = marks[size_t(y) * size_t(w) + size_t(x)];
        if (mark || !isBackground(x, y))
            return;
        mark = 1;
        stack.emplace_back(x, y);
    };
    for (int x = 0; x < w; ++x) {
        visit(x, 0);
        visit(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        visit(0, y);
        visit(w - 1, y);
    }
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        visit(x + 1, y);
        visit(x - 1, y);
        visit(x, y + 1);
        visit(x, y - 1);
    }
    for (int y = 0; y < h; ++y) {
        uchar *line = picture.scanLine(y);
        const uchar *row = marks.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            if (row[x])
                std::fill_n(line + 4 * qsizetype(x), 4, uchar(0));
    }
}

std::optional<QRect> AvatarNormalizer::opaqueBounds(const QImage &picture)
{
    const QImage rgba = picture.format() == QImage::Format_RGBA8888 ? picture : picture.convertToFormat(QImage::Format_RGBA8888);
    int left = rgba.width(), top = rgba.height(), right = -1, bottom = -1;
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar *line = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x) {
            if (line[4 * qsizetype(x) + 3] > 24) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return std::nullopt;
    const QRect box(left, top, right - left + 1, bottom - top + 1);
    if (double(box.width()) * box.height() < rgba.width() * double(rgba.height()) * 0.01)
        return std::nullopt;
    return box;
}

QByteArray AvatarNormalizer::encodePng(const QImage &picture, int level)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // This Qt's PNG "compression" option is on a 0–100 scale; its quality maps to the zlib level as
    // (100 − quality) × 9 ÷ 91, so 0 gives level 9 and 100 level 0.
    const int zlibLevel = std::clamp(level, 0, 9);
    writer.setQuality(100 - (zlibLevel * 91 + 8) / 9);
    writer.write(picture);
    return bytes;
}

QImage AvatarNormalizer::reduced(const QImage &picture)
{
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    const QList<QRgb> palette = NeuralQuantizer(reducedColours).palette(rgba);
    // With a palette given, Qt maps each pixel to its nearest colour (alpha included) and never
    // dithers; the PNG writer then carries the palette's alpha in a tRNS chunk.
    return rgba.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither | Qt::AvoidDither);
}

} // namespace zq
