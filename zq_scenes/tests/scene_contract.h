#pragma once

// The contract every cinema scene keeps, as a reusable check for scene tests.
//
// How a scene is run through it:
//   1. The scene registers itself in its own file, zq_scenes/scenes/<id>.cpp, with
//      ZQ_CINEMA_SCENE(id, function) (see cinema.h).
//   2. It gets one row in scene_table_test.cpp, which runs it through sceneContractFailures() as
//      Scenes/SceneTable.KeepsTheContract/<id>, with the defaults and with the row's own timing
//      (when the message is hidden and when whole, a still frame that holds from the start).
//   renderScene() draws any frame into an image for a scene's own pixel checks.

#include "zq_scenes/cinema.h"
#include "zq_scenes/sheet.h"
#include "zq_scenes/tests/literal_drawing.h"

#include "zq_paint/canvas.h"
#include "zq_testing/picture_difference.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zq::testing {

// One avatar picture for every render of a test program, so that frames compare byte for byte
// (a drawn character is not guaranteed to come out bit-identical from one drawing to the next).
inline const QImage &contractAvatar()
{
    static const QImage avatar = sampleAvatar(256);
    return avatar;
}

// The shipped character pictures, loaded once: only the parade reads them.
inline const QList<QImage> &contractCharacters()
{
    static const QList<QImage> characters = sheetCharacters();
    return characters;
}

// What a frame is drawn from, beside the scene id, size and time.
struct SceneInputs {
    QString title = QStringLiteral("Sky lanterns");
    QString detail = QStringLiteral("A little message to you");
    QImage avatar = contractAvatar();
    QList<QImage> characters = contractCharacters();
    bool partner = false;
    bool reduceMotion = false;
};

struct ContractOptions {
    // Sizes a scene is drawn at: the stage shape, a wide and a tall window.
    QList<QSize> sizes = {QSize(720, 450), QSize(1000, 400), QSize(420, 640)};
    // Show times; empty: 0, a few inside the show, its length and beyond.
    QList<double> times;
    // The message is absent at this time and fully drawn at messageShownAt (default: the length).
    double messageHiddenAt = 0;
    std::optional<double> messageShownAt;
    // Under reduced motion even the zoom holds from t = 0 (scenes whose zoom follows the scene
    // clock); otherwise only frames past every window are compared.
    bool stillFromStart = false;
};

// One frame of the scene `id` through paintCinema, drawn on the canvas.
inline void paintScene(Canvas &canvas, const QString &id, QSize size, double t, const SceneInputs &inputs)
{
    paintCinema(id, Shot{.canvas = canvas,
                         .size = QSizeF(size),
                         .time = t,
                         .title = inputs.title,
                         .detail = inputs.detail,
                         .avatar = inputs.avatar,
                         .characters = inputs.characters,
                         .partner = inputs.partner,
                         .reduceMotion = inputs.reduceMotion,
                         .fontFamily = QString()});
}

// Draws one frame through paintCinema onto a transparent image. `offset` moves the shot inside a
// larger image filled with `surround`. Qt warnings raised while drawing are appended to `warnings`,
// and a layer or painter state left open counts as one too.
inline QImage renderScene(const QString &id, QSize size, double t, const SceneInputs &inputs = {},
                          QStringList *warnings = nullptr, QPoint offset = {}, QSize imageSize = {},
                          QColor surround = Qt::transparent)
{
    static QStringList *sink = nullptr;
    sink = warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg && type != QtInfoMsg && sink)
            sink->append(text);
    });
    QImage image(imageSize.isValid() ? imageSize : size, QImage::Format_ARGB32_Premultiplied);
    image.fill(surround);
    {
        QPainter painter(&image);
        painter.translate(offset);
        const QTransform before = painter.transform();
        Canvas canvas(painter);
        paintScene(canvas, id, size, t, inputs);
        if (warnings) {
            if (canvas.layerDepth() != 0)
                warnings->append(QStringLiteral("a layer was left open"));
            if (painter.transform() != before || painter.hasClipping() || painter.opacity() != 1.0
                || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
                warnings->append(QStringLiteral("the painter's state was not restored"));
        }
    }
    qInstallMessageHandler(previous);
    sink = nullptr;
    return image;
}

// One frame drawn onto a picture of `pixelRatio` device pixels a unit, `imageSize` device pixels
// filled with `surround`, the shot at `offset` in the painter's units (between pixels, if need be).
// The picture comes back with a pixel ratio of 1.
inline QImage renderPlaced(const QString &id, QSize size, double t, const SceneInputs &inputs, double pixelRatio, QPointF offset,
                           QSize imageSize, QColor surround)
{
    QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(surround);
    {
        QPainter painter(&image);
        painter.translate(offset);
        Canvas canvas(painter);
        paintScene(canvas, id, size, t, inputs);
    }
    image.setDevicePixelRatio(1);
    return image;
}

// Where a frame is placed: the window's size, device pixels a unit and the shot's offset.
struct Placement {
    QSize size;
    double pixelRatio = 1;
    QPointF offset{};
};

// The window's sizes, a doubled picture and a shot placed between pixels: where a shortcut that
// writes device pixels itself shows a fault first.
inline const std::vector<Placement> &usualPlacements()
{
    static const std::vector<Placement> placements = {
        {QSize(1440, 900), 1, {}},
        {QSize(2880, 1800), 1, {}},
        {QSize(720, 450), 2, QPointF(0.37, 0.61)},
        {QSize(1000, 400), 1, QPointF(3.5, 0.25)},
    };
    return placements;
}

// One frame placed so, on a clear picture with a margin of 8 device pixels: the literal drawing and
// the drawing with every shortcut.
inline std::pair<QImage, QImage> placedLiteralAndKept(const QString &id, const Placement &p, double t, const SceneInputs &inputs = {})
{
    const QSize image = (QSizeF(p.size) * p.pixelRatio).toSize() + QSize(8, 8);
    return literalAndKept([&] { return renderPlaced(id, p.size, t, inputs, p.pixelRatio, p.offset, image, Qt::transparent); });
}

// How many of the device pixels a shot placed so covers wholly are not opaque in its picture.
inline int clearPixelsInShot(const QImage &image, const Placement &p)
{
    const QRectF placed(p.offset * p.pixelRatio, QSizeF(p.size) * p.pixelRatio);
    const QRect shot(QPoint(int(std::ceil(placed.left())), int(std::ceil(placed.top()))),
                     QPoint(int(std::floor(placed.right())) - 1, int(std::floor(placed.bottom())) - 1));
    int clear = 0;
    for (int y = shot.top(); y <= shot.bottom(); ++y)
        for (int x = shot.left(); x <= shot.right(); ++x)
            clear += qAlpha(image.pixel(x, y)) != 255;
    return clear;
}

namespace detail {

inline bool allOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

inline QString at(QSize size, double t)
{
    return QStringLiteral("%1x%2 at t = %3").arg(size.width()).arg(size.height()).arg(t);
}

inline QStringList contractFailures(const QString &id, const ContractOptions &options);

} // namespace detail

// Everything the scene of `id` does against the contract, one line each; empty when it keeps it.
inline std::vector<std::string> sceneContractFailures(const QString &id, const ContractOptions &options = {})
{
    std::vector<std::string> lines;
    for (const QString &failure : detail::contractFailures(id, options))
        lines.push_back(id.toStdString() + ": " + failure.toStdString());
    return lines;
}

inline QStringList detail::contractFailures(const QString &id, const ContractOptions &options)
{
    QStringList failures;
    if (!isCinema(id))
        return {QStringLiteral("not a registered scene")};
    const double length = cinemaLength(id).value_or(6.0);
    QList<double> times = options.times;
    if (times.isEmpty())
        times = {0, 0.7, length * 0.35, length * 0.6, length * 0.8, length, length + 1.5};
    const SceneInputs inputs;

    for (const QSize size : options.sizes) {
        // The same frame twice gives the same bytes, whatever was drawn before it.
        QList<QImage> forward;
        for (double t : times) {
            QStringList warnings;
            forward.append(renderScene(id, size, t, inputs, &warnings));
            if (!warnings.isEmpty())
                failures << detail::at(size, t) + QStringLiteral(": ") + warnings.join(QStringLiteral("; "));
            if (!detail::allOpaque(forward.last()))
                failures << detail::at(size, t) + QStringLiteral(": not every pixel is opaque");
        }
        for (qsizetype i = times.size() - 1; i >= 0; --i)
            if (renderScene(id, size, times[i], inputs) != forward[i])
                failures << detail::at(size, times[i]) + QStringLiteral(": drawn twice, the pictures differ");

        // Nothing lands outside the shot when it lies inside a larger picture.
        const QPoint offset(37, 23);
        const QSize outer = size + QSize(80, 60);
        const QColor surround(0xFF, 0x00, 0xFF);
        for (double t : {times.first(), times[times.size() / 2], length}) {
            const QImage image = renderScene(id, size, t, inputs, nullptr, offset, outer, surround);
            const QRect shot(offset, size);
            bool outside = false;
            for (int y = 0; y < image.height() && !outside; ++y)
                for (int x = 0; x < image.width() && !outside; ++x)
                    outside = !shot.contains(x, y) && image.pixel(x, y) != surround.rgba();
            if (outside)
                failures << detail::at(size, t) + QStringLiteral(": drew outside the shot");
        }

        // The message: absent before its reveal, then there and inside the stage box.
        SceneInputs blank = inputs;
        blank.title.clear();
        blank.detail.clear();
        if (renderScene(id, size, options.messageHiddenAt, inputs) != renderScene(id, size, options.messageHiddenAt, blank))
            failures << detail::at(size, options.messageHiddenAt) + QStringLiteral(": the message shows before its reveal");
        const double shownAt = options.messageShownAt.value_or(length);
        const QRect drawn = pictureDifference(renderScene(id, size, shownAt, inputs), renderScene(id, size, shownAt, blank)).box;
        const StageFit fit = fitStage(QSizeF(size));
        const QRect stage = QRectF(fit.offsetX, fit.offsetY, 1440 * fit.scale, 900 * fit.scale).toAlignedRect();
        if (drawn.isEmpty())
            failures << detail::at(size, shownAt) + QStringLiteral(": the message is missing");
        else if (!stage.contains(drawn))
            failures << detail::at(size, shownAt) + QStringLiteral(": the message reaches outside the stage");

        // Partner and no avatar still draw a whole, balanced frame.
        SceneInputs other = inputs;
        other.partner = true;
        other.avatar = QImage();
        QStringList warnings;
        const QImage plain = renderScene(id, size, length * 0.7, other, &warnings);
        if (!warnings.isEmpty() || !detail::allOpaque(plain))
            failures << detail::at(size, length * 0.7) + QStringLiteral(": a partner frame without avatar is not whole");
    }

    // Under reduced motion the still frame holds, with the message already there.
    SceneInputs still = inputs;
    still.reduceMotion = true;
    const QSize size = options.sizes.first();
    QList<double> stillTimes = {length, length + 0.5, length + 2};
    if (options.stillFromStart)
        stillTimes = {0, 0.9, length / 2, length, length + 2};
    const QImage first = renderScene(id, size, stillTimes.first(), still);
    for (double t : stillTimes)
        if (renderScene(id, size, t, still) != first)
            failures << detail::at(size, t) + QStringLiteral(": under reduced motion the still frame moves");
    SceneInputs stillBlank = still;
    stillBlank.title.clear();
    stillBlank.detail.clear();
    if (renderScene(id, size, 0, still) == renderScene(id, size, 0, stillBlank))
        failures << QStringLiteral("under reduced motion the message is not shown from the start");
    return failures;
}

} // namespace zq::testing
