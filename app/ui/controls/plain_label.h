#pragma once

#include "app/ui/theme.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>

namespace zq {

// A label that shows its text as typed, never as markup: friends' names and words come from peers.
QLabel *plainLabel(const QString &text, TextStyle style, const QColor &colour, QWidget *parent);

// A one-pixel line in the theme's divider colour.
QFrame *divider(QWidget *parent);

} // namespace zq
