#include "app/companion/views/companion_driver.h"

namespace zq {

CompanionDriver::CompanionDriver(Inputs inputs, QWidget *child, QWidget *parent)
    : QWidget(parent), _inputs(std::move(inputs)), _child(child)
{
    setAccessibleName(QStringLiteral("Companion driver"));
    _child->setParent(this);
    _child->setGeometry(rect());
}

void CompanionDriver::resizeEvent(QResizeEvent *)
{
    _child->setGeometry(rect());
}

} // namespace zq
