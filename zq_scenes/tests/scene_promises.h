#pragma once

// What a spark promises its viewer, checked through a show with the frame probe: the whole message
// laid out and never drawn over, the sender inside the window with its face uncovered while on
// stage, and a beat of the scene that can be seen in the finished frame.

#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace zq::testing {

// The longest note a friend can send, of long words and emoji.
inline QString longestNote()
{
    return QStringLiteral("Congratulations \U0001F389 on finishing your unbelievably extraordinary apprenticeship \U0001F973 "
                          "\u2014 incomprehensibly proud \U0001F496\u2728 forevermore!");
}

struct PromiseOptions {
    QList<QSize> sizes = {QSize(1440, 900), QSize(600, 400), QSize(2560, 1080)};
    double step = 0.3;            // seconds between the frames looked at
    double onStageFrom = -1;      // the sender is on stage from here to the end; < 0: a third in
    double onStageTo = 1e9;
    QString beat;                 // a beat the scene marks, and a time at which it shows
    double beatAt = 0;
};

namespace promises {

// Whether a pixel still shows the key colour it was drawn in: a veil of a third or less (a glow, a
// blurred heart drifting past) lets it show; anything more solid covers it.
inline bool keyed(QRgb pixel, QColor key)
{
    return std::abs(qRed(pixel) - key.red()) <= 90 && std::abs(qGreen(pixel) - key.green()) <= 90
           && std::abs(qBlue(pixel) - key.blue()) <= 90;
}

// The device pixels whose centres lie inside a box drawn under a transform, `inset` pixels in from
// its edge, and how many of them are no longer the key colour.
struct Coverage {
    int inside = 0;
    int covered = 0;
};
inline Coverage coverage(const QImage &image, const FrameProbe::Box &box, QColor key, double inset = 1.5)
{
    Coverage c;
    bool invertible = false;
    const QTransform back = box.toDevice.inverted(&invertible);
    const double scale = std::sqrt(std::abs(box.toDevice.determinant()));
    if (!invertible || !(scale > 0))
        return c;
    const QRectF local = box.box.adjusted(inset / scale, inset / scale, -inset / scale, -inset / scale);
    if (local.isEmpty())
        return c;
    const QRect area = box.toDevice.mapRect(local).toAlignedRect() & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (local.contains(back.map(QPointF(x + 0.5, y + 0.5)))) {
                ++c.inside;
                c.covered += !keyed(image.pixel(x, y), key);
            }
    return c;
}

inline FrameProbe::Record probe(const QString &id, QSize size, double t, const SceneInputs &inputs, QImage *picture,
                                const QString &beat = {}, bool mute = false)
{
    FrameProbe::start(beat, mute);
    const QImage drawn = renderScene(id, size, t, inputs);
    FrameProbe::Record record = FrameProbe::finish();
    if (picture)
        *picture = drawn;
    return record;
}

inline bool apart(QRgb p, QRgb q)
{
    return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 8;
}

// Of the pixels in which `before` and `after` are apart, how many, and in how many of those `a`
// and `b` are apart too.
inline std::pair<int, int> apartWhere(const QImage &before, const QImage &after, const QImage &a, const QImage &b)
{
    int changed = 0, still = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (apart(before.pixel(x, y), after.pixel(x, y))) {
                ++changed;
                still += apart(a.pixel(x, y), b.pixel(x, y));
            }
    return {changed, still};
}

} // namespace promises

// Everything the scene of `id` breaks of its promises, one line each; empty when it keeps them.
inline std::vector<std::string> scenePromiseFailures(const QString &id, const PromiseOptions &options)
{
    QStringList failures;
    const double length = cinemaLength(id).value_or(6.0);
    SceneInputs inputs;
    inputs.detail = longestNote();
    const qint64 sender = inputs.avatar.cacheKey();
    const double from = options.onStageFrom < 0 ? length / 3 : options.onStageFrom;

    for (const QSize size : options.sizes) {
        const QRectF window(QPointF(0, 0), QSizeF(size));
        bool cut = false, textCovered = false, outside = false, faceCovered = false;
        for (double t = 0; t <= length + 1e-9; t += options.step) {
            QImage picture;
            const FrameProbe::Record record = promises::probe(id, size, t, inputs, &picture);
            const qsizetype failed = failures.size();
            for (const FrameProbe::Text &text : record.texts) {
                if (text.cut && !cut) {
                    cut = true;
                    failures << detail::at(size, t) + QStringLiteral(": the message is cut");
                }
                if (!text.whole)
                    continue;
                for (const FrameProbe::Box &run : text.runs) {
                    const promises::Coverage c = promises::coverage(picture, run, FrameProbe::textKey());
                    if (c.covered > 0.005 * c.inside && !textCovered) {
                        textCovered = true;
                        failures << detail::at(size, t)
                                        + QStringLiteral(": %1 of %2 pixels of the message's text are drawn over").arg(c.covered).arg(c.inside);
                    }
                }
            }
            const bool onStage = t >= from - 1e-9 && t <= options.onStageTo;
            for (const FrameProbe::Figure &figure : record.figures) {
                if (!onStage || figure.picture != sender)
                    continue;
                const QRectF drawn = figure.content.toDevice.mapRect(figure.content.box);
                if (!window.adjusted(-1, -1, 1, 1).contains(drawn) && !outside) {
                    outside = true;
                    failures << detail::at(size, t) + QStringLiteral(": the sender reaches out of the window (%1, %2, %3, %4)")
                                                          .arg(drawn.left())
                                                          .arg(drawn.top())
                                                          .arg(drawn.right())
                                                          .arg(drawn.bottom());
                }
                const promises::Coverage c = promises::coverage(picture, figure.face, FrameProbe::faceKey());
                // A flake or a petal passing in front is no cover; a prop, a bar or a badge is.
                if (c.covered > 0.08 * c.inside && !faceCovered) {
                    faceCovered = true;
                    failures << detail::at(size, t)
                                    + QStringLiteral(": %1 of %2 pixels of the sender's face are drawn over").arg(c.covered).arg(c.inside);
                }
            }
            // The probe's picture of a frame that broke a promise, to look at.
            if (failures.size() > failed)
                picture.save(outputDir(QStringLiteral("scenes/promises")) + QStringLiteral("/%1-%2x%3-%4.png")
                                                                                .arg(id)
                                                                                .arg(size.width())
                                                                                .arg(size.height())
                                                                                .arg(t, 0, 'f', 1));
        }

        if (options.beat.isEmpty())
            continue;
        QImage shown, muted;
        const FrameProbe::Record watched = promises::probe(id, size, options.beatAt, inputs, &shown, options.beat);
        promises::probe(id, size, options.beatAt, inputs, &muted, options.beat, true);
        if (!watched.beatSeen) {
            failures << detail::at(size, options.beatAt) + QStringLiteral(": the beat \"%1\" is not drawn").arg(options.beat);
            continue;
        }
        // Of the pixels the beat changed as it was drawn, the share that still shows at the end.
        const auto [drawn, seen] = promises::apartWhere(watched.beforeBeat, watched.afterBeat, shown, muted);
        if (drawn == 0 || seen < 0.6 * drawn)
            failures << detail::at(size, options.beatAt)
                            + QStringLiteral(": the beat \"%1\" shows %2 of the %3 pixels it draws").arg(options.beat).arg(seen).arg(drawn);
    }
    std::vector<std::string> lines;
    for (const QString &failure : failures)
        lines.push_back(id.toStdString() + ": " + failure.toStdString());
    return lines;
}

} // namespace zq::testing
