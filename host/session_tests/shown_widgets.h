#pragma once

// Finding what a person sees of this process's app on its X screen, and working it as a person
// does: clicks go through the X server, pictures come from it.

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace zq::testing {

// The shown widgets that match, in creation order; the first of them, or none.
QList<QWidget *> shownWidgets(const std::function<bool(QWidget *)> &matches);
QWidget *shownWidget(const std::function<bool(QWidget *)> &matches);
QWidget *shownOfClass(const char *name);
// A shown control by what a person reads on it or in its tooltip.
QWidget *shownControl(const QString &text);

// The whole X screen.
QImage screenImage();
// A person's click at a point of the X screen: the pointer moves there, rests, and clicks.
void clickThere(QPoint at);
// A person's click in the middle of a shown widget (at the box of a check box), through the X
// server; false when the widget is not shown.
bool clickWidget(QWidget *widget);

// A shown text field's line by its label.
QWidget *shownField(const QString &label);
// The share of `area` (screen points) whose pixels on the screen match what `widget` paints of
// itself there, within a small difference per channel; pixels the widget leaves see-through count
// only when `opaqueOnly` is false.
double shownAsPainted(QWidget *widget, const QRect &area, bool opaqueOnly = true);
// Keys typed on the keyboard, to whatever has the keyboard; true once xdotool has sent them all.
bool type(const QString &text);
// One key or chord by its X name ("Return", "ctrl+a").
bool key(const QString &name);

} // namespace zq::testing
