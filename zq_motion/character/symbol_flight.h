#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace zq {

class CharacterLook;

// Where a gesture's emoji float about a drawn character in a view of `size` at `t` seconds: each
// one's box (its top-left is where its text starts) and opacity. `width(size)` gives an emoji's
// laid-out width at a text size.
struct SymbolSpot {
    QRectF box;
    double textSize = 0;
    double opacity = 0;
};
std::vector<SymbolSpot> symbolSpots(const QString &symbol, const CharacterLook &look, const QSizeF &size, double t,
                                    bool reduced, QSizeF (*measure)(const QString &symbol, double textSize));

} // namespace zq
