#pragma once

#include "zq_motion/character/look.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

namespace zq::sheets {

// One picture of a contact sheet: a look at a gesture and time, with a caption.
struct Cell {
    CharacterLook look;
    QString gesture = QStringLiteral("idle");
    double time = 0;
    QString caption;
};

// Cells in rows of `columns`, each cellWidth wide (and 460/400 as high) above its caption.
QImage sheet(const QString &title, const std::vector<Cell> &cells, int columns, int cellWidth = 220);

// The six people (columns) in the three styles (rows).
QImage presets();
// Every value of one trait on a plain person, in the three styles.
QImage traitFamily(const QString &key);
// The six people in a row of gestures at `time` seconds.
QImage gestures(const QStringList &gestureIds, double time, int style);

// Writes every sheet as PNG into `folder`; returns the files written.
QStringList writeAll(const QString &folder);

} // namespace zq::sheets
