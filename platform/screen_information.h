#pragma once

#include "platform/platform_services.h"

#include <QList>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

namespace zq {

// The displays as App places its window on them, in logical pixels.
class ScreenInformation : public PlatformService {
public:
    static constexpr char kServiceName[] = "screen information";
    QString name() const override { return QString::fromLatin1(kServiceName); }

    // The primary display's full frame.
    virtual QRect primaryFrame() const = 0;
    // The primary display without panels and docks.
    virtual QRect primaryVisible() const = 0;
    // Every display's visible frame.
    virtual QList<QRect> visibleFrames() const = 0;
    // None when it cannot be read.
    virtual std::optional<QPoint> cursor() const = 0;
    // `changed` runs when a display is added, removed or resized, or its visible frame changes.
    virtual void onChanged(std::function<void()> changed) = 0;
};

std::unique_ptr<ScreenInformation> makeScreenInformation();

} // namespace zq
