#pragma once

class QWidget;

namespace zq {

// Once a widget inside `window` has finished its first paint, prints "first-paint " and the
// wall-clock time in microseconds on standard output and ends the program.
void reportFirstPaint(QWidget &window);

} // namespace zq
