/*
 * Saves pictures of a widget as PNG files. shoot() settles the widget, renders it twice and writes
 * each image where pathOf() says, which also creates the folder. Fonts and caret are set on the
 * whole application by the constructor, so a QApplication must exist before the first harness is
 * made.
 */
#include "zq_testing/screen_harness.h"

#include "zq_testing/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QWidget>

namespace zq::testing {

ScreenHarness::ScreenHarness(QString area, QString screen) : _area(std::move(area)), _screen(std::move(screen))
{
    useFixedFonts();
}

void ScreenHarness::useFixedFonts()
{
    // The initialiser of a static local runs once per process, so further harnesses don't register
    // the fonts again.
    static const bool done = [] {
        const QString folder = QStringLiteral("/usr/share/fonts/truetype/dejavu");
        for (const QString &file : {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans-Bold.ttf"),
                                    QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("DejaVuSansMono-Bold.ttf")}) {
            const QString path = QDir(folder).filePath(file);
            if (QFile::exists(path))
                QFontDatabase::addApplicationFont(path);
        }
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        QApplication::setFont(font);
        // A blinking caret runs on real time: it would show in one run's picture and not the next.
        QApplication::setCursorFlashTime(0);
        return true;
    }();
    Q_UNUSED(done);
}

void ScreenHarness::settle(QWidget *widget)
{
    if (!widget->isVisible())
        widget->show();
    // Handling one event can post another, for instance a layout request after a show, so one pass
    // may not be enough. The fixed count also ends the loop for a widget that keeps posting
    // events.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QImage ScreenHarness::render(QWidget *widget, qreal ratio)
{
    // A 200x100 widget at ratio 2 needs 400x200 pixels; with the ratio set on the image, painting
    // still uses the widget's own coordinates.
    QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised pixels, which would show wherever the widget paints
    // nothing.
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

QString ScreenHarness::pathOf(const QString &state) const
{
    return QDir(outputDir(QStringLiteral("screens/") + _area)).filePath(_screen + QLatin1Char('_') + state + QStringLiteral(".png"));
}

QImage ScreenHarness::shoot(QWidget *widget, const QString &state)
{
    settle(widget);
    const QImage single = render(widget, 1);
    single.save(pathOf(state));
    const QImage twice = render(widget, 2);
    QString doubled = pathOf(state);
    doubled.replace(QStringLiteral(".png"), QStringLiteral("@2x.png"));
    twice.save(doubled);
    return single;
}

} // namespace zq::testing
