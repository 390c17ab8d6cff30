/*
 * Checks how picture bytes become a square avatar, from refusal by size or header through
 * decoding, background removal and placement to the final PNG. Most inputs are drawn in memory as
 * a coloured box on a plain background, so the expected pixels can be worked out by hand. Some
 * tests run the whole of normalize(), others call a single static step such as decode() or
 * removePlainBackground(). Tables of cases pass their name to the assertions, so a failure tells
 * which row it came from.
 */
#include "zq_core/avatar_normalizer.h"
#include "zq_testing/flat_png.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

using namespace zq;

namespace {

// At 100 pixels a side the fractions read as pixels: the character is 50 high, its feet stand on
// 90 and a padding of 10 on each side leaves 80 for the width.
AvatarSpec smallSpec(double height = 0.5, double baseline = 0.9, double padding = 0.1, qint64 maxBytes = 1 << 20)
{
    AvatarSpec spec;
    spec.size = 100;
    spec.maxBytes = maxBytes;
    spec.characterHeightFraction = height;
    spec.baselineFraction = baseline;
    spec.paddingFraction = padding;
    return spec;
}

// A quality of -1 leaves the choice to the format's own default.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A red box of `box` on a background of `background`.
QImage boxOn(QSize size, QRect box, QColor background = Qt::white, QColor ink = Qt::red)
{
    // The format that decode() delivers as well, so images can be compared directly.
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(background);
    // The temporary painter ends with this statement, so nothing is still painting on the image
    // when it is returned.
    QPainter(&image).fillRect(box, ink);
    return image;
}

// The PNG reader picks its own pixel format, and QImage's comparison needs both sides in the same
// one.
QImage decodedPng(const QByteArray &png)
{
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

TEST(AvatarNormalizer, RefusesWhatCannotBecomeAnAvatar)
{
    QImage gif(300, 300, QImage::Format_RGB32);
    gif.fill(Qt::blue);
    struct Case {
        const char *name;
        QByteArray bytes;
        AvatarProblem problem;
    };
    const QByteArray jpeg = encoded(boxOn({400, 400}, {100, 50, 200, 300}), "JPEG", 90);
    const QByteArray png = encoded(boxOn({400, 400}, {100, 50, 200, 300}), "PNG");
    // Apart from its one flaw a row should be acceptable, or another check could answer first. The
    // BMP is a whole picture of sufficient size, refused for its format. 255 x 4000 shows that one
    // short side is enough. The null box of "all white" paints nothing, and the speck covers 400
    // of 90,000 pixels, under half a percent, which still counts as empty.
    const QList<Case> cases{
        {"63 bytes", QByteArray(63, 'x'), AvatarProblem::tooSmallFile},
        {"over 20 MiB", QByteArray(20 * 1024 * 1024 + 1, '\0'), AvatarProblem::tooBigFile},
        {"text", QByteArray("just some words, nothing more, in a file that pretends to be a picture: ").repeated(3),
         AvatarProblem::notAnImage},
        {"jpeg cut at 60%", jpeg.left(jpeg.size() * 6 / 10), AvatarProblem::notAnImage},
        {"png cut at 60%", png.left(png.size() * 6 / 10), AvatarProblem::notAnImage},
        {"bmp", encoded(boxOn({300, 300}, {10, 10, 100, 100}), "BMP"), AvatarProblem::notAnImage},
        {"255 wide", encoded(boxOn({255, 4000}, {10, 10, 100, 100}), "PNG"), AvatarProblem::tooTiny},
        {"100 x 100", encoded(boxOn({100, 100}, {10, 10, 50, 50}), "PNG"), AvatarProblem::tooTiny},
        {"all white", encoded(boxOn({300, 300}, {}), "PNG"), AvatarProblem::empty},
        {"a speck", encoded(boxOn({300, 300}, {10, 10, 20, 20}), "PNG"), AvatarProblem::empty},
    };
    const AvatarNormalizer normalizer(smallSpec());
    for (const Case &c : cases) {
        const AvatarResult result = normalizer.normalize(c.bytes);
        EXPECT_EQ(result.problem(), c.problem) << c.name;
        EXPECT_FALSE(result.main()) << c.name;
        EXPECT_FALSE(result.message().isEmpty()) << c.name;
    }
    // The same two files uncut are accepted, so the rows above fail because of the cut and not
    // because of the picture.
    EXPECT_TRUE(normalizer.normalize(jpeg).main());
    EXPECT_TRUE(normalizer.normalize(png).main());
}

TEST(AvatarNormalizer, AHeaderOverFiftyMegapixelsIsRefusedWithoutDecoding)
{
    // A real 40000 × 40000 header on a few bytes: decoding it would need 6 GB.
    QByteArray png = encoded(boxOn({300, 300}, {10, 10, 200, 200}), "PNG");
    // Writes a 32-bit number with its highest byte first, as PNG stores them: 40000 becomes 00 00
    // 9C 40.
    auto put = [&png](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    // Eight bytes of signature, four of length and four of chunk type come first, so the width
    // starts at 16 and the height at 20.
    put(16, 40000);
    put(20, 40000);
    quint32 crc = 0xFFFFFFFFu;
    // The header's checksum must be made anew after both sizes have changed, since a PNG reader
    // refuses a header whose checksum does not fit. It covers the chunk type and its 13 data
    // bytes, 17 from offset 12, and is stored right behind them at 29.
    for (char byte : png.mid(12, 17)) {
        crc ^= quint8(byte);
        // One step of CRC-32 per bit: the subtraction gives a mask of all ones when the lowest bit
        // is set and zero otherwise, so the polynomial is applied only then.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put(29, ~crc);
    const AvatarResult result = AvatarNormalizer(smallSpec()).normalize(png);
    EXPECT_EQ(result.problem(), AvatarProblem::tooManyPixels);
    EXPECT_EQ(result.message(), "That picture is too large. Please use one under 50 megapixels.");
}

TEST(AvatarNormalizer, APictureThatWouldCostMoreThanTheBudgetIsRefusedFromItsHeader)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        AvatarProblem problem;
    };
    // Real PNGs of one colour: decoded, they leave no character, so a decoded picture is "empty".
    const QList<Case> cases{
        {"16-bit 4096 x 4096", zq::testing::flatPng(4096, 4096, 16), AvatarProblem::tooManyPixels},
        {"16-bit 7000 x 7000", zq::testing::flatPng(7000, 7000, 16), AvatarProblem::tooManyPixels},
        {"8-bit 7000 x 7000", zq::testing::flatPng(7000, 7000, 8), AvatarProblem::tooManyPixels},
        {"16-bit 2048 x 2048", zq::testing::flatPng(2048, 2048, 16), AvatarProblem::empty},
        {"8-bit 4096 x 4096", zq::testing::flatPng(4096, 4096, 8), AvatarProblem::empty},
    };
    for (const Case &c : cases) {
        const AvatarResult result = AvatarNormalizer(smallSpec()).normalize(c.bytes);
        EXPECT_EQ(result.problem(), c.problem) << c.name;
        if (c.problem == AvatarProblem::tooManyPixels) {
            EXPECT_EQ(result.message(), AvatarResult::messageOf(AvatarProblem::tooManyPixels)) << c.name;
        }
    }
}

TEST(AvatarNormalizer, DecodesUprightAndCappedAt1600)
{
    struct Case {
        const char *name;
        QImage image;
        const char *format;
        QSize expected;
    };
    // The longer side is brought down to 1600 and the other follows: 3200 x 1600 is halved, 1000 x
    // 4000 is multiplied by 0.4. The last row is exactly at the cap and keeps its size. It needs
    // Qt's WebP plugin when the test runs.
    const QList<Case> cases{
        {"3200 x 1600 png", boxOn({3200, 1600}, {100, 100, 300, 300}), "PNG", {1600, 800}},
        {"2000 x 2000 png", boxOn({2000, 2000}, {100, 100, 300, 300}), "PNG", {1600, 1600}},
        {"1000 x 4000 jpeg", boxOn({1000, 4000}, {100, 100, 300, 300}), "JPEG", {400, 1600}},
        {"1600 x 300 webp", boxOn({1600, 300}, {100, 100, 100, 100}), "WEBP", {1600, 300}},
    };
    for (const Case &c : cases) {
        AvatarProblem problem = AvatarProblem::empty;
        const std::optional<QImage> picture = AvatarNormalizer::decode(encoded(c.image, c.format, 90), &problem);
        ASSERT_TRUE(picture) << c.name;
        EXPECT_EQ(picture->size(), c.expected) << c.name;
        EXPECT_EQ(picture->format(), QImage::Format_RGBA8888) << c.name;
    }

    // A phone photo stored sideways with its orientation tag stands upright.
    QByteArray sideways;
    {
        // The inner block ends the writer and the buffer before the bytes are decoded.
        QBuffer buffer(&sideways);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPEG");
        // Only a tag is written; the pixels stay 600 x 300. Turned clockwise, the left edge
        // becomes the top, so the box at x 0 to 99 ends up at y 0 to 99.
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        writer.write(boxOn({600, 300}, {0, 0, 100, 300}));
    }
    const std::optional<QImage> upright = AvatarNormalizer::decode(sideways, nullptr);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->size(), QSize(300, 600));
    // The point lies in the middle of the turned box, and the wide limits leave room for the
    // colour loss of JPEG.
    EXPECT_EQ(upright->pixelColor(150, 50).red() > 200 && upright->pixelColor(150, 50).green() < 60, true); // the box is on top
}

TEST(AvatarNormalizer, TheBorderDecidesWhetherABackgroundIsRemoved)
{
    // 80 × 80: 40 border samples. White but clear everywhere, a blue square inside.
    auto picture = [](int opaqueSamples) {
        QImage image(80, 80, QImage::Format_RGBA8888);
        image.fill(QColor(255, 255, 255, 0));
        // The near-white opaque pixels sit at x = 8, 16, 24 and so on in the top row, each on one
        // of the border samples. They alone move the share of clear samples.
        for (int i = 1; i <= opaqueSamples; ++i)
            image.setPixelColor(8 * i, 0, QColor(250, 250, 250, 255));
        QPainter(&image).fillRect(QRect(30, 30, 20, 20), Qt::blue);
        return image;
    };
    QImage kept = picture(3); // 37 of 40 clear: above nine tenths, already transparent
    AvatarNormalizer::removePlainBackground(kept);
    // Comparing with a freshly drawn picture proves that not a single pixel was touched.
    EXPECT_EQ(kept, picture(3));
    // 36 of 40 are clear. Together with the 37 above, this pins the limit: the share must be more
    // than nine tenths for the picture to be left alone.
    QImage removed = picture(4); // exactly nine tenths: the plain background goes
    AvatarNormalizer::removePlainBackground(removed);
    // The colour is cleared along with the alpha, not just made invisible.
    EXPECT_EQ(removed.pixelColor(8, 0), QColor(0, 0, 0, 0));
    EXPECT_EQ(removed.pixelColor(40, 40), QColor(Qt::blue));
}

TEST(AvatarNormalizer, WhiteConnectedToTheBorderGoesAndEnclosedWhiteStays)
{
    // The background is slightly off white, so the test also covers the tolerance and not only
    // pure 255.
    QImage image = boxOn({300, 300}, {100, 100, 100, 100}, QColor(250, 252, 248));
    QPainter(&image).fillRect(QRect(130, 130, 40, 40), QColor(250, 252, 248)); // a window in the box
    image.setPixelColor(0, 299, QColor(255, 255, 255, 10)); // nearly clear counts as background too
    AvatarNormalizer::removePlainBackground(image);
    EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);
    EXPECT_EQ(image.pixelColor(299, 150).alpha(), 0);
    // The red ring, 30 pixels wide, cuts the window off from the border, so its colour alone does
    // not make it background.
    EXPECT_EQ(image.pixelColor(150, 150), QColor(250, 252, 248)); // enclosed
    EXPECT_EQ(image.pixelColor(110, 110), QColor(Qt::red));
    // The bounds fit the box exactly, so nothing around it still counts as opaque.
    EXPECT_EQ(AvatarNormalizer::opaqueBounds(image), QRect(100, 100, 100, 100));
}

TEST(AvatarNormalizer, FitsTheCharacterOnTheBaseline)
{
    struct Case {
        const char *name;
        AvatarSpec spec;
        QRect box;     // the character in a 400 × 400 picture on white
        QRect placed;  // where it stands in the 100 × 100 avatar
    };
    // Worked out for the others: "wide" would be 200 across at height 50, so it is scaled by 80 /
    // 400 to 80 x 20 and its top is 90 - 20 = 70. "Taller" is scaled by 95 / 380 to 25 x 95; feet
    // on 90 would put its top at -5, so it moves down to 0, and its left edge at 37.5 rounds to
    // 38.
    const QList<Case> cases{
        // Height 50, centred: 40 × 200 → 10 × 50, feet on 90.
        {"tall", smallSpec(), {180, 100, 40, 200}, {45, 40, 10, 50}},
        // Too wide at height 50: the widest allowed (80) wins, feet still on 90.
        {"wide", smallSpec(), {0, 150, 400, 100}, {10, 70, 80, 20}},
        // Taller than the baseline: its top touches the top edge.
        {"taller than the baseline", smallSpec(0.95, 0.9, 0.0), {150, 0, 100, 380}, {38, 0, 25, 95}},
        // A small crop is enlarged.
        {"small", smallSpec(), {180, 180, 45, 45}, {25, 40, 50, 50}},
    };
    for (const Case &c : cases) {
        const AvatarResult result = AvatarNormalizer(c.spec).normalize(encoded(boxOn({400, 400}, c.box), "PNG"));
        ASSERT_TRUE(result.main()) << c.name;
        const QImage avatar = decodedPng(*result.main());
        EXPECT_EQ(avatar.size(), QSize(100, 100)) << c.name;
        EXPECT_EQ(AvatarNormalizer::opaqueBounds(avatar), c.placed) << c.name;
        EXPECT_EQ(avatar.pixelColor(0, 0).alpha(), 0) << c.name;
    }
}

TEST(AvatarNormalizer, AnOversizedPictureIsReducedToAPaletteThatKeepsItsAlpha)
{
    // Noise no compressor can shrink, on a clear background with a soft edge.
    QImage noisy(600, 600, QImage::Format_RGBA8888);
    noisy.fill(Qt::transparent);
    // The fixed seed gives the same noise, and so the same file sizes, on each run.
    QRandomGenerator random(7);
    for (int y = 60; y < 560; ++y)
        for (int x = 150; x < 450; ++x)
            noisy.setPixelColor(x, y, QColor::fromRgb(random.generate() | 0xFF000000u));
    // A half-clear column beside the noise gives the palette partly transparent colours to deal
    // with.
    for (int y = 60; y < 560; ++y)
        noisy.setPixelColor(149, y, QColor(200, 0, 0, 128));

    AvatarSpec spec = smallSpec(0.8, 0.94, 0.08);
    spec.size = 512;
    const QByteArray unreduced = AvatarNormalizer(spec).normalize(encoded(noisy, "PNG")).main().value();
    // One byte less than the full-colour file needs, so the reduction has to start although the
    // limit is missed by the smallest amount.
    spec.maxBytes = unreduced.size() - 1;
    ASSERT_GT(unreduced.size(), 300'000); // what the reduction must bring down

    // An empty array in place of a missing result lets the assertion below report the failure
    // instead of an exception.
    const QByteArray png = AvatarNormalizer(spec).normalize(encoded(noisy, "PNG")).main().value_or(QByteArray());
    ASSERT_FALSE(png.isEmpty());
    EXPECT_LE(png.size(), spec.maxBytes);
    // Byte 25 of a PNG is the header's colour type, behind the two sizes and the bit depth; 3
    // stands for a palette.
    EXPECT_EQ(quint8(png.at(25)), 3); // an indexed PNG
    const QImage read = QImage::fromData(png, "PNG");
    EXPECT_EQ(read.format(), QImage::Format_Indexed8);
    EXPECT_LE(read.colorCount(), 192);
    // Counts the colours really used, alpha included, since the length of the palette alone does
    // not show what the pixels hold.
    QSet<QRgb> used;
    const QImage rgba = read.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < rgba.height(); ++y)
        for (int x = 0; x < rgba.width(); ++x)
            used.insert(rgba.pixel(x, y));
    EXPECT_LE(used.size(), 192);
    for (const QPoint corner : {QPoint(0, 0), QPoint(511, 0), QPoint(0, 511), QPoint(511, 511)})
        EXPECT_EQ(rgba.pixelColor(corner).alpha(), 0);
    EXPECT_GT(rgba.pixelColor(256, 256).alpha(), 200);

    // The result reports the same problem as an input file that is too big.
    spec.maxBytes = 10'000; // not even the reduced form fits
    EXPECT_EQ(AvatarNormalizer(spec).normalize(encoded(noisy, "PNG")).problem(), AvatarProblem::tooBigFile);
}

TEST(AvatarNormalizer, Level9WritesFewerBytesThanLevel0AndBothReadBack)
{
    QImage image = boxOn({256, 256}, {40, 40, 100, 180});
    QPainter(&image).drawEllipse(QRect(20, 20, 200, 200));
    // Level 0 stores the pixels uncompressed and serves as the measure for the other two.
    const QByteArray none = AvatarNormalizer::encodePng(image, 0);
    const QByteArray six = AvatarNormalizer::encodePng(image, 6);
    const QByteArray nine = AvatarNormalizer::encodePng(image, 9);
    EXPECT_LT(nine.size(), none.size());
    EXPECT_LT(six.size(), none.size() / 4);
    EXPECT_LE(nine.size(), six.size());
    // The picture is fully opaque and PNG loses nothing, so every pixel must come back equal at
    // either level.
    EXPECT_EQ(decodedPng(nine), image);
    EXPECT_EQ(decodedPng(none), image);
}

TEST(AvatarNormalizer, OnTheWorkerTheSpecComesAsText)
{
    const QString text = R"({"image": {"size": 64, "maxBytes": 100000, "minBytes": 1},
      "layout": {"characterHeightFraction": 0.5, "baselineFraction": 0.9, "paddingFraction": 0.1},
      "poses": [{"id": "main", "label": "M", "required": true, "hint": "h"}],
      "styles": [{"id": "s", "label": "S", "prompt": "p"}]})";
    // Here the spec is parsed from JSON and no AvatarNormalizer is built by the caller. The size
    // of 64 in the result shows that the text was really used.
    const AvatarResult result = AvatarNormalizer::normalizeText(text, encoded(boxOn({300, 300}, {100, 50, 100, 200}), "PNG"));
    ASSERT_TRUE(result.main());
    EXPECT_EQ(decodedPng(*result.main()).size(), QSize(64, 64));
    // Success leaves the message empty, whereas the refusals at the top of the file must have one.
    EXPECT_EQ(result.message(), "");
}
