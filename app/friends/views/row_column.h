#pragma once

#include <QMargins>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace zq {

// The sidebar blocks' scrolling column of rows: at most `maxHeight` tall, transparent, no
// horizontal scroll bar. Gives the scroll area; `rows` and `list` receive the column and its layout.
QScrollArea *rowColumn(QWidget *parent, int maxHeight, const QMargins &margins, QWidget *&rows, QVBoxLayout *&list);

// Takes every row out of the column. They go later: a row's own button may be the one whose press
// brought the rebuild.
void dropRows(QVBoxLayout *list);

} // namespace zq
