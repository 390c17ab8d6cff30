#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

class QAbstractSlider;
class QWidget;

namespace zq {

// What a screen reader is told about controls that Qt describes poorly on Linux: a drawn button
// that acts as a tab, a combo box (which Qt names by its current value there), a slider whose steps
// mean something else (a size in per cent, not step 8 of 18).
namespace AccessibleRoles {

// Installs the descriptions below for the whole application (once; later calls do nothing).
void install();

// `widget` (a button) is told as a tab of a row of tabs: selected while checked.
void markAsTab(QWidget *widget);

// `slider` is told with `shown(step)` as its value (for example "100 %") and `number(step)` as the
// number a screen reader reads.
void describeSteps(QAbstractSlider *slider, std::function<QString(int)> shown, std::function<double(int)> number);

} // namespace AccessibleRoles

} // namespace zq
