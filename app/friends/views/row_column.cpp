#include "app/friends/views/row_column.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace zq {

QScrollArea *rowColumn(QWidget *parent, int maxHeight, const QMargins &margins, QWidget *&rows, QVBoxLayout *&list)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setMaximumHeight(maxHeight);
    rows = new QWidget;
    rows->setAutoFillBackground(false);
    list = new QVBoxLayout(rows);
    list->setContentsMargins(margins);
    list->setSpacing(2);
    scroll->setWidget(rows);
    return scroll;
}

void dropRows(QVBoxLayout *list)
{
    while (QLayoutItem *item = list->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace zq
