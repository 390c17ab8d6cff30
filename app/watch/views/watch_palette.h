#pragma once

#include "app/ui/theme.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cmath>

namespace zq {

// The theatre's colours and type: a deep plum room, rose cushions and warm highlights. The watch
// screen is dark where the rest of the app is light, so its views ask here rather than the theme.
class WatchPalette {
public:
    WatchPalette() = delete;

    static QColor backdrop() { return QColor(0x22, 0x13, 0x29); }
    static QColor ink() { return QColor(0xF7, 0xEE, 0xF3); }
    static QColor softInk() { return QColor(0xC7, 0xB3, 0xC9); }
    static QColor highlight() { return QColor(0xFF, 0xDF, 0x94); }
    static QColor glow() { return QColor(0xFF, 0xE6, 0xC4); }
    static QColor wine() { return QColor(0x7E, 0x2E, 0x40); }
    static QColor rose() { return QColor(0xB4, 0x48, 0x5C); }
    static QColor lightRose() { return QColor(0xCB, 0x65, 0x77); }
    static QColor alert() { return QColor(0xE2, 0x52, 0x68); }
    // A round control's face on the dark room, and its red tint.
    static QColor face() { return QColor(0xFF, 0xFF, 0xFF, 0x1F); }
    static QColor alertFace() { return QColor(0xE2, 0x52, 0x68, 0x73); }
    // The light cards on the stage.
    static QColor card() { return QColor(0xFF, 0xF8, 0xF3, 0xF5); }
    static QColor cardInk() { return QColor(0x3A, 0x2A, 0x3C); }
    static QColor cardSoftInk() { return QColor(0x75, 0x66, 0x78); }
    // The floating cams' panel.
    static QColor panel() { return QColor(0x16, 0x0D, 0x1B, 0xD9); }
    static QColor pill() { return QColor(0x10, 0x08, 0x14, 0xB3); }

    // Text in the app's sans family at `pixels`, with the emoji face behind it.
    static QFont font(int pixels, QFont::Weight weight = QFont::Normal)
    {
        QFont font;
        font.setFamilies({theme().sansFamily, theme().emojiFamily});
        font.setPixelSize(pixels);
        font.setWeight(weight);
        return font;
    }
    // An emoji drawn once at `pixels` for a screen of `ratio` and kept: colour emoji are pictures
    // in the font, and decoding one on every frame costs more than the rest of a frame.
    static QImage emojiPicture(const QString &emoji, int pixels, double ratio)
    {
        static QHash<QString, QImage> pictures;
        const QString key = emoji + QLatin1Char('@') + QString::number(pixels) + QLatin1Char('@') + QString::number(ratio);
        auto found = pictures.constFind(key);
        if (found != pictures.constEnd())
            return *found;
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
    static QFont emojiFont(int pixels)
    {
        QFont font;
        font.setFamilies({theme().emojiFamily});
        font.setPixelSize(pixels);
        return font;
    }
};

} // namespace zq
