#pragma once

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace zq {

// The home screen's and the chat's line icons, drawn as paths in a 24-unit box.
enum class LineIcon { chats, paw, sofa, brush, gear, dots, info, paste, clock, eye, pin, pinFilled, check, close };

class LineIcons {
public:
    LineIcons() = delete;
    static QPainterPath path(LineIcon icon);
    static void paint(QPainter &painter, LineIcon icon, const QRectF &box, const QColor &colour);
    static QIcon icon(LineIcon icon, const QColor &colour, int size);
};

} // namespace zq
