#include "app/companion/views/app_host_view.h"

namespace zq {

AppHostView::AppHostView(CompanionController *controller, QWidget *child, QWidget *parent)
    : QWidget(parent), _controller(controller), _child(child)
{
    setAccessibleName(QStringLiteral("App"));
    _child->setParent(this);
    _child->setGeometry(rect());
}

void AppHostView::resizeEvent(QResizeEvent *)
{
    _child->setGeometry(rect());
}

} // namespace zq
