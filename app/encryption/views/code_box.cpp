/*
 * Displays a code in a wrapping, selectable label on a rounded box that the widget paints itself.
 * The label's text is the only copy of the code: setCode() writes it, while code() and the copy
 * button read it back. A code set later is therefore also the one that gets copied.
 */
#include "app/encryption/views/code_box.h"

#include "app/ui/controls/messenger.h"
#include "app/ui/icons.h"
#include "app/ui/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace zq {

CodeBox::CodeBox(const QString &code, bool copyable, QWidget *parent) : QWidget(parent)
{
    const Theme &t = theme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(t.space.small);
    _code = new QLabel(this);
    _code->setTextFormat(Qt::PlainText);
    _code->setWordWrap(true);
    _code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = t.font(TextStyle::code);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    _code->setFont(mono);
    _code->setAccessibleName(tr("Code"));
    row->addWidget(_code, 1);
    // Without this the pointer stays null, and so does what copyButton() returns; callers may use
    // it only on a copyable box.
    if (copyable) {
        _copy = new QToolButton(this);
        _copy->setIcon(Icons::icon(Icon::copy, t.accent(), t.control.icon));
        _copy->setToolTip(tr("Copy"));
        _copy->setAccessibleName(tr("Copy"));
        _copy->setAutoRaise(true);
        _copy->setFocusPolicy(Qt::StrongFocus);
        row->addWidget(_copy, 0, Qt::AlignVCenter);
        connect(_copy, &QToolButton::clicked, this, [this] {
            QGuiApplication::clipboard()->setText(_code->text());
            say(this, tr("Copied. Paste it somewhere safe."));
        });
    }
    setCode(code);
}

void CodeBox::setCode(const QString &code)
{
    _code->setText(code);
}

QString CodeBox::code() const
{
    return _code->text();
}

void CodeBox::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A 1 px pen is drawn centred on its path, so the path is moved in by half a pixel. In a box
    // 100 px wide it runs from 0.5 to 99.5 and the stroke fills the pixels from 0 to 100, with
    // nothing cut off at the edges.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.radius.codeBox, t.radius.codeBox);
    painter.fillPath(shape, t.card());
    painter.setPen(QPen(t.divider(), 1));
    painter.drawPath(shape);
}

} // namespace zq
