/*
 * Going to the settings signals even when they are already open; other sections signal only on a
 * change.
 */
#include "app/state/nav.h"

namespace zq {

Nav::Nav(QObject *parent)
    : QObject(parent)
{
}

void Nav::go(Section section)
{
    if (section == Section::settings)
        ++_openCount;
    else if (section == _section)
        return;
    _section = section;
    emit changed();
}

} // namespace zq
