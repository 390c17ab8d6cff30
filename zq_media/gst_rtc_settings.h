#pragma once

#include <QString>

namespace zq {

// How the call's GStreamer stack captures and connects.
struct GstRtcSettings {
    // Test pictures and a tone in place of the camera and the microphone.
    bool testMedia = false;
    // Gather ICE candidates on 127.0.0.1 only: both ends on this machine and no call traffic leaves it.
    bool loopbackOnly = false;
    // Play the friends' voices on the machine's speakers; off, they are only measured.
    bool playSound = true;
    // The element that plays them, with its properties ("alsasink device=…"); when it cannot be
    // made or opened, the voices are only measured and the call goes on.
    QString speaker = QStringLiteral("autoaudiosink async-handling=true");

    // Test media when ZQ_CALL_TEST_MEDIA is "1"; loopback only when the backend is on a loopback address.
    static GstRtcSettings fromEnvironment(const QString &backendUrl);
};

} // namespace zq
