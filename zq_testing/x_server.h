#pragma once

// A private X server for a test: Xvfb picks a free display number itself (-displayfd), so tests
// that run side by side never start two servers on one number or talk to each other's.

#include <QByteArray>
#include <QProcess>
#include <QSize>

namespace zq::testing {

// The first line a process prints, waiting up to ten seconds.
QByteArray firstLine(QProcess &process);

// Starts Xvfb with one screen of the given size and returns its display (":N"), or an empty array.
QByteArray startXvfb(QProcess &server, QSize screen);

} // namespace zq::testing
