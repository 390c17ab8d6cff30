#pragma once

#include "zq_core/catalogue.h"
#include "zq_paint/canvas.h"
#include "zq_paint/text_block.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>

namespace zq {

class DeviceSettings;

// The card, background and ink colours of a spark. A palette with fewer than three entries, or with
// one that is not six hexadecimal digits, gives the default palette: a paint must never fail.
std::array<QColor, 3> sparkColours(const QStringList &palette);

// What the card and the scenes show: the moment's note without surrounding blanks, else the spark's
// detail; a friend's text is cut to kMaxMessage user-perceived characters before anything lays it out.
QString sparkDetail(const QString &note, const Spark &spark);
constexpr int kMaxMessage = 280;

// Reduced motion for a show: the platform asks applications not to animate, or the device says so.
bool sparkReduceMotion(const DeviceSettings &settings, bool platformDisablesAnimations);

// One frame of a show as the player draws it, without a widget: the scene, and for a spark without a
// scene of its own the title and message card; the dismissal hint; all at the show's opacity. The
// contact sheets and the player share it. Texts are laid out again only when the fit scale changes.
class ShowFrame {
public:
    ShowFrame(const Spark &spark, const QString &note, bool partner, bool reduceMotion);

    QString id;
    QString title;
    QString detail;
    std::array<QColor, 3> colours;
    bool partner = false;
    bool reduceMotion = false;
    QImage avatar;
    QList<QImage> characters;
    QString fontFamily; // empty: the application's default family

    // "Special message: <detail>. Click to dismiss."
    QString label() const;
    // Length of a show: 3.0 s under reduced motion, else the table length, else the fallback clamped
    // to 3..5.
    static double showSeconds(const QString &sparkId, bool reduceMotion, double fallbackSeconds = 4.0);
    // The whole picture's opacity at show time t: in over 0.3 s, out over the last 0.4 s.
    static double opacityAt(double t, double seconds, bool reduceMotion);

    void paint(Canvas &canvas, const QSizeF &size, double t) const;
    void paint(QPainter &painter, const QSizeF &size, double t, double opacity) const;

    static QString hint() { return QStringLiteral("Click anywhere or press Esc to dismiss"); }

private:
    struct Texts {
        double scale = -1;
        QString family;
        TextBlock title;
        TextBlock card;
        TextBlock hint;
    };
    const Texts &_texts(double scale) const;
    TextBlock _ink(const QString &text, double size, int weight, double scale, double width, int maxLines) const;
    mutable Texts _cache;
    // The picture a fading frame is drawn on before it is laid over at the show's opacity: kept from
    // one frame to the next so that a fade costs no allocation, and cleared for every frame.
    mutable QImage _fade;
};

} // namespace zq
