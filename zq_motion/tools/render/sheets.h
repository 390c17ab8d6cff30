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
    bool reduced = false;
    bool sleeping = false;
    bool peeking = false;
};

// Cells in rows of `columns`, each cellWidth wide (and 460/400 as high) above its caption.
QImage sheet(const QString &title, const std::vector<Cell> &cells, int columns, int cellWidth = 220);

// The six people (columns) in the three styles (rows).
QImage presets();
// Every value of one trait on a plain person, in the three styles.
QImage traitFamily(const QString &key);
// The six people in a row of gestures at `time` seconds.
QImage gestures(const QStringList &gestureIds, double time, PaintStyle style);

// The 26 table animals, the six creatures and the plain figure of an unknown identifier in one style.
QImage animals(PaintStyle style);
// One character in all 34 gestures at `time` seconds.
QImage allGestures(const CharacterLook &look, double time);
// People, an animal and creatures in all 34 gestures under reduced motion.
QImage reducedPoses(const CharacterLook &look);
// Moods, sleep, peeking, the birthday outfit and the partner variants on a person, an animal and a creature.
QImage frames();

// Writes every sheet as PNG into `folder`; returns the files written.
QStringList writeAll(const QString &folder);

} // namespace zq::sheets
