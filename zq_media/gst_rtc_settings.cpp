#include "zq_media/gst_rtc_settings.h"

#include <QHostAddress>
#include <QUrl>

namespace zq {

GstRtcSettings GstRtcSettings::fromEnvironment(const QString &backendUrl)
{
    GstRtcSettings settings;
    settings.testMedia = qgetenv("ZQ_CALL_TEST_MEDIA") == "1";
    const QString host = QUrl(backendUrl).host();
    settings.loopbackOnly = host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
    return settings;
}

} // namespace zq
