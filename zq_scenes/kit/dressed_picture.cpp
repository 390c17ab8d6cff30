#include "zq_scenes/kit/dressed_picture.h"

#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/scene_sprites.h"

#include <QPainter>
#include <QRadialGradient>

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <list>

namespace zq::kit {
namespace {

struct Mixed {
    quint64 id = 0;
    int k = 0;
    QImage picture;
};

// The last few mixes: a light that holds still keeps its picture, one that flickers mixes anew.
std::list<Mixed> &mixed()
{
    static std::list<Mixed> all;
    return all;
}

// A mix and what it was made from; its memory is reused, a fresh picture costs its pages.
struct MixSlot {
    qint64 a = 0, b = 0;
    int k = -1;
    QImage picture;
};

std::array<MixSlot, 4> &mixSlots()
{
    static std::array<MixSlot, 4> kept;
    return kept;
}

QImage dress(const QImage &image, const std::optional<QColor> &tint, const QColor &light, double amount, const QPointF &at)
{
    QImage picture = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    picture.detach();
    QPainter p(&picture);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    if (tint)
        p.fillRect(picture.rect(), *tint);
    if (amount > 0) {
        // The actor's box, one unit its size, onto the picture's pixels.
        p.setTransform(QTransform(picture.width(), 0, 0, picture.height(), picture.width() / 2.0, 0.92 * picture.height()));
        QRadialGradient g(at, 0.95);
        QColor from = light, to = light;
        from.setAlphaF(float(amount));
        to.setAlphaF(0);
        g.setColorAt(0, from);
        g.setColorAt(1, to);
        p.fillRect(QRectF(-0.5, -0.92, 1, 1), g);
    }
    return picture;
}

} // namespace

void mixPictures(const QImage &a, const QImage &b, int k, QImage &out)
{
    if (out.size() != a.size() || out.format() != a.format())
        out = QImage(a.size(), a.format());
    const __m128i zero = _mm_setzero_si128(), weight = _mm_set1_epi16(short(k)), half = _mm_set1_epi16(64);
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y), *q = b.constScanLine(y);
        uchar *o = out.scanLine(y);
        const int bytes = a.width() * 4;
        int x = 0;
        for (; x + 16 <= bytes; x += 16) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + x));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + x));
            auto mix = [&](__m128i from, __m128i to) {
                const __m128i step = _mm_mullo_epi16(_mm_sub_epi16(to, from), weight);
                return _mm_add_epi16(from, _mm_srai_epi16(_mm_add_epi16(step, half), 7));
            };
            const __m128i low = mix(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
            const __m128i high = mix(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + x), _mm_packus_epi16(low, high));
        }
        for (; x < bytes; ++x)
            o[x] = uchar(std::clamp(p[x] + (((int(q[x]) - int(p[x])) * k + 64) >> 7), 0, 255));
    }
}

QImage dressedPicture(const QImage &image, const ActorStyle &style, double size)
{
    const int k = int(std::lround(clamp01(style.lightAmt) * 128));
    const QPointF at = style.lightAt.value_or(QPointF(0.34 * size, -0.46 * size)) / size;
    const double tint = style.tint ? double(style.tint->rgba()) : -1;
    const quint64 id = SceneSprites::idOf({0x64726573, double(image.cacheKey()), tint, double(style.light.rgba()), at.x(), at.y()});
    // Copies, not references: a picture kept later may push an earlier one out of the cache.
    const QImage tinted = SceneSprites::kept(id ^ 1, [&] { return dress(image, style.tint, style.light, 0, at); });
    if (k == 0)
        return tinted;
    const QImage lit = SceneSprites::kept(id ^ 2, [&] { return dress(image, style.tint, style.light, 1, at); });
    if (k == 128)
        return lit;
    auto &all = mixed();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it->id == id && it->k == k) {
            all.splice(all.begin(), all, it);
            return all.front().picture;
        }
    // The oldest mix's memory is reused: a fresh picture costs its pages every time.
    constexpr size_t kKept = 4;
    Mixed made = all.size() >= kKept ? std::move(all.back()) : Mixed{};
    if (all.size() >= kKept)
        all.pop_back();
    made.id = id;
    made.k = k;
    mixPictures(tinted, lit, k, made.picture);
    all.push_front(std::move(made));
    return all.front().picture;
}

const QImage &keptMix(int slot, const QImage &a, const QImage &b, int k)
{
    if (k <= 0)
        return a;
    if (k >= 128)
        return b;
    MixSlot &mix = mixSlots().at(size_t(slot));
    if (mix.k != k || mix.a != a.cacheKey() || mix.b != b.cacheKey() || mix.picture.isNull()) {
        mixPictures(a, b, k, mix.picture);
        mix.a = a.cacheKey();
        mix.b = b.cacheKey();
        mix.k = k;
    }
    return mix.picture;
}

void dropDressedPictures()
{
    mixed().clear();
    // Pictures of the sender's size: nothing of them is needed once the show is over.
    for (MixSlot &mix : mixSlots())
        mix = MixSlot{};
}

} // namespace zq::kit
