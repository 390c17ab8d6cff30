/*
 * Shows the app's pages, filling the window in normal mode, or framed as a card with lights, a
 * title bar and a resize handle while floating with the panel open. The controller holds the
 * panel's rectangle, in overlay coordinates. Dragging the title bar or the handle and pressing the
 * green light only hand it a new rectangle. Its signals bring control back to _layout, which
 * places the child, the buttons and the mask from that state.
 */
#include "app/companion/views/app_host_view.h"

#include "app/companion/companion_controller.h"
#include "app/companion/companion_layout.h"
#include "app/companion/panel_geometry.h"
#include "app/ui/theme.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTimer>

namespace zq {

namespace {

constexpr double kRadius = 12;
constexpr int kBar = int(PanelGeometry::kTitleBarHeight);
constexpr int kShadow = 8; // how far the card's shadow reaches

// The rectangle the panel filled before the green light made it fill the work area.
std::optional<QRectF> &restoreRect()
{
    // A function-local static, so the remembered size is shared by all views in the process and
    // outlives them.
    static std::optional<QRectF> rect;
    return rect;
}

// One of the three round lights of the title bar.
class Light final : public QAbstractButton {
public:
    Light(QColor colour, const QString &label, QWidget *parent) : QAbstractButton(parent), _colour(colour)
    {
        setAccessibleName(label);
        setToolTip(label);
        setFixedSize(AppHostView::kLightSize, AppHostView::kLightSize);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_colour.darker(115), 0.8));
        p.setBrush(underMouse() ? _colour.darker(108) : _colour);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor _colour;
};

// The corner handle that resizes the panel.
class Handle final : public QWidget {
public:
    explicit Handle(AppHostView *host) : QWidget(host), _host(host)
    {
        setFixedSize(AppHostView::kHandleSize, AppHostView::kHandleSize);
        setCursor(Qt::SizeFDiagCursor);
        setAccessibleName(QStringLiteral("Resize"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme().softInk(), 1.2, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const double d = 6 + i * 4;
            p.drawLine(QPointF(width() - 4, height() - 4 - d), QPointF(width() - 4 - d, height() - 4));
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Global coordinates, because the handle moves with the panel's corner during the drag and
        // its local ones would shift under the pointer.
        _from = event->globalPosition();
        _host->setDragging(true);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        _host->resizePanel(event->globalPosition() - _from);
        _from = event->globalPosition();
    }
    void mouseReleaseEvent(QMouseEvent *) override { _host->setDragging(false); }

private:
    AppHostView *_host;
    QPointF _from;
};

} // namespace

AppHostView::AppHostView(CompanionController *controller, QWidget *child, QWidget *parent)
    : QWidget(parent), _controller(controller), _child(child)
{
    setAccessibleName(QStringLiteral("App"));
    // Reparenting hides the child and hands its lifetime to this view; _layout at the end of the
    // constructor shows it again when it should be seen.
    _child->setParent(this);
    _child->setGeometry(rect());
    const QString away = QStringLiteral(
        "Put the app away. Friends keep floating; open it again from the menu-bar or tray icon.");
    _lights[0] = new Light(QColor(0xFF, 0x5F, 0x57), away, this);
    _lights[1] = new Light(QColor(0xFE, 0xBC, 0x2E), QStringLiteral("Minimise (⌘M): ") + away, this);
    _lights[2] = new Light(QColor(0x28, 0xC8, 0x40), QStringLiteral("Fill the screen, or back to the last size"), this);
    _handle = new Handle(this);
    setMouseTracking(true);
    _lights[0]->setObjectName(QStringLiteral("panel-close"));
    _lights[1]->setObjectName(QStringLiteral("panel-minimise"));
    _lights[2]->setObjectName(QStringLiteral("panel-maximise"));
    // On macOS Qt maps CTRL to the Command key and META to the Control key, so both are
    // registered.
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_M),
                                     QKeySequence(Qt::META | Qt::Key_W), QKeySequence(Qt::META | Qt::Key_M)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        _keys << shortcut;
    }
    // Without a controller nothing is connected and framed() stays false, so the view is a plain
    // container.
    if (_controller) {
        for (int i = 0; i < 2; ++i)
            connect(_lights[i], &QAbstractButton::clicked, _controller, &CompanionController::closePanel);
        connect(_lights[2], &QAbstractButton::clicked, this, &AppHostView::toggleMaximise);
        for (QShortcut *shortcut : std::as_const(_keys))
            connect(shortcut, &QShortcut::activated, _controller, &CompanionController::closePanel);
        connect(_controller, &CompanionController::changed, this, &AppHostView::_layout);
        connect(_controller, &CompanionController::panelRectChanged, this, &AppHostView::_layout);
        connect(_controller, &CompanionController::workAreaChanged, this, &AppHostView::_layout);
        connect(_controller, &CompanionController::viewChanged, this, &AppHostView::_layout);
    }
    _layout();
}

// A true result also proves that _controller is set; the code below dereferences it on that
// strength.
bool AppHostView::framed() const
{
    return _controller && _controller->mode() == CompanionMode::floating && _controller->panelOpen();
}

QPointF AppHostView::_origin() const
{
    // The window may cover only part of the overlay; the panel keeps its place on the screen.
    return _controller && _controller->view() ? _controller->view()->topLeft() : QPointF(0, 0);
}

// Converts from overlay to widget coordinates: a panel at x 500 with the view starting at 400 lies
// at 100. Rounding goes outwards to whole pixels. Without a frame or a stored rectangle it answers
// the whole widget, which is why _layout works out the panel differently in that case.
QRect AppHostView::panelArea() const
{
    if (!framed() || !_controller->panelRect())
        return rect();
    return _controller->panelRect()->translated(-_origin()).toAlignedRect();
}

// Needs a controller; both ways in, _layout and toggleMaximise, check for one first. It prefers
// the work area, then the overlay, then the widget itself.
QRectF AppHostView::placingArea() const
{
    return _controller->workArea().value_or(
        _controller->overlaySize() ? QRectF(QPointF(0, 0), *_controller->overlaySize()) : QRectF(rect()));
}

QRectF AppHostView::firstPlace() const
{
    return PanelGeometry::placeClear(placingArea(), _controller->dockEdge(),
                                     CompanionLayout::dockBand(CompanionLayout::kBaseSize));
}

// Runs at construction, on each resize and on four controller signals, so it derives the whole
// arrangement afresh from the current state and can be repeated.
void AppHostView::_layout()
{
    const bool floating = _controller && _controller->mode() == CompanionMode::floating;
    const bool isFramed = framed();
    for (QAbstractButton *light : _lights)
        light->setVisible(isFramed);
    _handle->setVisible(isFramed);
    // Disabled outside the frame, so these keys stay free for the normal window.
    for (QShortcut *shortcut : std::as_const(_keys))
        shortcut->setEnabled(isFramed);
    if (isFramed && !_controller->panelRect()) {
        const QRectF placed = firstPlace();
        // Stored after this pass, so the controller's listeners do not run inside it, and only once
        // the overlay is up: before, the window still has its ordinary size.
        if (!_placing && _controller->current().isOverlay()) {
            // Holds back further timers until this one has run, however often _layout is called
            // meanwhile.
            _placing = true;
            QTimer::singleShot(0, this, [this] {
                _placing = false;
                // The panel may have been closed or placed before the timer fires, so each
                // condition is tested again and the place worked out afresh.
                if (framed() && !_controller->panelRect() && _controller->current().isOverlay())
                    _controller->setPanelRect(firstPlace());
            });
        }
        _child->setGeometry(placed.translated(-_origin()).adjusted(0, kBar, 0, 0).toAlignedRect());
    } else if (isFramed) {
        _child->setGeometry(panelArea().adjusted(0, kBar, 0, 0));
    } else {
        _child->setGeometry(rect());
    }
    _child->setVisible(!floating || isFramed);
    if (isFramed) {
        // The pages end in the card's rounded corners.
        QPainterPath inside;
        // The shape starts 12 pixels above the child, so its upper corners round off out of sight
        // and only the lower two are cut.
        inside.addRoundedRect(QRectF(QPointF(0, -kRadius), QSizeF(_child->size()) + QSizeF(0, kRadius)), kRadius, kRadius);
        _child->setMask(QRegion(inside.toFillPolygon().toPolygon()));
    } else {
        _child->clearMask();
    }
    if (isFramed) {
        // With no stored rectangle panelArea() would be the whole widget, so the panel is rebuilt
        // from the child plus the 34 pixels of the title bar.
        const QRect panel = isFramed && !_controller->panelRect() ? _child->geometry().adjusted(0, -kBar, 0, 0)
                                                                  : panelArea();
        // QRect::right() is left + width - 1, hence the + 1; the handle overlaps the child's
        // corner and must be raised above it.
        _handle->move(panel.right() - kHandleSize + 1, panel.bottom() - kHandleSize + 1);
        _handle->raise();
        int x = panel.left() + 12;
        const int y = panel.top() + (kBar - kLightSize) / 2;
        for (QAbstractButton *light : _lights) {
            light->move(x, y);
            light->raise();
            x += kLightSize + 8;
        }
    }
    // Over the desktop the host is its panel alone, shadow included: a press beside it reaches the
    // companions beneath, and with no panel every press does.
    if (floating && isFramed) {
        const QRect panel = !_controller->panelRect() ? _child->geometry().adjusted(0, -kBar, 0, 0) : panelArea();
        // The shadow is drawn 3 pixels low, so its largest ring reaches 11 below the card and the
        // mask allows for that.
        setMask(QRegion(panel.adjusted(-kShadow, -kShadow, kShadow, kShadow + 3)));
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    } else {
        clearMask();
        // True only while floating without a panel; in normal mode the pages need the mouse.
        setAttribute(Qt::WA_TransparentForMouseEvents, floating);
    }
    update();
}

void AppHostView::movePanel(QPointF delta)
{
    if (!_controller || !_controller->panelRect() || !_controller->overlaySize())
        return;
    _controller->setPanelRect(PanelGeometry::moved(*_controller->panelRect(), delta, *_controller->overlaySize()));
}

void AppHostView::resizePanel(QPointF delta)
{
    if (!_controller || !_controller->panelRect() || !_controller->overlaySize())
        return;
    _controller->setPanelRect(PanelGeometry::resized(*_controller->panelRect(), delta, *_controller->overlaySize()));
}

// Only an exact match with the work area counts as filled. A panel moved after filling it is
// remembered in turn and filled again.
void AppHostView::toggleMaximise()
{
    if (!_controller || !_controller->panelRect() || !_controller->workArea())
        return;
    const QRectF area = *_controller->workArea();
    if (*_controller->panelRect() == area) {
        _controller->setPanelRect(restoreRect().value_or(firstPlace()));
        return;
    }
    restoreRect() = _controller->panelRect();
    _controller->setPanelRect(area);
}

void AppHostView::resizeEvent(QResizeEvent *)
{
    _layout();
}

void AppHostView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Theme &look = theme();
    if (!_controller || _controller->mode() == CompanionMode::normal) {
        p.fillRect(rect(), look.window());
        return;
    }
    if (!framed())
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(panelArea()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A soft shadow under the card.
    for (int i = 1; i <= kShadow; ++i) {
        // Alpha falls from 9 to 2 outwards, and the rings overlap, so the shade builds up towards
        // the card.
        QColor shade(0x1E, 0x16, 0x22, 10 - i);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(panel.adjusted(-i, -i + 3, i, i + 3), kRadius + i, kRadius + i);
    }
    QPainterPath card;
    card.addRoundedRect(panel, kRadius, kRadius);
    p.fillPath(card, look.window());
    p.setPen(QPen(look.palette.line, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(card);
    // The title bar: a heart and the name after the lights, a line below.
    QFont font = p.font();
    font.setPointSizeF(13);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(look.ink());
    // Repeats the spacing _layout gives the lights: 12 before, 8 between and then 10 more. Change
    // both together or the name no longer lines up with them.
    const double textLeft = panel.left() + 12 + 3 * kLightSize + 2 * 8 + 10;
    p.drawText(QRectF(textLeft, panel.top(), std::max(0.0, panel.right() - textLeft - 12), kBar),
               Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("♡  Vimbo Zorli"));
    p.setPen(QPen(look.palette.line, 1));
    p.drawLine(QPointF(panel.left() + 1, panel.top() + kBar - 0.5), QPointF(panel.right() - 1, panel.top() + kBar - 0.5));
}

// Only a left press on the title bar strip starts a move; others are ignored so that they pass on
// to the parent widget.
void AppHostView::mousePressEvent(QMouseEvent *event)
{
    if (!framed() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QRect panel = panelArea();
    const QPoint at = event->position().toPoint();
    if (!QRect(panel.left(), panel.top(), panel.width(), kBar).contains(at)) {
        event->ignore();
        return;
    }
    _moving = true;
    _dragFrom = event->globalPosition();
    setDragging(true);
}

void AppHostView::mouseMoveEvent(QMouseEvent *event)
{
    if (!_moving) {
        const QRect panel = panelArea();
        if (framed() && QRect(panel.left(), panel.top(), panel.width(), kBar).contains(event->position().toPoint()))
            setCursor(Qt::SizeAllCursor);
        else
            unsetCursor();
        return;
    }
    const QPointF delta = event->globalPosition() - _dragFrom;
    // Steps are added to the clamped rectangle, so overshoot is forgotten: with the top at 0,
    // moving 50 up and then 50 down leaves it at 50.
    _dragFrom = event->globalPosition();
    movePanel(delta);
}

void AppHostView::mouseReleaseEvent(QMouseEvent *)
{
    if (_moving)
        setDragging(false);
    _moving = false;
}

void AppHostView::setDragging(bool dragging)
{
    // While dragging, the window takes every click, so a fast drag never falls through.
    if (_controller)
        _controller->setDragging(dragging);
}

} // namespace zq
