#include "zq_scenes/show_frame.h"

#include "zq_scenes/cinema.h"

#include "zq_core/device_settings.h"
#include "zq_paint/colour.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace zq;

namespace {

Spark spark(const QString &id, QStringList palette = {"FFF1D6", "F2A65A", "3B2F5C"})
{
    Spark s;
    s.id = id;
    s.title = QStringLiteral("A title");
    s.detail = QStringLiteral("The spark's own words.");
    s.palette = palette;
    return s;
}

} // namespace

// A table spark plays its table length whatever the fallback; any other the fallback clamped to
// 3..5 s; under reduced motion every show lasts 3 s.
TEST(ShowFrame, ShowSeconds)
{
    for (const CinemaLength &entry : cinemaSeconds) {
        const QString id = QString::fromLatin1(entry.id.data(), qsizetype(entry.id.size()));
        EXPECT_EQ(ShowFrame::showSeconds(id, false, 10), entry.seconds) << entry.id;
        EXPECT_EQ(ShowFrame::showSeconds(id, true), 3.0) << entry.id;
    }
    struct Row {
        const char *id;
        bool reduce;
        double fallback;
        double want;
    };
    const Row rows[] = {
        {"unknown", true, 4, 3.0},  {"unknown", false, 4, 4.0},  {"unknown", false, 10, 5.0},
        {"unknown", false, 1, 3.0}, {"Lanterns", false, 4, 4.0}, {"unknown", false, std::nan(""), 4.0},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ShowFrame::showSeconds(QString::fromLatin1(row.id), row.reduce, row.fallback), row.want) << row.id;
}

TEST(ShowFrame, FadesInAndOut)
{
    EXPECT_NEAR(ShowFrame::opacityAt(0.15, 6.2, false), 0.5, 1e-9);
    EXPECT_NEAR(ShowFrame::opacityAt(6.0, 6.2, false), 0.5, 1e-9);
    EXPECT_EQ(ShowFrame::opacityAt(0, 6.2, false), 0);
    EXPECT_EQ(ShowFrame::opacityAt(6.2, 6.2, false), 0);
    EXPECT_EQ(ShowFrame::opacityAt(3, 6.2, false), 1);
    for (double t : {0.0, 1.5, 3.0})
        EXPECT_EQ(ShowFrame::opacityAt(t, 3.0, true), 1);
}

// A palette the player cannot read used to throw inside a paint, which ends the program.
TEST(ShowFrame, BrokenPalettesGiveTheDefault)
{
    const auto defaults = sparkColours(Catalogue::defaultPalette);
    EXPECT_EQ(defaults[0], rgb("FFF5E8"));
    EXPECT_EQ(defaults[2], rgb("714A57"));
    const QStringList broken[] = {{}, {"FF0000"}, {"FF0000", "00FF00"}, {"FF0000", "00FF00", "nothex"},
                                  {"FF0000", "00FF00", "#0000FF"}, {"FF0000", "", "0000FF"}, {"FF0000", "00FF00", "12345"}};
    for (const QStringList &palette : broken)
        EXPECT_EQ(sparkColours(palette), defaults) << palette.join(",").toStdString();
    const auto good = sparkColours({"FF0000", "00FF00", "0000FF", "extra"});
    EXPECT_EQ(good[1], rgb("00FF00"));
    ShowFrame frame(spark("unknown", {"zz"}), QString(), false, false);
    QImage image(360, 225, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    frame.paint(painter, QSizeF(360, 225), 1, 1);
    painter.end();
    EXPECT_EQ(qAlpha(image.pixel(180, 100)), 255);
}

TEST(ShowFrame, DetailTextIsTheTrimmedNoteCapped)
{
    const Spark s = spark("unknown");
    EXPECT_EQ(sparkDetail(QStringLiteral("  hi there \n"), s), QStringLiteral("hi there"));
    EXPECT_EQ(sparkDetail(QStringLiteral(" \t\n "), s), s.detail);
    EXPECT_EQ(sparkDetail(QString(), s), s.detail);
    const QString huge(100000, QLatin1Char('x'));
    EXPECT_EQ(sparkDetail(huge, s).size(), kMaxMessage);
    // Markup is a friend's text like any other, shown as written.
    const QString markup = QStringLiteral("<b>bold</b> <img src=x>");
    EXPECT_EQ(sparkDetail(markup, s), markup);
    ShowFrame frame(s, QStringLiteral("  "), false, false);
    EXPECT_EQ(frame.label(), QStringLiteral("Special message: The spark's own words.. Click to dismiss."));
    DeviceSettings settings;
    EXPECT_FALSE(sparkReduceMotion(settings, false));
    EXPECT_TRUE(sparkReduceMotion(settings, true));
    EXPECT_TRUE(sparkReduceMotion(settings.copyWith({.reduceMotion = true}), false));
}

// What the player paints over the scene: the title and card only for sparks without a scene.
TEST(ShowFrame, TitleCardAndHint)
{
    auto render = [](const QString &id, double t) {
        ShowFrame frame(spark(id, {"00FF00", "0000FF", "FF0000"}), QStringLiteral("Hello"), false, false);
        QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        frame.paint(painter, QSizeF(1440, 900), t, 1);
        return image;
    };
    const QImage fallback = render(QStringLiteral("unknown"), 1);
    // The card: palette colour 1 at 0.96 over the scene, from 200 to 1240 across and 703 to 829 down.
    const QRgb card = fallback.pixel(260, 720);
    EXPECT_GT(qGreen(card), 240);
    EXPECT_LT(qRed(card), 15);
    EXPECT_NE(fallback.pixel(190, 720), card);
    const QImage cinema = render(QStringLiteral("lanterns"), 1);
    EXPECT_LT(qGreen(cinema.pixel(260, 720)), 200);
    // The hint: palette colour 3 for the fallback, white for a scene.
    auto inkIn = [](const QImage &image, QRect band, auto &&is) {
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                if (is(image.pixel(x, y)))
                    return true;
        return false;
    };
    const QRect hint(560, 859, 320, 20);
    EXPECT_TRUE(inkIn(fallback, hint, [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }));
    EXPECT_TRUE(inkIn(cinema, hint, [](QRgb p) { return qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) > 150; }));
    const QRect title(560, 32, 320, 24);
    EXPECT_TRUE(inkIn(fallback, title, [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60; }));
    EXPECT_FALSE(inkIn(cinema, title, [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60; }));
}

// A fading frame is drawn into a picture kept from the last one, which a scene covering its whole
// shot need not clear first; the frame never depends on what that picture held.
TEST(ShowFrame, AFadingFrameDependsOnNothingDrawnBefore)
{
    const struct {
        const char *id;
        QPointF offset; // between pixels the shot's rim is only partly covered
        double ratio;
    } cases[] = {
        {"lanterns", {0, 0}, 1},
        {"lanterns", {0.5, 0.25}, 1},
        {"gift", {3, 2}, 2},
        {"unknown", {0, 0}, 1},
    };
    for (const auto &c : cases) {
        const QSizeF size(300, 190);
        auto draw = [&](const ShowFrame &frame, double t) {
            QImage image(320 * c.ratio, 210 * c.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(QColor(30, 60, 90));
            QPainter painter(&image);
            painter.translate(c.offset);
            frame.paint(painter, size, t, 0.4);
            return image;
        };
        const ShowFrame used(spark(QString::fromLatin1(c.id)), QStringLiteral("Hello"), false, false);
        draw(used, 3.0); // a busy frame first, then the show's first moment
        const ShowFrame fresh(spark(QString::fromLatin1(c.id)), QStringLiteral("Hello"), false, false);
        EXPECT_EQ(draw(used, 0.1), draw(fresh, 0.1)) << c.id << " at " << c.offset.x();
    }
}

// On a small window the hint keeps a readable size, on a dark backing that shows on any scene.
TEST(ShowFrame, TheHintStaysReadableOnASmallWindow)
{
    ShowFrame frame(spark(QStringLiteral("window"), {"00FF00", "0000FF", "FF0000"}), QStringLiteral("Hello"), false, false);
    QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        frame.paint(painter, QSizeF(600, 400), 6, 1);
    }
    // The stage is 375 tall from y 12.5; the hint's line starts at 859 of 900.
    int first = -1, last = -1;
    for (int y = 360; y < 400; ++y)
        for (int x = 200; x < 400; ++x)
            if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) > 200 && qBlue(image.pixel(x, y)) > 200) {
                first = first < 0 ? y : first;
                last = y;
            }
    ASSERT_GE(first, 0);
    EXPECT_GE(last - first + 1, 7) << "ink from row " << first << " to " << last;
    EXPECT_LT(last, 400);
}
