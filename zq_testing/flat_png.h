#pragma once

// zq::testing::flatPng: a real, decodable PNG of one colour at any size and at 8 or 16 bits a
// channel, made row by row so that a picture of many megapixels costs the test a few kilobytes: what
// a friend could send to make an app decode a huge picture from a small file.

#include <QByteArray>
#include <QColor>

namespace zq::testing {

QByteArray flatPng(quint32 width, quint32 height, int depth, QColor colour = QColor(200, 40, 40, 255));

} // namespace zq::testing
