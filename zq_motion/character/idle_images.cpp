/*
 * Draws characters at rest once and hands the same pictures out again until they fall out of a
 * process-wide store. A request is first checked for a drawable size, then turned into a text key;
 * a hit returns the stored picture and marks it as recent, while a miss paints one through
 * CharacterRenderer, measures its visible part and stores both. The store is a list in order of
 * use plus an index into it, and the two must change together. Nothing here locks, so all calls
 * have to come from one thread.
 */
#include "zq_motion/character/idle_images.h"

#include "zq_motion/character/renderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <list>
#include <numeric>
#include <vector>
#include <unordered_map>

namespace zq {
namespace {

// Most recently used at the back.
struct Cache {
    std::list<std::pair<QString, IdleImages::Still>> order;
    // Holds iterators into `order`, which stay valid while other entries are added, moved or
    // removed; an entry erased from the list must leave the index too.
    std::unordered_map<QString, std::list<std::pair<QString, IdleImages::Still>>::iterator> index;
};

// Scans 32-bit pixels for any non-zero value, which in premultiplied format finds all that is not
// fully transparent. `bottom` stays -1 when nothing is found, giving a null rectangle. Both
// corners are inclusive: a single pixel at (3, 5) gives a 1 × 1 rectangle there.
QRect usedRect(const QImage &image)
{
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x]) {
                top = std::min(top, y);
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

Cache &cache()
{
    static Cache c;
    return c;
}

// Traits come from friends' profiles: the separators of the key are escaped inside every text,
// so that no value can make two different looks share an entry.
QString part(const QString &text)
{
    const auto separator = [](QChar c) { return c == u'%' || c == u'|' || c == u',' || c == u'='; };
    if (std::none_of(text.begin(), text.end(), separator))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The escape sign is escaped as well: a comma becomes "%2c", while a literal "%2c" becomes
        // "%252c", so the two stay apart. This list must match the one in `separator`.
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
    // Traits in key order, whatever order the look holds them in (sorting positions, not copies).
    const TraitList &traits = look.traits();
    std::vector<int> order(traits.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&traits](int a, int b) { return traits[size_t(a)].first < traits[size_t(b)].first; });
    QString key;
    key.reserve(64 + 24 * qsizetype(traits.size()));
    key += part(look.character());
    key += u'|';
    key += QString::number(int(look.style()));
    key += u'|';
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0)
            key += u',';
        const auto &[k, v] = traits[size_t(order[i])];
        key += part(k);
        key += u'=';
        key += part(v);
    }
    key += u'|';
    key += QString::number(std::lround(size.width()));
    key += u'x';
    key += QString::number(std::lround(size.height()));
    key += u'|';
    // 17 significant digits tell any two different doubles apart.
    key += QString::number(pixelRatio, 'g', 17);
    key += eyesClosed ? QLatin1String("|true") : QLatin1String("|false");
    key += peeking ? QLatin1String("|true") : QLatin1String("|false");
    return key;
}

QImage IdleImages::of(const CharacterLook &look, const QSizeF &size, bool eyesClosed, bool peeking, double pixelRatio)
{
    return still(look, size, eyesClosed, peeking, pixelRatio).image;
}

IdleImages::Still IdleImages::still(const CharacterLook &look, const QSizeF &size, bool eyesClosed, bool peeking, double pixelRatio)
{
    const double w = std::ceil(size.width() * pixelRatio), h = std::ceil(size.height() * pixelRatio);
    // Written as negated comparisons so that NaN is refused too. The pixel limit also keeps both
    // sides within int for the casts below.
    if (!(w >= 1) || !(h >= 1) || !std::isfinite(w * h) || w * h > kMaxPixels)
        return {};
    Cache &c = cache();
    const QString key = _key(look, size, eyesClosed, peeking, pixelRatio);
    if (auto it = c.index.find(key); it != c.index.end()) {
        // Moves the node to the recent end without copying it, so the iterator in the index
        // remains right.
        c.order.splice(c.order.end(), c.order, it->second);
        return it->second->second;
    }

    QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // A new QImage has undefined contents, and usedRect relies on untouched pixels being zero.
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
    // Set after painting: QPainter applies an image's ratio itself, so setting it earlier would
    // scale twice together with p.scale.
    image.setDevicePixelRatio(pixelRatio);
    const Still made{image, usedRect(image)};

    c.order.emplace_back(key, made);
    c.index.emplace(key, std::prev(c.order.end()));
    while (int(c.order.size()) > kCapacity) {
        // The index entry goes first, because its key is read from the list node that is then
        // removed.
        c.index.erase(c.order.front().first);
        c.order.pop_front(); // the image goes with its entry
    }
    return made;
}

int IdleImages::count()
{
    return int(cache().order.size());
}

bool IdleImages::contains(const CharacterLook &look, const QSizeF &size, bool eyesClosed, bool peeking, double pixelRatio)
{
    // Leaves the order of use alone, so asking does not protect an entry from eviction.
    return cache().index.count(_key(look, size, eyesClosed, peeking, pixelRatio)) > 0;
}

void IdleImages::clear()
{
    cache().order.clear();
    cache().index.clear();
}

} // namespace zq
