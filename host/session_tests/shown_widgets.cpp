/*
 * Looks up visible widgets in this process's own QApplication and works them through the X server,
 * not by calling their handlers. The lookups by class, text and label are predicates handed to
 * shownWidgets. Clicks and keys come back as ordinary X events, so the application's event loop
 * has to turn before a widget reacts. shownAsPainted checks the other direction, comparing a
 * widget's own rendering with a grab of the screen.
 */
#include "host/session_tests/shown_widgets.h"

#include "host/session_tests/x11_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QLineEdit>
#include <QProcess>
#include <QWidget>

#include <cstdlib>

namespace zq::testing {

QList<QWidget *> shownWidgets(const std::function<bool(QWidget *)> &matches)
{
    QList<QWidget *> found;
    // isVisible() stays true for a widget covered by another window.
    for (QWidget *widget : QApplication::allWidgets())
        if (widget->isVisible() && matches(widget))
            found.append(widget);
    return found;
}

QWidget *shownWidget(const std::function<bool(QWidget *)> &matches)
{
    const QList<QWidget *> found = shownWidgets(matches);
    return found.isEmpty() ? nullptr : found.first();
}

QWidget *shownOfClass(const char *name)
{
    return shownWidget([name](QWidget *w) { return w->inherits(name); });
}

QWidget *shownControl(const QString &text)
{
    return shownWidget([&text](QWidget *w) {
        if (auto *button = qobject_cast<QAbstractButton *>(w); button && button->text() == text)
            return true;
        // An empty text would match widgets that have no tooltip.
        return w->toolTip() == text;
    });
}

QImage screenImage()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

bool clickWidget(QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return false;
    // A check box takes clicks on its box and label only, which sit at its left.
    const QRect box = widget->rect();
    // In a 200 by 20 check box this clicks (8, 9), where the centre would be (99, 9).
    const QPoint local = widget->inherits("QCheckBox") ? QPoint(box.left() + 8, box.center().y()) : box.center();
    clickThere(widget->mapToGlobal(local));
    return true;
}

void clickThere(QPoint at)
{
    pointTo(at);
    QTest::qWait(150);
    press();
    release();
    sync();
}

QWidget *shownField(const QString &label)
{
    return shownWidget([&label](QWidget *w) {
        return qobject_cast<QLineEdit *>(w) && w->accessibleName() == label;
    });
}

double shownAsPainted(QWidget *widget, const QRect &area, bool opaqueOnly)
{
    const QRect local(widget->mapFromGlobal(area.topLeft()), area.size());
    const QImage own = widget->grab(local).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage shown = screenImage().convertToFormat(QImage::Format_RGB32).copy(area);
    // Pixels are compared one to one, so a grab at device pixel ratio 2, twice as wide and high as
    // the area, gives 0.
    if (own.size() != shown.size() || own.isNull())
        return 0;
    qint64 alike = 0;
    qint64 counted = 0;
    for (int y = 0; y < own.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(own.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        for (int x = 0; x < own.width(); ++x) {
            // A see-through pixel shows what lies behind the widget, which its own rendering
            // cannot predict.
            if (opaqueOnly && qAlpha(a[x]) < 255)
                continue;
            ++counted;
            // The three channels must each be within 24: 100 against 124 is alike, 100 against 125
            // is not.
            alike += std::abs(qRed(a[x]) - qRed(b[x])) <= 24 && std::abs(qGreen(a[x]) - qGreen(b[x])) <= 24 &&
                     std::abs(qBlue(a[x]) - qBlue(b[x])) <= 24;
        }
    }
    // With no pixel counted the share is 0, so a fully see-through area does not pass as a match.
    return counted ? double(alike) / double(counted) : 0;
}

namespace {
// xdotool speaks XTest to the same server; the app's loop keeps running meanwhile.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000))
        return false;
    sync();
    QTest::qWait(100); // the last key's events reach the focused widget
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
} // namespace

bool type(const QString &text)
{
    // At 40 ms a key, the 20 s limit in xdotool() leaves room for fewer than about 500 characters.
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

bool key(const QString &name)
{
    return xdotool({QStringLiteral("key"), name});
}

} // namespace zq::testing
