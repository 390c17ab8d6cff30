#pragma once

#include "zq_core/catalogue.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace zq {

// How a contact sheet shows a spark.
struct SheetOptions {
    QSize frame{480, 300};  // one cell, drawn at this size (the scenes are resolution-free)
    int columns = 4;
    QString note{};         // the moment's text; "" shows the spark's detail
    bool partner = false;
    bool reduceMotion = false;
    QImage avatar{};        // null: the sample avatar
};

// A spark played as the player paints it at a row of show times, one captioned cell per time.
QImage contactSheet(const Spark &spark, const QList<double> &times, const SheetOptions &options = {});

// The sheet of the spark `id` (sheetSpark) written to `path`, in the format its suffix names; false
// when it could not be written.
bool writeContactSheet(const QString &path, const QString &id, const QList<double> &times, const SheetOptions &options = {});

// The caption under a cell: the time in the show and the show's length; under reduced motion the
// scene's still frame, held for the whole (shorter) show.
QString sheetCaption(double t, double seconds, bool reduceMotion);

// The spark of that id from the shipped catalogue; any other id gets a spark without a scene.
Spark sheetSpark(const QString &id);

// The shipped character pictures the player offers the parade, in its order; missing files are
// left out.
QList<QImage> sheetCharacters();

// A drawn person in a transparent square, standing on the square's lower part, as an avatar would.
QImage sampleAvatar(int side = 512);

} // namespace zq
