#include "app/friends/views/row_column.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zq {

namespace {

// As tall as its rows up to the most it may take, and never squeezed below a few rows: a long
// list scrolls inside it instead of shrinking to one row.
class FittedScroll : public QScrollArea {
public:
    FittedScroll(int maxHeight, QWidget *parent) : QScrollArea(parent), _max(maxHeight) {}

    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), std::min(_content(), _max)}; }
    QSize minimumSizeHint() const override
    {
        return {QScrollArea::minimumSizeHint().width(), std::min({_content(), _max, kFewRows})};
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    static constexpr int kFewRows = 130;
    int _content() const { return widget() ? widget()->sizeHint().height() : 0; }

    int _max;
};

} // namespace

QScrollArea *rowColumn(QWidget *parent, int maxHeight, const QMargins &margins, QWidget *&rows, QVBoxLayout *&list)
{
    auto *scroll = new FittedScroll(maxHeight, parent);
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
    rows->setAutoFillBackground(false); // setWidget turned it on
    rows->installEventFilter(scroll);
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
