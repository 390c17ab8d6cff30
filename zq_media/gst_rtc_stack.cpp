#include "zq_media/gst_rtc_stack.h"

#include "zq_core/failure_text.h"
#include "zq_media/gst_ice_servers.h"
#include "zq_media/media_log.h"
#include "zq_media/x11_desktop.h"
#include "platform/screen_cast_portal.h"
#include "zq_watch/completion.h"
#include "zq_watch/video_renderer.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zq {

namespace {

void ensureGst()
{
    static const bool ready = [] {
        GError *error = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &error);
        if (!ok)
            qCWarning(zqMedia) << "media: GStreamer could not start:" << (error ? error->message : "no reason given");
        if (error)
            g_error_free(error);
        return ok;
    }();
    if (!ready)
        throw std::runtime_error("GStreamer could not start");
}

// The first link loads the plugins of the connection and of the friends' media, and every
// connection's DTLS shares one certificate that GStreamer makes for the process with the first DTLS
// element; together they take a good part of a second. Done aside while the call's capture starts,
// they are ready before the first link needs them.
// The thread that prepares them; the call that started it, and its stack, wait for it as they end,
// so it never outlives its process's last call.
GThread *preparing = nullptr;

void prepareLinks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        preparing = g_thread_new("zq-call-prepare", [](gpointer) -> gpointer {
            for (const char *factory : {"dtlsdec", "webrtcbin", "dtlssrtpenc", "dtlssrtpdec", "nicesrc", "nicesink", "rtpbin", "srtpenc",
                                        "srtpdec", "rtpvp8depay", "vp8dec", "rtpopusdepay", "opusdec", "level"}) {
                if (GstElement *element = gst_element_factory_make(factory, nullptr))
                    gst_object_unref(gst_object_ref_sink(element));
            }
            return nullptr;
        }, nullptr);
    });
}

void preparedLinks()
{
    if (preparing)
        g_thread_join(std::exchange(preparing, nullptr));
}

GstElement *make(const char *factory, const char *name = nullptr)
{
    GstElement *element = gst_element_factory_make(factory, name);
    if (!element) {
        qCWarning(zqMedia) << "media: missing GStreamer element" << factory;
        throw std::runtime_error(std::string("missing GStreamer element ") + factory);
    }
    return element;
}

GstElement *parseBin(const QString &description)
{
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), FALSE, &error);
    if (error) {
        const std::string message = error->message;
        g_error_free(error);
        if (bin)
            gst_object_unref(bin);
        // A missing element reads "no element …" here.
        qCWarning(zqMedia) << "media: could not build" << description.section(QLatin1Char(' '), 0, 0) << "…:" << message.c_str();
        throw std::runtime_error(message);
    }
    return bin;
}

// Where a streaming thread hands its data to the UI loop. The owner ends it before it goes, so a
// late callback posts to nobody.
struct Bridge {
    std::mutex mutex;
    QObject *context = nullptr;
    std::vector<GstPad *> mixerPads; // pads of the shared mixer that this connection's sound took

    template <typename Function>
    void post(Function function)
    {
        std::lock_guard lock(mutex);
        if (context)
            QMetaObject::invokeMethod(context, std::move(function), Qt::QueuedConnection);
    }
    void end()
    {
        std::lock_guard lock(mutex);
        context = nullptr;
    }
};

using BridgeRef = std::shared_ptr<Bridge>;

gpointer bridgeData(const BridgeRef &bridge)
{
    return new BridgeRef(bridge);
}

void dropBridge(gpointer data, GClosure *)
{
    delete static_cast<BridgeRef *>(data);
}

void dropBridgeNotify(gpointer data)
{
    delete static_cast<BridgeRef *>(data);
}

Bridge &bridgeOf(gpointer data)
{
    return **static_cast<BridgeRef *>(data);
}

// A decoded frame as an image of its own (the buffer goes back to GStreamer at once).
QImage imageOf(GstSample *sample)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return {};
    const QImage view(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
                      GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
    QImage copy = view.copy();
    gst_video_frame_unmap(&frame);
    return copy;
}

// A decoded frame shown where GStreamer decoded it: the image holds the sample mapped until its last
// copy goes, so no frame is copied on its way to the screen (a four-person call shows 16 streams).
QImage imageHolding(GstSample *sample)
{
    struct Held {
        GstSample *sample;
        GstVideoFrame frame;
    };
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    auto *held = new Held{sample, {}};
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) || !gst_video_frame_map(&held->frame, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(sample);
        delete held;
        return {};
    }
    return QImage(
        static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&held->frame, 0)), GST_VIDEO_FRAME_WIDTH(&held->frame),
        GST_VIDEO_FRAME_HEIGHT(&held->frame), GST_VIDEO_FRAME_PLANE_STRIDE(&held->frame, 0), QImage::Format_RGB32,
        [](void *data) {
            auto *held = static_cast<Held *>(data);
            gst_video_frame_unmap(&held->frame);
            gst_sample_unref(held->sample);
            delete held;
        },
        held);
}

// An appsink that hands every frame to `show` on the UI loop.
GstElement *frameSink(const BridgeRef &bridge, std::function<void(const QImage &)> show)
{
    GstElement *sink = make("appsink");
    GstCaps *caps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(sink, "caps", caps, "sync", FALSE, "async", FALSE, "max-buffers", 1, "drop", TRUE, "emit-signals", FALSE, nullptr);
    gst_caps_unref(caps);
    struct Target {
        BridgeRef bridge;
        std::function<void(const QImage &)> show;
    };
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *appsink, gpointer data) -> GstFlowReturn {
        auto *target = static_cast<Target *>(data);
        GstSample *sample = gst_app_sink_pull_sample(appsink);
        if (!sample)
            return GST_FLOW_OK;
        QImage image = imageHolding(sample);
        if (!image.isNull())
            target->bridge->post([show = target->show, image] { show(image); });
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new Target{bridge, std::move(show)},
                               [](gpointer data) { delete static_cast<Target *>(data); });
    return sink;
}

// Makes the elements ("factory name=… property=value …", no blanks inside a value) in `bin` and
// links them in order.
void chain(GstElement *bin, const QStringList &specs)
{
    GstElement *previous = nullptr;
    for (const QString &spec : specs) {
        const QStringList words = spec.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        GstElement *element = make(words.first().toUtf8().constData());
        for (const QString &word : words.mid(1)) {
            const qsizetype equals = word.indexOf(QLatin1Char('='));
            gst_util_set_object_arg(G_OBJECT(element), word.left(equals).toUtf8().constData(), word.mid(equals + 1).toUtf8().constData());
        }
        gst_bin_add(GST_BIN(bin), element);
        if (previous && !gst_element_link(previous, element))
            throw std::runtime_error("could not link " + spec.toStdString());
        previous = element;
    }
}

// Stops an element and, inside a bin, every element under it: a child that a streaming thread
// added while the bin was stopping may have missed the change, and an element must never be
// disposed while it plays.
void stopAll(GstElement *element)
{
    gst_element_set_state(element, GST_STATE_NULL);
    if (!GST_IS_BIN(element))
        return;
    GstIterator *children = gst_bin_iterate_recurse(GST_BIN(element));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        auto *child = GST_ELEMENT(g_value_get_object(&item));
        GstState state = GST_STATE_NULL;
        gst_element_get_state(child, &state, nullptr, 0);
        if (state != GST_STATE_NULL || GST_STATE_PENDING(child) != GST_STATE_VOID_PENDING)
            gst_element_set_state(child, GST_STATE_NULL);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(children);
}

void removeFromPipeline(GstElement *pipeline, GstElement *element)
{
    stopAll(element);
    gst_bin_remove(GST_BIN(pipeline), element);
}

} // namespace

// The call's one pipeline: the shared encoders with their tees, the selector that picks what the
// video sender sends, and the mixer the friends' voices are played through.
struct GstRtcStack::Media {
    GstElement *pipeline = nullptr;
    GstElement *selector = nullptr;
    GstElement *valve = nullptr;
    GstElement *rate = nullptr;
    GstElement *encoder = nullptr;
    GstElement *videoTee = nullptr;
    GstElement *audioTee = nullptr;
    GstElement *mixer = nullptr;
    QString echoProbe;
    GstRtcSettings settings;
    std::atomic<quint64> videoBytes{0};
    std::atomic<int> speakerPeak{0};

    Media(const GstRtcSettings &given, int serial) : settings(given)
    {
        ensureGst();
        prepareLinks();
        pipeline = gst_pipeline_new(QStringLiteral("zq-call-%1").arg(serial).toUtf8().constData());
        echoProbe = QStringLiteral("zq-echo-%1-%2").arg(QCoreApplication::applicationPid()).arg(serial);
        // The system clock paces the call: a speaker's own clock only runs while it is fed, and
        // nobody has spoken when the call begins. The speaker follows it instead.
        GstClock *clock = gst_system_clock_obtain();
        gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock);
        gst_object_unref(clock);

        // Video: the selector picks camera or screen; the valve sends nothing at all. The shared
        // elements sit in the pipeline itself, so the bins of tracks and peers link to them directly.
        chain(pipeline, {"input-selector name=select", "valve name=valve drop=true", "videoconvert",
                         "videorate name=rate drop-only=true max-rate=24",
                         "vp8enc name=encoder deadline=1 cpu-used=8 end-usage=cbr target-bitrate=600000 keyframe-max-dist=48 "
                         "lag-in-frames=0 error-resilient=partitions threads=1 timebase=1/90000",
                         "rtpvp8pay pt=96 picture-id-mode=15-bit", "tee name=videotee allow-not-linked=true"});
        selector = gst_bin_get_by_name(GST_BIN(pipeline), "select");
        valve = gst_bin_get_by_name(GST_BIN(pipeline), "valve");
        rate = gst_bin_get_by_name(GST_BIN(pipeline), "rate");
        encoder = gst_bin_get_by_name(GST_BIN(pipeline), "encoder");
        videoTee = gst_bin_get_by_name(GST_BIN(pipeline), "videotee");
        // Count what the encoder sends, for the rate figures.
        GstPad *encoded = gst_element_get_static_pad(encoder, "src");
        gst_pad_add_probe(
            encoded, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad *, GstPadProbeInfo *info, gpointer data) {
                static_cast<std::atomic<quint64> *>(data)->fetch_add(gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info)));
                return GST_PAD_PROBE_OK;
            },
            &videoBytes, nullptr);
        gst_object_unref(encoded);
        keepRateOnGaps();

        chain(pipeline, {"tee name=audiotee allow-not-linked=true"});
        audioTee = gst_bin_get_by_name(GST_BIN(pipeline), "audiotee");

        // The friends' voices, mixed, pass the echo probe on their way out. No sink waits for a first
        // buffer: the pipeline must play before anyone has spoken.
        chain(pipeline, {"audiomixer name=mixer", "audioconvert", "audioresample", "capsfilter caps=audio/x-raw,format=S16LE",
                         "webrtcechoprobe name=" + echoProbe});
        mixer = gst_bin_get_by_name(GST_BIN(pipeline), "mixer");
        GstElement *probe = gst_bin_get_by_name(GST_BIN(pipeline), echoProbe.toUtf8().constData());
        GstElement *speaker = nullptr;
        if (settings.playSound) {
            try {
                speaker = parseBin(QStringLiteral("%1 name=speaker").arg(settings.speaker));
                GstElement *first = gst_bin_get_by_name(GST_BIN(speaker), "speaker");
                // The speaker must not hold the call back until someone speaks.
                if (g_object_class_find_property(G_OBJECT_GET_CLASS(first), "async"))
                    g_object_set(first, "async", FALSE, nullptr);
                GstPad *entry = gst_element_get_static_pad(first, "sink");
                gst_element_add_pad(speaker, gst_ghost_pad_new("sink", entry));
                gst_object_unref(entry);
                gst_object_unref(first);
                // A device that cannot be opened fails here rather than stopping the whole call.
                if (gst_element_set_state(speaker, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
                    qCWarning(zqMedia) << "media: the speaker did not open; the call plays no sound";
                    gst_element_set_state(speaker, GST_STATE_NULL);
                    gst_object_unref(gst_object_ref_sink(speaker));
                    speaker = nullptr;
                }
            } catch (const std::exception &failure) {
                // No way to play sound here: the voices are still measured.
                qCWarning(zqMedia) << "media: no speaker; the call plays no sound:" << failure.what();
                speaker = nullptr;
            }
        }
        if (!speaker) {
            speaker = make("fakesink");
            g_object_set(speaker, "sync", TRUE, "async", FALSE, nullptr);
        }
        gst_bin_add(GST_BIN(pipeline), speaker);
        if (!gst_element_link(probe, speaker))
            throw std::runtime_error("could not link the speaker");
        // The loudest sample the speaker was given last, for the figures and the checks.
        GstPad *played = gst_element_get_static_pad(probe, "src");
        gst_pad_add_probe(
            played, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad *, GstPadProbeInfo *info, gpointer data) {
                GstMapInfo map;
                GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
                if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                    int loudest = 0;
                    const auto *samples = reinterpret_cast<const qint16 *>(map.data);
                    for (gsize i = 0; i < map.size / sizeof(qint16); ++i)
                        loudest = std::max(loudest, std::abs(int(samples[i])));
                    gst_buffer_unmap(buffer, &map);
                    static_cast<std::atomic<int> *>(data)->store(loudest);
                }
                return GST_PAD_PROBE_OK;
            },
            &speakerPeak, nullptr);
        gst_object_unref(played);
        gst_object_unref(probe);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
    }

    ~Media()
    {
        preparedLinks();
        stopAll(pipeline);
        for (GstElement *element : {selector, valve, rate, encoder, videoTee, audioTee, mixer})
            gst_object_unref(element);
        gst_object_unref(pipeline);
        // The streaming threads go back to GLib's pool when they stop: end the idle ones too.
        g_thread_pool_stop_unused_threads();
    }

    // A busy core drops frames before the encoder. The encoder reckons its frame rate from each
    // frame's span and, after a gap, keeps reckoning it low for about a second, so the frames
    // that follow get too large a share and the video runs a third over its rate. A frame without
    // a span (one tick of the fine time base) makes it reckon each frame's share from the time
    // since the frame before, which is what the frame really has. The first frame after a new
    // format keeps its span: there is no frame before it yet.
    void keepRateOnGaps()
    {
        GstPad *entry = gst_element_get_static_pad(encoder, "sink");
        gst_pad_add_probe(
            entry, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
            [](GstPad *, GstPadProbeInfo *info, gpointer data) {
                auto &fresh = *static_cast<std::atomic<bool> *>(data);
                if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
                    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_CAPS)
                        fresh = true;
                    return GST_PAD_PROBE_OK;
                }
                if (fresh.exchange(false))
                    return GST_PAD_PROBE_OK;
                GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
                GST_BUFFER_DURATION(buffer) = GST_CLOCK_TIME_NONE;
                info->data = buffer;
                return GST_PAD_PROBE_OK;
            },
            &freshFormat, nullptr);
        gst_object_unref(entry);
    }
    std::atomic<bool> freshFormat{true};

    // Sends `pad`'s picture, or nothing when none; a new picture starts with a key frame, so every
    // receiver shows it at once. Every sender selects again what all of them send: that changes
    // nothing, and the new sender's receiver gets its key frame when its link stands.
    void select(GstPad *pad)
    {
        if (pad == selected)
            return;
        selected = pad;
        if (pad)
            g_object_set(selector, "active-pad", pad, nullptr);
        g_object_set(valve, "drop", pad == nullptr, nullptr);
        if (pad)
            keyframe();
    }
    // A track gives its pad back: a later track's pad may take its place.
    void released(GstPad *pad)
    {
        if (pad == selected)
            select(nullptr);
    }
    void keyframe()
    {
        GstPad *source = gst_element_get_static_pad(encoder, "src");
        gst_pad_send_event(source, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
        gst_object_unref(source);
    }
    GstPad *selected = nullptr; // not held: only compared

    // Every sender applies the limits again, but the encoder takes them only when they change:
    // setting a property waits for the frame it is encoding, which on a busy core holds the UI
    // loop for a good part of a second when a call meets three members.
    void limit(const VideoLimits &limits)
    {
        if (limited.maxBitrate == limits.maxBitrate && limited.maxFramerate == limits.maxFramerate &&
            limited.keepFramerate == limits.keepFramerate)
            return;
        g_object_set(encoder, "target-bitrate", limits.maxBitrate, "resize-allowed", limits.keepFramerate, nullptr);
        g_object_set(rate, "max-rate", limits.maxFramerate, nullptr);
        limited = limits;
    }
    VideoLimits limited{600'000, 24, false}; // as the encoder is made below
};

namespace {

using Media = GstRtcStack::Media;

// One local capture as a bin in the call's pipeline: the source, shaped to its size and rate, then a
// tee to the shared encoder and to the local preview.
class GstTrack : public QObject, public RtcTrack {
public:
    // `bin` has its output ghosted as "src".
    GstTrack(std::shared_ptr<Media> media, MediaKind kind, GstElement *bin) : _media(std::move(media)), _kind(kind), _bin(bin)
    {
        _bridge->context = this;
        gst_bin_add(GST_BIN(_media->pipeline), _bin);
        if (kind == MediaKind::audio) {
            _volume = gst_bin_get_by_name(GST_BIN(_bin), "volume");
            _link(_media->audioTee, "sink");
        } else {
            _preview = gst_bin_get_by_name(GST_BIN(_bin), "preview");
            GstElement *sink = frameSink(_bridge, [this](const QImage &image) {
                if (_renderer)
                    _renderer->show(image);
            });
            gst_bin_add(GST_BIN(_bin), sink);
            GstElement *convert = gst_bin_get_by_name(GST_BIN(_bin), "previewconvert");
            gst_element_link(convert, sink);
            gst_object_unref(convert);
            _selectorPad = gst_element_request_pad_simple(_media->selector, "sink_%u");
            GstPad *out = gst_element_get_static_pad(_bin, "src");
            gst_pad_link(out, _selectorPad);
            gst_object_unref(out);
        }
        gst_element_sync_state_with_parent(_bin);
    }

    ~GstTrack() override { stop(); }

    // What must stay up while the capture runs (the desktop's share); it ends after the capture.
    void keep(std::unique_ptr<ScreenCastSession> session) { _session = std::move(session); }

    // Whether the capture started within `seconds`: a missing device fails here.
    bool started(double seconds)
    {
        GstState state = GST_STATE_NULL;
        return gst_element_get_state(_bin, &state, nullptr, GstClockTime(seconds * GST_SECOND)) != GST_STATE_CHANGE_FAILURE &&
               state >= GST_STATE_PAUSED;
    }

    MediaKind kind() const override { return _kind; }
    void setEnabled(bool on) override
    {
        if (_volume)
            g_object_set(_volume, "mute", !on, nullptr);
    }
    void stop() override
    {
        if (!_bin)
            return;
        _bridge->end();
        GstPad *out = gst_element_get_static_pad(_bin, "src");
        if (GstPad *peer = gst_pad_get_peer(out)) {
            gst_pad_unlink(out, peer);
            GstElement *owner = gst_pad_get_parent_element(peer);
            if (GST_PAD_PAD_TEMPLATE(peer) && GST_PAD_TEMPLATE_PRESENCE(GST_PAD_PAD_TEMPLATE(peer)) == GST_PAD_REQUEST)
                gst_element_release_request_pad(owner, peer);
            gst_object_unref(owner);
            gst_object_unref(peer);
        }
        gst_object_unref(out);
        if (_selectorPad)
            _media->released(_selectorPad);
        removeFromPipeline(_media->pipeline, _bin);
        for (GstElement *element : {_volume, _preview}) {
            if (element)
                gst_object_unref(element);
        }
        _volume = _preview = nullptr;
        _bin = nullptr;
        _selectorPad = nullptr;
        _session.reset();
    }
    void render(VideoRenderer *renderer) override
    {
        _renderer = renderer;
        if (_preview)
            g_object_set(_preview, "drop", renderer == nullptr, nullptr);
    }

    GstPad *selectorPad() const { return _selectorPad; }
    Media *media() const { return _media.get(); }

private:
    void _link(GstElement *tee, const char *padName)
    {
        GstPad *out = gst_element_get_static_pad(_bin, "src");
        GstPad *in = gst_element_get_static_pad(tee, padName);
        gst_pad_link(out, in);
        gst_object_unref(in);
        gst_object_unref(out);
    }

    std::shared_ptr<Media> _media;
    MediaKind _kind;
    BridgeRef _bridge = std::make_shared<Bridge>();
    GstElement *_bin = nullptr;
    GstElement *_volume = nullptr;
    GstElement *_preview = nullptr;
    GstPad *_selectorPad = nullptr;
    QPointer<VideoRenderer> _renderer;
    std::unique_ptr<ScreenCastSession> _session;
};

QString videoSourceBin(const QString &source, const QString &shape)
{
    return QStringLiteral("%1 ! videoconvert ! videoscale ! videorate drop-only=true ! %2 ! tee name=split "
                          "split. ! queue name=encq max-size-buffers=2 leaky=downstream ! identity name=out "
                          "split. ! queue name=prevq max-size-buffers=1 leaky=downstream ! valve name=preview drop=true ! videoconvert name=previewconvert")
        .arg(source, shape);
}

// Ghosts the named element's src pad as the bin's "src".
void exposeSource(GstElement *bin, const char *name)
{
    GstElement *out = gst_bin_get_by_name(GST_BIN(bin), name);
    GstPad *pad = gst_element_get_static_pad(out, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    gst_object_unref(out);
}

class GstSender : public RtcSender {
public:
    GstSender(std::shared_ptr<Media> media, MediaKind kind) : _media(std::move(media)), _kind(kind) {}
    void replaceTrack(RtcTrack *track) override
    {
        if (_kind != MediaKind::video)
            return;
        auto *gst = dynamic_cast<GstTrack *>(track);
        _media->select(gst ? gst->selectorPad() : nullptr);
    }
    bool hasEncodings() const override { return _kind == MediaKind::video; }
    void setLimits(const VideoLimits &limits) override { _media->limit(limits); }

private:
    std::shared_ptr<Media> _media;
    MediaKind _kind;
};

class GstTransceiver : public RtcTransceiver {
public:
    GstTransceiver(std::shared_ptr<Media> media, MediaKind kind, GstWebRTCRTPTransceiver *transceiver)
        : _kind(kind), _transceiver(transceiver), _sender(std::move(media), kind)
    {
    }
    ~GstTransceiver() override { gst_object_unref(_transceiver); }
    MediaKind kind() const override { return _kind; }
    void setSendReceive() override { g_object_set(_transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, nullptr); }
    RtcSender *sender() override { return &_sender; }

private:
    MediaKind _kind;
    GstWebRTCRTPTransceiver *_transceiver;
    GstSender _sender;
};

RtcState stateOf(GstWebRTCPeerConnectionState state)
{
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: return RtcState::fresh;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return RtcState::connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return RtcState::connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return RtcState::disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return RtcState::failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return RtcState::closed;
    }
    return RtcState::fresh;
}

using StructureRef = std::shared_ptr<GstStructure>;

// A webrtcbin reply on its way to the UI loop. The first answer counts: the reply itself, or the
// connection closing under it.
struct Reply {
    Completion done;
    GstPromiseResult result = GST_PROMISE_RESULT_PENDING;
    StructureRef structure;
    bool closed = false;

    void settle(GstPromiseResult given, StructureRef reply)
    {
        if (done.finished() || closed)
            return;
        result = given;
        structure = std::move(reply);
        done.finish();
    }
    // From now on the waiter hears of the close, even from a reply already on its way; it
    // resumes on the next turn of the loop, never inside the close.
    void close(const std::shared_ptr<Reply> &self)
    {
        if (done.finished() || closed)
            return;
        closed = true;
        QTimer::singleShot(0, [self] { self->done.finish(); });
    }
};

// What webrtcbin's thread needs to hand a reply over.
struct ReplyHand {
    BridgeRef bridge;
    std::shared_ptr<Reply> reply;

    static void changed(GstPromise *promise, gpointer data)
    {
        auto *hand = static_cast<ReplyHand *>(data);
        // The promise has an answer by now, so this returns at once.
        const GstPromiseResult result = gst_promise_wait(promise);
        const GstStructure *got = result == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
        StructureRef copy(got ? gst_structure_copy(got) : nullptr, [](GstStructure *structure) {
            if (structure)
                gst_structure_free(structure);
        });
        hand->bridge->post([reply = hand->reply, result, copy] { reply->settle(result, copy); });
    }
    static void drop(gpointer data) { delete static_cast<ReplyHand *>(data); }
};

class GstConnection : public QObject, public RtcConnection {
public:
    GstConnection(std::shared_ptr<Media> media, const QList<QVariantMap> &servers, int serial) : _media(std::move(media))
    {
        _bridge->context = this;
        _bin = gst_bin_new(QStringLiteral("peer-%1").arg(serial).toUtf8().constData());
        _webrtc = make("webrtcbin");
        g_object_set(_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", 100, nullptr);
        const GstIceServers ice = GstIceServers::from(servers);
        if (ice.stun)
            g_object_set(_webrtc, "stun-server", ice.stun->toUtf8().constData(), nullptr);
        for (const QString &turn : ice.turn) {
            gboolean added = FALSE;
            g_signal_emit_by_name(_webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
        }
        if (_media->settings.loopbackOnly) {
            GObject *agent = nullptr;
            g_object_get(_webrtc, "ice-agent", &agent, nullptr);
            if (agent) {
                gboolean added = FALSE;
                g_signal_emit_by_name(agent, "add-local-ip-address", "127.0.0.1", &added);
                // Two ends on one machine meet over UDP: TCP candidates only add pairs to check.
                if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "ice-tcp"))
                    g_object_set(agent, "ice-tcp", FALSE, nullptr);
                g_object_unref(agent);
            }
        }
        gst_bin_add(GST_BIN(_bin), _webrtc);

        g_signal_connect_data(_webrtc, "on-ice-candidate", G_CALLBACK(&GstConnection::_onCandidate), bridgeData(_bridge), dropBridge,
                              GConnectFlags(0));
        g_signal_connect_data(_webrtc, "notify::connection-state", G_CALLBACK(&GstConnection::_onState), bridgeData(_bridge), dropBridge,
                              GConnectFlags(0));
        g_signal_connect_data(_webrtc, "pad-added", G_CALLBACK(&GstConnection::_onPad), new Added{_bridge, _bin, GST_ELEMENT(gst_object_ref(_media->mixer))}, &Added::drop,
                              GConnectFlags(0));
        gst_bin_add(GST_BIN(_media->pipeline), _bin);
        gst_element_sync_state_with_parent(_bin);
    }

    ~GstConnection() override { close(); }

    void setHandlers(Handlers handlers) override { _handlers = std::move(handlers); }

    RtcTransceiver *addTransceiver(MediaKind kind, RtcTrack *track) override
    {
        RtcTransceiver *made = _link(kind);
        if (kind == MediaKind::video)
            made->sender()->replaceTrack(track);
        return made;
    }

    QList<RtcTransceiver *> transceivers() override
    {
        QList<RtcTransceiver *> list;
        for (auto &transceiver : _transceivers)
            list.append(transceiver.get());
        return list;
    }

    QCoro::Task<SessionDescription> createOffer() override
    {
        co_return _description(co_await _ask("create-offer", nullptr), "offer");
    }
    QCoro::Task<SessionDescription> createAnswer() override
    {
        co_return _description(co_await _ask("create-answer", nullptr), "answer");
    }

    QCoro::Task<void> setLocalDescription(SessionDescription description) override
    {
        co_await _ask("set-local-description", _wrap(description));
    }

    QCoro::Task<void> setRemoteDescription(SessionDescription description) override
    {
        // The answering side sends on the same two lines it receives: its pads stand before the offer.
        if (_transceivers.empty()) {
            _link(MediaKind::audio);
            _link(MediaKind::video);
        }
        co_await _ask("set-remote-description", _wrap(description));
    }

    QCoro::Task<void> addCandidate(IceCandidate candidate) override
    {
        if (!_webrtc)
            throw std::runtime_error("closed");
        g_signal_emit_by_name(_webrtc, "add-ice-candidate", static_cast<guint>(candidate.index.value_or(0)), candidate.line.toUtf8().constData());
        co_return;
    }

    void renderRemote(VideoRenderer *renderer) override { _renderer = renderer; }

    QCoro::Task<std::optional<double>> audioLevel() override { co_return _level; }

    void close() override
    {
        if (!_bin)
            return;
        _bridge->end();
        // Replies still on their way count no more.
        for (const std::weak_ptr<Reply> &weak : _replies) {
            if (std::shared_ptr<Reply> reply = weak.lock())
                reply->close(reply);
        }
        _replies.clear();
        std::vector<GstPad *> mixerPads;
        {
            std::lock_guard lock(_bridge->mutex);
            mixerPads.swap(_bridge->mixerPads);
        }
        // Unhook the bin from the shared tees and the mixer before it stops.
        GstIterator *pads = gst_element_iterate_pads(_bin);
        GValue item = G_VALUE_INIT;
        std::vector<GstPad *> ghosts;
        while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
            ghosts.push_back(GST_PAD(g_value_dup_object(&item)));
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(pads);
        for (GstPad *ghost : ghosts) {
            if (GstPad *peer = gst_pad_get_peer(ghost)) {
                if (GST_PAD_IS_SRC(ghost))
                    gst_pad_unlink(ghost, peer);
                else
                    gst_pad_unlink(peer, ghost);
                GstElement *owner = gst_pad_get_parent_element(peer);
                if (owner && GST_PAD_PAD_TEMPLATE(peer) && GST_PAD_TEMPLATE_PRESENCE(GST_PAD_PAD_TEMPLATE(peer)) == GST_PAD_REQUEST)
                    gst_element_release_request_pad(owner, peer);
                if (owner)
                    gst_object_unref(owner);
                gst_object_unref(peer);
            }
            gst_object_unref(ghost);
        }
        for (GstPad *pad : mixerPads)
            gst_object_unref(pad);
        _transceivers.clear();
        removeFromPipeline(_media->pipeline, _bin);
        _bin = nullptr;
        _webrtc = nullptr;
    }

private:
    RtcTransceiver *_link(MediaKind kind)
    {
        const bool audio = kind == MediaKind::audio;
        GstElement *queue = make("queue", audio ? "outa" : "outv");
        g_object_set(queue, "max-size-time", guint64(200 * GST_MSECOND), "max-size-buffers", 0, "max-size-bytes", 0, "leaky", 2, nullptr);
        gst_bin_add(GST_BIN(_bin), queue);
        GstPad *sink = gst_element_request_pad_simple(_webrtc, "sink_%u");
        GstPad *queued = gst_element_get_static_pad(queue, "src");
        gst_pad_link(queued, sink);
        gst_object_unref(queued);
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_object_get(sink, "transceiver", &transceiver, nullptr);
        gst_object_unref(sink);
        GstCaps *caps = gst_caps_from_string(audio ? "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000"
                                                   : "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000");
        g_object_set(transceiver, "codec-preferences", caps, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, nullptr);
        gst_caps_unref(caps);
        // The shared encoder's tee feeds this connection through the queue.
        GstPad *teePad = gst_element_request_pad_simple(audio ? _media->audioTee : _media->videoTee, "src_%u");
        GstPad *queueSink = gst_element_get_static_pad(queue, "sink");
        GstPad *ghost = gst_ghost_pad_new(nullptr, queueSink);
        gst_pad_set_active(ghost, TRUE);
        gst_element_add_pad(_bin, ghost);
        gst_pad_link(teePad, ghost);
        gst_object_unref(queueSink);
        gst_object_unref(teePad);
        gst_element_sync_state_with_parent(queue);
        _transceivers.push_back(std::make_unique<GstTransceiver>(_media, kind, transceiver));
        return _transceivers.back().get();
    }

    // Runs a webrtcbin action. Its reply comes on webrtcbin's own thread and is handed to the UI
    // loop, so the loop never waits and every peer negotiates at the same time. Takes `description`.
    QCoro::Task<StructureRef> _ask(const char *action, GstWebRTCSessionDescription *description)
    {
        if (!_webrtc) {
            if (description)
                gst_webrtc_session_description_free(description);
            throw std::runtime_error("closed");
        }
        auto reply = std::make_shared<Reply>();
        std::erase_if(_replies, [](const std::weak_ptr<Reply> &weak) { return weak.expired(); });
        _replies.push_back(reply);
        GstPromise *promise = gst_promise_new_with_change_func(&ReplyHand::changed, new ReplyHand{_bridge, reply}, &ReplyHand::drop);
        g_signal_emit_by_name(_webrtc, action, description, promise);
        gst_promise_unref(promise);
        if (description)
            gst_webrtc_session_description_free(description);
        co_await reply->done;
        if (reply->closed)
            throw std::runtime_error("closed");
        if (reply->result != GST_PROMISE_RESULT_REPLIED && reply->result != GST_PROMISE_RESULT_EXPIRED)
            throw std::runtime_error(std::string(action) + " was not answered");
        if (reply->structure && gst_structure_has_field(reply->structure.get(), "error")) {
            GError *error = nullptr;
            gst_structure_get(reply->structure.get(), "error", G_TYPE_ERROR, &error, nullptr);
            const std::string message = error ? error->message : action;
            if (error)
                g_error_free(error);
            throw std::runtime_error(message);
        }
        co_return reply->structure;
    }

    static SessionDescription _description(const StructureRef &reply, const char *field)
    {
        GstWebRTCSessionDescription *description = nullptr;
        if (reply)
            gst_structure_get(reply.get(), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
        if (!description)
            throw std::runtime_error(std::string("no ") + field);
        gchar *text = gst_sdp_message_as_text(description->sdp);
        SessionDescription result{QString::fromUtf8(field), QString::fromUtf8(text)};
        g_free(text);
        gst_webrtc_session_description_free(description);
        return result;
    }

    static GstWebRTCSessionDescription *_wrap(const SessionDescription &description)
    {
        GstSDPMessage *sdp = nullptr;
        gst_sdp_message_new_from_text(description.sdp.toUtf8().constData(), &sdp);
        if (!sdp)
            throw std::runtime_error("unreadable description");
        const GstWebRTCSDPType type = description.type == QLatin1String("answer") ? GST_WEBRTC_SDP_TYPE_ANSWER : GST_WEBRTC_SDP_TYPE_OFFER;
        return gst_webrtc_session_description_new(type, sdp);
    }

    // What a streaming thread needs to hook up a member's media. It holds no share of the call's
    // pipeline: the last share must never go on a streaming thread, which cannot stop itself.
    struct Added {
        BridgeRef bridge;
        GstElement *bin;
        GstElement *mixer;
        static void drop(gpointer data, GClosure *)
        {
            auto *added = static_cast<Added *>(data);
            gst_object_unref(added->mixer);
            delete added;
        }
    };

    static void _onCandidate(GstElement *, guint index, gchar *line, gpointer data)
    {
        const IceCandidate candidate{QString::fromUtf8(line), std::nullopt, static_cast<int>(index)};
        Bridge &bridge = bridgeOf(data);
        bridge.post([&bridge, candidate] {
            if (auto *self = static_cast<GstConnection *>(bridge.context))
                self->_emitCandidate(candidate);
        });
    }

    static void _onState(GstElement *webrtc, GParamSpec *, gpointer data)
    {
        GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        g_object_get(webrtc, "connection-state", &state, nullptr);
        Bridge &bridge = bridgeOf(data);
        bridge.post([&bridge, state] {
            if (auto *self = static_cast<GstConnection *>(bridge.context))
                self->_emitState(stateOf(state));
        });
    }

    static void _onPad(GstElement *, GstPad *pad, gpointer data)
    {
        auto *added = static_cast<Added *>(data);
        _incoming(added->mixer, added->bin, added->bridge, pad);
    }

    // On a streaming thread: decode what a member sends, measure the sound and hand pictures over.
    static void _incoming(GstElement *mixer, GstElement *bin, const BridgeRef &bridge, GstPad *pad)
    {
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        {
            // A connection being closed gets no new branch: nothing would stop it again.
            std::lock_guard lock(bridge->mutex);
            if (!bridge->context)
                return;
        }
        GstCaps *caps = gst_pad_get_current_caps(pad);
        if (!caps)
            caps = gst_pad_query_caps(pad, nullptr);
        const gchar *kind = caps ? gst_structure_get_string(gst_caps_get_structure(caps, 0), "media") : nullptr;
        const bool audio = kind && g_str_equal(kind, "audio");
        const bool video = kind && g_str_equal(kind, "video");
        if (caps)
            gst_caps_unref(caps);
        if (!audio && !video)
            return;
        GstElement *branch = nullptr;
        try {
            if (audio) {
                branch = parseBin(QStringLiteral("queue name=ina ! rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample "
                                                 "! level name=level interval=100000000 post-messages=true ! audioconvert name=out"));
            } else {
                branch = parseBin(QStringLiteral("queue name=inv ! rtpvp8depay ! vp8dec threads=1 ! videoconvert ! videoscale ! capsfilter name=out"));
            }
        } catch (...) {
            return;
        }
        GstElement *first = nullptr;
        GstIterator *sorted = gst_bin_iterate_sorted(GST_BIN(branch));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(sorted, &item) == GST_ITERATOR_OK) {
            if (first)
                gst_object_unref(first);
            first = GST_ELEMENT(g_value_dup_object(&item));
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(sorted);
        gst_bin_add(GST_BIN(bin), branch);
        GstElement *out = gst_bin_get_by_name(GST_BIN(branch), "out");
        if (audio) {
            GstElement *level = gst_bin_get_by_name(GST_BIN(branch), "level");
            g_object_set_data_full(G_OBJECT(level), "zq-bridge", bridgeData(bridge), dropBridgeNotify);
            gst_object_unref(level);
            GstPad *source = gst_element_get_static_pad(out, "src");
            GstPad *ghost = gst_ghost_pad_new(nullptr, source);
            gst_pad_set_active(ghost, TRUE);
            gst_element_add_pad(branch, ghost);
            GstPad *outerGhost = gst_ghost_pad_new(nullptr, ghost);
            gst_pad_set_active(outerGhost, TRUE);
            gst_element_add_pad(bin, outerGhost);
            GstPad *mixed = gst_element_request_pad_simple(mixer, "sink_%u");
            gst_pad_link(outerGhost, mixed);
            {
                std::lock_guard lock(bridge->mutex);
                bridge->mixerPads.push_back(mixed);
            }
            gst_object_unref(source);
        } else {
            GstElement *sink = frameSink(bridge, [context = bridge.get()](const QImage &image) {
                if (auto *self = static_cast<GstConnection *>(context->context); self && self->_renderer)
                    self->_renderer->show(image);
            });
            gst_bin_add(GST_BIN(branch), sink);
            gst_element_link(out, sink);
        }
        gst_object_unref(out);
        GstPad *entry = gst_element_get_static_pad(first, "sink");
        GstPad *ghost = gst_ghost_pad_new(nullptr, entry);
        gst_pad_set_active(ghost, TRUE);
        gst_element_add_pad(branch, ghost);
        gst_object_unref(entry);
        gst_object_unref(first);
        gst_element_sync_state_with_parent(branch);
        gst_pad_link(pad, ghost);
        bridge->post([context = bridge.get(), audio] {
            if (auto *self = static_cast<GstConnection *>(context->context); self && self->_handlers.track)
                self->_handlers.track(audio ? MediaKind::audio : MediaKind::video);
        });
    }

public:
    void _emitCandidate(const IceCandidate &candidate)
    {
        if (_handlers.candidate)
            _handlers.candidate(candidate);
    }
    void _emitState(RtcState state)
    {
        // The member's decoder starts at a key frame: one now, rather than at the next in turn.
        if (state == RtcState::connected && _media)
            _media->keyframe();
        if (_handlers.state)
            _handlers.state(state);
    }
    void _setLevel(double level) { _level = level; }

private:
    std::shared_ptr<Media> _media;
    BridgeRef _bridge = std::make_shared<Bridge>();
    GstElement *_bin = nullptr;
    GstElement *_webrtc = nullptr;
    std::vector<std::unique_ptr<GstTransceiver>> _transceivers;
    std::vector<std::weak_ptr<Reply>> _replies;
    Handlers _handlers;
    QPointer<VideoRenderer> _renderer;
    std::optional<double> _level;
};

// The level elements report on the bus from their streaming threads: hand the loudness over.
GstBusSyncReply onBus(GstBus *, GstMessage *message, gpointer)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        qCWarning(zqMedia) << "media:" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) << "failed:" << (error ? error->message : "no reason given");
        if (error)
            g_error_free(error);
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
        const GstStructure *structure = gst_message_get_structure(message);
        auto *bridge = static_cast<BridgeRef *>(g_object_get_data(G_OBJECT(GST_MESSAGE_SRC(message)), "zq-bridge"));
        if (bridge && structure && gst_structure_has_name(structure, "level")) {
            const GValue *rms = gst_structure_get_value(structure, "rms");
            double loudest = 0.0;
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            if (rms && G_VALUE_HOLDS(rms, g_value_array_get_type())) {
                GValueArray *channels = static_cast<GValueArray *>(g_value_get_boxed(rms));
                for (guint i = 0; channels && i < channels->n_values; ++i)
                    loudest = std::max(loudest, std::pow(10.0, g_value_get_double(g_value_array_get_nth(channels, i)) / 20.0));
            }
            G_GNUC_END_IGNORE_DEPRECATIONS
            Bridge &target = **bridge;
            target.post([&target, loudest] {
                if (auto *self = static_cast<GstConnection *>(target.context))
                    self->_setLevel(std::clamp(loudest, 0.0, 1.0));
            });
        }
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

} // namespace

GstRtcStack::GstRtcStack(GstRtcSettings settings, ScreenCastPortal *portal, QObject *parent)
    : QObject(parent), _settings(settings), _portal(portal)
{
}

// A call's media may outlive its stack for a moment (a track queued for deletion when the loop
// stops): the stack still waits for the links' preparation, which must not run on while the process
// tears down the libraries it uses.
GstRtcStack::~GstRtcStack()
{
    preparedLinks();
}

std::shared_ptr<GstRtcStack::Media> GstRtcStack::_media()
{
    if (auto media = _current.lock())
        return media;
    auto media = std::make_shared<Media>(_settings, ++_serial);
    GstBus *bus = gst_element_get_bus(media->pipeline);
    gst_bus_set_sync_handler(bus, onBus, nullptr, nullptr);
    gst_object_unref(bus);
    _current = media;
    return media;
}

std::unique_ptr<RtcConnection> GstRtcStack::connection(const QList<QVariantMap> &iceServers, const QString &)
{
    return std::make_unique<GstConnection>(_media(), iceServers, ++_serial);
}

namespace {

std::unique_ptr<GstTrack> openTrack(std::shared_ptr<Media> media, MediaKind kind, const QString &description)
{
    GstElement *bin = parseBin(description);
    exposeSource(bin, "out");
    auto track = std::make_unique<GstTrack>(std::move(media), kind, bin);
    if (!track->started(3.0)) {
        qCWarning(zqMedia).noquote() << "media: the capture did not start:" << description.section(QLatin1Char(' '), 0, 0);
        throw std::runtime_error("the capture did not start");
    }
    return track;
}

} // namespace

QCoro::Task<std::unique_ptr<RtcTrack>> GstRtcStack::openMicrophone()
{
    auto media = _media();
    // Test voices sing different notes: calls in one process hear each other's tone, and an echo
    // canceller given the same note from a friend takes its own for the echo and cancels it.
    static std::atomic<int> voices{0};
    static constexpr int notes[] = {440, 554, 659, 831};
    const QString source = _settings.testMedia
                               ? QStringLiteral("audiotestsrc is-live=true wave=sine freq=%1 volume=0.4").arg(notes[voices++ % 4])
                               : QStringLiteral("autoaudiosrc");
    co_return openTrack(media, MediaKind::audio,
                        QStringLiteral("%1 ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 "
                                       "! webrtcdsp probe=%2 echo-cancel=true noise-suppression=true gain-control=true "
                                       "! volume name=volume ! audioconvert ! opusenc bitrate=32000 ! rtpopuspay pt=111 name=out")
                            .arg(source, media->echoProbe));
}

QCoro::Task<std::unique_ptr<RtcTrack>> GstRtcStack::openCamera()
{
    const QString source = _settings.testMedia ? QStringLiteral("videotestsrc is-live=true pattern=smpte") : QStringLiteral("v4l2src");
    co_return openTrack(_media(), MediaKind::video,
                        videoSourceBin(source, QStringLiteral("video/x-raw,format=I420,width=640,height=360,framerate=24/1")));
}

namespace {

// The ximagesrc of a source identifier ("screen:0" or "window:<id>"); empty when it names nothing.
QString captureOf(const QString &sourceId)
{
    if (sourceId == QLatin1String("screen:0"))
        return QStringLiteral("ximagesrc use-damage=false show-pointer=true");
    if (!sourceId.startsWith(QLatin1String("window:")))
        return {};
    bool ok = false;
    const quint64 window = sourceId.mid(7).toULongLong(&ok);
    if (!ok || !X11Desktop::viewable(window))
        return {};
    return QStringLiteral("ximagesrc use-damage=false show-pointer=false xid=%1").arg(window);
}

// One picture of the capture, fitted into 320 × 180 on black; null when it gives none.
QImage grabOnce(const QString &capture)
{
    ensureGst();
    GError *error = nullptr;
    const QString description = capture + QStringLiteral(
        " num-buffers=1 ! videoconvert ! videoscale add-borders=true "
        "! video/x-raw,format=BGRx,width=320,height=180,pixel-aspect-ratio=1/1 ! appsink name=sink sync=false");
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return {};
    }
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    QImage image;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        if (GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND)) {
            image = imageOf(sample);
            gst_sample_unref(sample);
        }
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return image;
}

} // namespace

namespace {

const QString screenShape = QStringLiteral("video/x-raw,format=I420,framerate=20/1,width=[16,1920],height=[16,1080],pixel-aspect-ratio=1/1");
const QString desktopScreen = QStringLiteral("desktop:screen");
const QString desktopWindow = QStringLiteral("desktop:window");

// In a Wayland session no app may look at the screen: the desktop captures and hands a stream over.
bool desktopCaptures()
{
    return qgetenv("XDG_SESSION_TYPE") == "wayland";
}

} // namespace

QCoro::Task<std::unique_ptr<RtcTrack>> GstRtcStack::openScreen(QString sourceId)
{
    if (sourceId.startsWith(QLatin1String("desktop:")))
        co_return co_await _openDesktopShare(sourceId);
    // X11 asks no permission: a source that gives no picture is simply nothing to share.
    const QString capture = captureOf(sourceId);
    if (capture.isEmpty() || grabOnce(capture).isNull()) {
        qCWarning(zqMedia) << "media: the chosen screen or window gives no picture";
        co_return std::unique_ptr<RtcTrack>();
    }
    try {
        co_return openTrack(_media(), MediaKind::video, videoSourceBin(capture, screenShape));
    } catch (...) {
        qCWarning(zqMedia).noquote() << "media: could not capture the screen:" << failureText();
        co_return std::unique_ptr<RtcTrack>();
    }
}

QCoro::Task<std::unique_ptr<RtcTrack>> GstRtcStack::_openDesktopShare(QString sourceId)
{
    if (!_portal || (sourceId != desktopScreen && sourceId != desktopWindow))
        co_return std::unique_ptr<RtcTrack>();
    // The desktop's dialog picks the source; a failure of the desktop travels on as a failure.
    std::unique_ptr<ScreenCastSession> session =
        co_await _portal->start(sourceId == desktopScreen ? ScreenCastKind::screen : ScreenCastKind::window);
    if (!session) {
        qCInfo(zqMedia) << "media: the desktop's screen-sharing dialog gave no stream";
        throw CaptureDeclined();
    }
    // A shared screen sends frames only when something changes; the last one is sent again, so a
    // friend who joins later gets a picture, and the fd is PipeWire's connection that sees the node.
    const QString capture = QStringLiteral("pipewiresrc fd=%1 path=%2 always-copy=true keepalive-time=1000 do-timestamp=true")
                                .arg(session->pipeWireFd())
                                .arg(session->node());
    try {
        std::unique_ptr<GstTrack> track = openTrack(_media(), MediaKind::video, videoSourceBin(capture, screenShape));
        track->keep(std::move(session));
        co_return track;
    } catch (...) {
        qCWarning(zqMedia).noquote() << "media: could not read the desktop's stream:" << failureText();
        co_return std::unique_ptr<RtcTrack>();
    }
}

QCoro::Task<QList<ScreenChoice>> GstRtcStack::_desktopKinds()
{
    QList<ScreenChoice> choices;
    if (!_portal)
        co_return choices;
    // No portal answers: nothing to offer, and the picker explains.
    const ScreenCastPortal::Kinds kinds = co_await _portal->kinds();
    if (kinds.screen)
        choices.append(ScreenChoice{desktopScreen, QStringLiteral("Screen"), true, std::nullopt, true});
    if (kinds.window)
        choices.append(ScreenChoice{desktopWindow, QStringLiteral("Window"), false, std::nullopt, true});
    co_return choices;
}

QCoro::Task<QList<ScreenChoice>> GstRtcStack::screens()
{
    if (desktopCaptures())
        co_return co_await _desktopKinds();
    QList<ScreenChoice> choices;
    for (const X11Desktop::Source &source : X11Desktop::sources()) {
        ScreenChoice choice;
        choice.id = source.isScreen ? QStringLiteral("screen:0") : QStringLiteral("window:%1").arg(source.window);
        choice.name = source.name;
        choice.isScreen = source.isScreen;
        const QString capture = captureOf(choice.id);
        const QImage thumbnail = capture.isEmpty() ? QImage() : grabOnce(capture);
        if (!thumbnail.isNull()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            thumbnail.save(&buffer, "PNG");
            choice.thumbnail = png;
        }
        choices.append(choice);
    }
    co_return choices;
}

int GstRtcStack::encoderBitrate() const
{
    auto media = _current.lock();
    if (!media)
        return 0;
    gint bitrate = 0;
    g_object_get(media->encoder, "target-bitrate", &bitrate, nullptr);
    return bitrate;
}

int GstRtcStack::encoderFramerate() const
{
    auto media = _current.lock();
    if (!media)
        return 0;
    gint rate = 0;
    g_object_get(media->rate, "max-rate", &rate, nullptr);
    return rate;
}

quint64 GstRtcStack::videoBytesSent() const
{
    auto media = _current.lock();
    return media ? media->videoBytes.load() : 0;
}

double GstRtcStack::speakerPeak() const
{
    auto media = _current.lock();
    return media ? media->speakerPeak.load() / 32768.0 : 0.0;
}

bool GstRtcStack::running() const
{
    return !_current.expired();
}

} // namespace zq
