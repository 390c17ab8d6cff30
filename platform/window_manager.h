#pragma once

#include "platform/platform_services.h"

#include <QList>
#include <QRect>
#include <QSize>

#include <memory>

class QWindow;

namespace zq {

// The desktop window manager as App shapes its one window with it: bounds, showing with or without
// focus, the ordinary and the overlay form, and where pointer input passes through.
class WindowManager : public PlatformService {
public:
    static constexpr char kServiceName[] = "window manager";
    QString name() const override { return QString::fromLatin1(kServiceName); }

    // The window to manage; the host attaches its window once it exists.
    virtual void attach(QWindow *window) = 0;
    virtual QWindow *window() const = 0;

    virtual void setTitle(const QString &title) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    // Logical screen pixels, without the frame.
    virtual QRect bounds() const = 0;
    virtual void setBounds(const QRect &bounds) = 0;
    virtual bool minimised() const = 0;
    virtual void restore() = 0;
    virtual void show(bool activate) = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;
    // The overlay: frameless, above others, on every workspace, out of the taskbar and pager, fixed
    // in size. Otherwise the ordinary decorated, resizable window in the taskbar.
    virtual void setOverlay(bool overlay) = 0;
    virtual bool overlay() const = 0;
    // The ordinary window, framed and in the taskbar, kept above others and on every workspace (a
    // small window floating over the desktop); ignored while the window is the overlay.
    virtual void setPinned(bool) {}
    // Ignoring: pointer input passes through to what lies below, except over `keep` (window
    // coordinates, logical pixels). Not ignoring: the whole window takes it.
    virtual void setIgnoreMouseEvents(bool ignore, const QList<QRect> &keep) = 0;
};

} // namespace zq
