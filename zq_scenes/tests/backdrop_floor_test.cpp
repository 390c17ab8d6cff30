// The backdrop left out below a covered row: every row the covering edge touches is still filled,
// also on a shot placed between pixels, where the rows cannot be filled one by one.

#include "zq_scenes/kit/cinema_kit.h"

#include "zq_paint/canvas.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace zq;

TEST(Backdrop, AboveAFloorFillsEveryRowItsEdgeTouches)
{
    struct Case {
        const char *name;
        double dy;          // the shot's offset on the device
        double coveredFrom; // the stage row
        int lastFilled;     // the device row the edge crosses
    };
    const Case cases[] = {
        {"on whole pixels", 0, 600, 599},
        {"between pixels, the edge above a row's middle", 0.4, 600, 600},
        {"between pixels, the edge below a row's middle", 0.4, 600.3, 600},
    };
    for (const Case &c : cases) {
        QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.translate(0, c.dy);
            Canvas canvas(painter);
            const Shot shot{.canvas = canvas, .size = QSizeF(1440, 900)};
            kit::backdrop(shot, {QColor(0x203040), QColor(0x506070)}, {}, {.floorFrom = kit::shotRow(shot, 1, c.coveredFrom)});
        }
        for (int y = 1; y <= c.lastFilled; ++y)
            ASSERT_EQ(qAlpha(image.pixel(720, y)), 255) << c.name << ": row " << y << " left clear";
        EXPECT_EQ(qAlpha(image.pixel(720, c.lastFilled + 3)), 0) << c.name << ": filled far below the covered row";
    }
}
