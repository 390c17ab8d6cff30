/*
 * Shows one message at a time in a layer stretched over its parent. show() stores the text, raises
 * the layer and starts a timer that ends in hideMessage; _hide holds the pending timer's id, with
 * 0 for none. A filter on the parent keeps the layer's size in step and the layer on top. Callers
 * find a host by walking up from a widget, or through the app-wide pointer.
 */
#include "app/ui/controls/messenger.h"

#include "app/ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace zq {

QPointer<Messenger> Messenger::_appWide;

Messenger::Messenger(Timers &timers, QWidget *parent) : QWidget(parent), _timers(timers)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(tr("Messages"));
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // Hidden explicitly, so that showing the parent does not bring up an empty layer.
    QWidget::hide();
}

Messenger::~Messenger()
{
    // The callback captures this, so it must not fire after the host is gone.
    if (_hide)
        _timers.cancel(_hide);
}

void Messenger::show(const QString &text, double seconds)
{
    // Otherwise the earlier message's timer would cut the new one short.
    if (_hide)
        _timers.cancel(_hide);
    _message = text;
    setAccessibleDescription(text);
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    QWidget::show();
    raise();
    update();
    _hide = _timers.singleShot(seconds > 0 ? seconds : theme().motion.toast, [this] {
        // The timer has fired, so its id must not be cancelled later.
        _hide = 0;
        hideMessage();
    });
}

void Messenger::hideMessage()
{
    _message.clear();
    setAccessibleDescription({});
    QWidget::hide();
}

Messenger *Messenger::of(const QWidget *context)
{
    // On each level the widget itself is tried, then its direct children, since a host is a child
    // of the widget it covers.
    for (const QWidget *at = context; at; at = at->parentWidget()) {
        if (auto *own = qobject_cast<Messenger *>(const_cast<QWidget *>(at)))
            return own;
        if (auto *host = at->findChild<Messenger *>(QString(), Qt::FindDirectChildrenOnly))
            return host;
    }
    return nullptr;
}

Messenger *Messenger::appWide()
{
    return _appWide.data();
}

void Messenger::makeAppWide()
{
    _appWide = this;
}

void Messenger::paintEvent(QPaintEvent *)
{
    if (_message.isEmpty())
        return;
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = t.font(TextStyle::body);
    painter.setFont(font);
    // The 480 px cap includes the side padding, so the text wraps at 480 less two large spaces.
    const int maxWidth = qMin(width() - 2 * t.space.big, 480);
    const QRect textBox = painter.fontMetrics().boundingRect(QRect(0, 0, maxWidth - 2 * t.space.large, 10000),
                                                            Qt::TextWordWrap | Qt::AlignCenter, _message);
    const int boxWidth = textBox.width() + 2 * t.space.large;
    const int boxHeight = textBox.height() + 2 * t.space.medium;
    const QRectF box((width() - boxWidth) / 2.0, height() - t.space.big - boxHeight, boxWidth, boxHeight);
    QPainterPath shape;
    shape.addRoundedRect(box, t.radius.toast, t.radius.toast);
    painter.fillPath(shape, t.toastBackground());
    painter.setPen(t.onToast());
    painter.drawText(box, Qt::TextWordWrap | Qt::AlignCenter, _message);
}

bool Messenger::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded && isVisible())
            raise(); // messages stay above layers added later
    }
    return QWidget::eventFilter(watched, event);
}

void say(const QWidget *context, const QString &text)
{
    if (Messenger *host = Messenger::of(context))
        host->show(text);
}

} // namespace zq
