#include "app/companion/views/companion_overlay.h"

namespace zq {

CompanionOverlay::CompanionOverlay(Inputs inputs, QWidget *parent) : QWidget(parent), _inputs(inputs)
{
    setAccessibleName(QStringLiteral("Desktop companions"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace zq
