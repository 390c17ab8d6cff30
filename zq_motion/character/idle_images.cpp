#include "zq_motion/character/idle_images.h"

#include "zq_motion/character/renderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <list>
#include <unordered_map>

namespace zq {
namespace {

// Most recently used at the back.
struct Cache {
    std::list<std::pair<QString, QImage>> order;
    std::unordered_map<QString, std::list<std::pair<QString, QImage>>::iterator> index;
};

Cache &cache()
{
    static Cache c;
    return c;
}

// Traits come from friends' profiles: the separators of the key are escaped inside every text,
// so that no value can make two different looks share an entry.
QString part(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'%' || c == u'|' || c == u',' || c == u'=')
            out += u'%' + QString::number(c.unicode(), 16).rightJustified(2, u'0');
        else
            out += c;
    }
    return out;
}

// Largest pixel count of one still frame; beyond it the view is not worth caching (or allocating).
constexpr double kMaxPixels = 8192.0 * 8192.0;

} // namespace

QString IdleImages::_key(const CharacterLook &look, const QSizeF &size, bool eyesClosed, bool peeking, double pixelRatio)
{
    TraitList traits = look.traits();
    std::stable_sort(traits.begin(), traits.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList pairs;
    pairs.reserve(qsizetype(traits.size()));
    for (const auto &[k, v] : traits)
        pairs << part(k) + u'=' + part(v);
    return QStringList{part(look.character()),
                       QString::number(look.style()),
                       pairs.join(u','),
                       QString::number(std::lround(size.width())) + u'x' + QString::number(std::lround(size.height())),
                       QString::number(pixelRatio, 'g', 17),
                       eyesClosed ? QStringLiteral("true") : QStringLiteral("false"),
                       peeking ? QStringLiteral("true") : QStringLiteral("false")}
        .join(u'|');
}

QImage IdleImages::of(const CharacterLook &look, const QSizeF &size, bool eyesClosed, bool peeking, double pixelRatio)
{
    const double w = std::ceil(size.width() * pixelRatio), h = std::ceil(size.height() * pixelRatio);
    if (!(w >= 1) || !(h >= 1) || !std::isfinite(w * h) || w * h > kMaxPixels)
        return {};
    Cache &c = cache();
    const QString key = _key(look, size, eyesClosed, peeking, pixelRatio);
    if (auto it = c.index.find(key); it != c.index.end()) {
        c.order.splice(c.order.end(), c.order, it->second);
        return it->second->second;
    }

    QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.scale(pixelRatio, pixelRatio);
        DrawOptions options;
        options.still = true;
        options.eyesClosed = eyesClosed;
        options.peeking = peeking;
        CharacterRenderer::draw(p, size, look, options);
    }
    image.setDevicePixelRatio(pixelRatio);

    c.order.emplace_back(key, image);
    c.index.emplace(key, std::prev(c.order.end()));
    while (int(c.order.size()) > kCapacity) {
        c.index.erase(c.order.front().first);
        c.order.pop_front(); // the image goes with its entry
    }
    return image;
}

int IdleImages::count()
{
    return int(cache().order.size());
}

bool IdleImages::contains(const QString &key)
{
    return cache().index.count(key) > 0;
}

void IdleImages::clear()
{
    cache().order.clear();
    cache().index.clear();
}

} // namespace zq
