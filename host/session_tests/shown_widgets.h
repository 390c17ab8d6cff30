#pragma once

// Finding what a person sees of this process's app on its X screen, and working it as a person
// does: clicks go through the X server, pictures come from it.

#include <QImage>
#include <QList>
#include <QPoint>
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

} // namespace zq::testing
