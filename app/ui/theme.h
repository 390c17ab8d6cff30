#pragma once

#include <QColor>

namespace zq::theme {

// The one palette of the root view; widgets reach colours through these roles.
inline QColor background() { return QColor(0xFF, 0xF7, 0xF0); }
inline QColor surface() { return QColor(0xFF, 0xFF, 0xFF); }
inline QColor ink() { return QColor(0x2E, 0x23, 0x3A); }
inline QColor inkSoft() { return QColor(0x7A, 0x6E, 0x86); }
inline QColor accent() { return QColor(0xFF, 0x6F, 0x91); }

} // namespace zq::theme
