/*
 * Builds fonts, renders emoji into a cache that lasts for the whole run, and cuts solid fills into
 * strips.
 */
#include "app/watch/views/room_paint.h"

#include "app/ui/theme.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zq {

QFont roomFont(int pixels, QFont::Weight weight)
{
    QFont font;
    font.setFamilies({theme().sansFamily, theme().emojiFamily});
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont emojiFont(int pixels)
{
    QFont font;
    font.setFamilies({theme().emojiFamily});
    font.setPixelSize(pixels);
    return font;
}

QImage emojiPicture(const QString &emoji, int pixels, double ratio)
{
    // Shared by all callers, with an entry for each emoji, size and ratio; it has no lock, so
    // calls belong on one thread.
    static QHash<QString, QImage> pictures;
    const QString key = emoji + QLatin1Char('@') + QString::number(pixels) + QLatin1Char('@') + QString::number(ratio);
    auto found = pictures.constFind(key);
    if (found != pictures.constEnd())
        return *found;
    // A quarter more than the font size leaves room round the glyph: 32 px gives 40, or 60 device
    // pixels at a ratio of 1.5.
    const double side = pixels * 1.25;
    QImage image(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(emojiFont(pixels));
    painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, emoji);
    painter.end();
    pictures.insert(key, image);
    return image;
}

void fillInBands(QPainter &painter, const QRect &area, const QColor &colour)
{
    constexpr int band = 64;
    // bottom() is inclusive, hence the + 1: 150 rows from 0 give bands of 64, 64 and 22, and an
    // empty area draws nothing.
    for (int y = area.top(); y <= area.bottom(); y += band)
        painter.fillRect(QRect(area.left(), y, area.width(), std::min(band, area.bottom() + 1 - y)), colour);
}

} // namespace zq
