#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QShortcut;

namespace zq {

class CompanionController;

// Carries the app's pages in every form of the window. In the ordinary window they fill it on the
// app's paper; in floating mode they sit in a movable, resizable panel with a title bar and three
// lights, or stay alive but hidden while the panel is put away. The pages are always the same
// child, so they keep their state, scroll positions and open screens.
class AppHostView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLightSize = 13;
    static constexpr int kHandleSize = 22;

    // Takes `child` over.
    AppHostView(CompanionController *controller, QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }
    // Whether the pages show inside the panel frame.
    bool framed() const;
    // The panel's rectangle in this view's coordinates.
    QRect panelArea() const;
    // Moves, resizes, or fills the work area and back, as the title bar, handle and green light do.
    void movePanel(QPointF delta);
    void resizePanel(QPointF delta);
    void toggleMaximise();
    void setDragging(bool dragging);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _layout();
    QRectF placingArea() const;
    // Where the panel goes the first time: clear of the companions along the dock edge.
    QRectF firstPlace() const;
    QPointF _origin() const;

    CompanionController *_controller;
    QWidget *_child;
    QAbstractButton *_lights[3] = {};
    QList<QShortcut *> _keys;
    QWidget *_handle = nullptr;
    bool _moving = false;
    QPointF _dragFrom;
    bool _placing = false;
};

} // namespace zq
