/*
 * Fills the pane with a cat picture and one soft-coloured line, held in the middle by equal
 * stretches above and below. Everything is set up in the constructor and nothing is updated later.
 */
#include "app/home/views/empty_hint.h"

#include "app/avatars/avatar_source.h"
#include "app/ui/theme.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace zq {

EmptyHint::EmptyHint(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Pick a friend"));
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    auto *cat = new QLabel(this);
    const QImage picture(AvatarSource::assetOf(QStringLiteral("cat")));
    if (!picture.isNull()) {
        QPixmap pixmap = QPixmap::fromImage(picture.scaled(260, 260, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // Scaled to 260 pixels and drawn at ratio 2, the picture takes 130 logical units, which
        // fills the label's box and stays sharp on dense screens. Without a picture the box
        // remains, empty.
        pixmap.setDevicePixelRatio(2);
        cat->setPixmap(pixmap);
    }
    cat->setFixedSize(130, 130);
    cat->setAlignment(Qt::AlignCenter);
    column->addWidget(cat, 0, Qt::AlignHCenter);
    auto *line = new QLabel(QStringLiteral("Pick a friend to send a little something."), this);
    QPalette soft = line->palette();
    soft.setColor(QPalette::WindowText, theme().softInk());
    line->setPalette(soft);
    column->addWidget(line, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

} // namespace zq
