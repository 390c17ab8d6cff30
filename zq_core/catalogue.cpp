/*
 * Loads the gestures and sparks from JSON and answers look-ups on them. Control runs from
 * loadDefault, which finds the file, through fromFile, which reads it, to fromJson, which parses
 * it; what they refuse is thrown as CatalogueError. fromJson checks the shape of both lists first,
 * then reads every entry through an EntryReader that carries the entry's name for messages. The
 * result is built in a local object, so a failure never leaves a half-filled catalogue. Look-ups
 * are linear scans that return copies.
 */
#include "zq_core/catalogue.h"

#include "zq_core/assets.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zq {

// Filled during static initialisation, so a static object in another source file cannot count on
// it being ready.
const QStringList Catalogue::defaultPalette{QStringLiteral("FFF5E8"), QStringLiteral("D8EACD"), QStringLiteral("714A57")};

namespace {

// Reads one entry, naming it in every failure ("gesture 3 (\"hug\"): ...").
class EntryReader {
public:
    EntryReader(const QJsonObject &object, QString where) : _object(object), _where(std::move(where)) {}

    [[noreturn]] void fail(const QString &what) const { throw CatalogueError(_where + QStringLiteral(": ") + what); }

    QString required(const QString &key)
    {
        // A missing key yields an undefined value, which is not a string, so absent and mistyped
        // keys fail with the same message. An empty text passes.
        const QJsonValue v = _object.value(key);
        if (!v.isString())
            fail(QStringLiteral("\"%1\" must be a text").arg(key));
        // Extends the entry's name for later messages, so "id" has to be read first and only once.
        // A bad title in the third gesture then reads: gesture 3 ("hug"): "title" must be a text.
        if (key == QLatin1String("id"))
            _where += QStringLiteral(" (\"%1\")").arg(v.toString());
        return v.toString();
    }

    // The fallback covers a missing key or null only. A value of another type still fails, and an
    // empty text is returned as it is.
    QString optional(const QString &key, const QString &fallback) const
    {
        const QJsonValue v = _object.value(key);
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isString())
            fail(QStringLiteral("\"%1\" must be a text").arg(key));
        return v.toString();
    }

    // Compares with JSON true, so a missing key, null, 1 and "true" all read as false without a
    // failure.
    bool flag(const QString &key) const { return _object.value(key) == QJsonValue(true); }

    // A missing or null palette gives the default, but an empty list stays empty. Only the types
    // are checked, not the number of colours or their spelling.
    QStringList palette() const
    {
        const QJsonValue v = _object.value(QStringLiteral("palette"));
        if (v.isUndefined() || v.isNull())
            return Catalogue::defaultPalette;
        if (!v.isArray())
            fail(QStringLiteral("\"palette\" must be a list of colours"));
        QStringList colours;
        for (const QJsonValue &item : v.toArray()) {
            if (!item.isString())
                fail(QStringLiteral("every \"palette\" colour must be a text"));
            colours.append(item.toString());
        }
        return colours;
    }

private:
    QJsonObject _object;
    QString _where;
};

// Proves that every element is an object, so the toObject() calls in fromJson cannot silently turn
// something else into an empty entry. Messages count from 1, and an empty list is allowed.
QJsonArray entries(const QJsonObject &top, const QString &key)
{
    const QJsonValue v = top.value(key);
    if (!v.isArray())
        throw CatalogueError(QStringLiteral("The catalogue needs a \"%1\" list.").arg(key));
    const QJsonArray array = v.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject())
            throw CatalogueError(QStringLiteral("%1 entry %2 is not an object").arg(key).arg(i + 1));
    }
    return array;
}

} // namespace

Catalogue Catalogue::fromJson(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw CatalogueError(QStringLiteral("The catalogue is not JSON: %1 at offset %2.").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        throw CatalogueError(QStringLiteral("The catalogue must be a JSON object."));
    const QJsonObject top = doc.object();

    Catalogue catalogue;
    // Both lists are checked before any entry is read, so a missing "sparks" list is reported
    // ahead of a faulty gesture.
    const QJsonArray gestures = entries(top, QStringLiteral("gestures"));
    const QJsonArray sparks = entries(top, QStringLiteral("sparks"));
    for (qsizetype i = 0; i < gestures.size(); ++i) {
        EntryReader r(gestures.at(i).toObject(), QStringLiteral("gesture %1").arg(i + 1));
        Gesture g;
        g.id = r.required(QStringLiteral("id"));
        g.title = r.required(QStringLiteral("title"));
        g.message = r.required(QStringLiteral("message"));
        g.partnerOnly = r.flag(QStringLiteral("partnerOnly"));
        g.motion = r.optional(QStringLiteral("motion"), QStringLiteral("sway"));
        g.effect = r.optional(QStringLiteral("effect"), QString());
        catalogue._gestures.append(g);
    }
    for (qsizetype i = 0; i < sparks.size(); ++i) {
        EntryReader r(sparks.at(i).toObject(), QStringLiteral("spark %1").arg(i + 1));
        Spark s;
        s.id = r.required(QStringLiteral("id"));
        s.title = r.required(QStringLiteral("title"));
        s.detail = r.required(QStringLiteral("detail"));
        s.special = r.flag(QStringLiteral("special"));
        s.palette = r.palette();
        r.optional(QStringLiteral("motion"), QString()); // checked, not kept
        catalogue._sparks.append(s);
    }
    return catalogue;
}

Catalogue Catalogue::fromFile(const QString &path)
{
    QFile file(path);
    // The two-argument arg() fills both places in one pass, so a path that itself contains "%2" is
    // left intact.
    if (!file.open(QIODevice::ReadOnly))
        throw CatalogueError(QStringLiteral("Could not read the catalogue at %1: %2").arg(path, file.errorString()));
    return fromJson(QString::fromUtf8(file.readAll()));
}

Catalogue Catalogue::loadDefault()
{
    const QString relative = QStringLiteral("shared/catalogue.json");
    const QString path = findAsset(relative);
    if (path.isEmpty())
        throw CatalogueError(QStringLiteral("The catalogue was not found; looked for %1 in: %2")
                                 .arg(relative, assetSearchDirs().join(QStringLiteral(", "))));
    return fromFile(path);
}

// Loading does not reject duplicate ids: the earlier entry hides the later one here, while
// gesturesFor(true) still lists both.
std::optional<Gesture> Catalogue::gesture(const QString &id) const
{
    for (const Gesture &g : _gestures) {
        if (g.id == id)
            return g;
    }
    return std::nullopt;
}

std::optional<Spark> Catalogue::spark(const QString &id) const
{
    for (const Spark &s : _sparks) {
        if (s.id == id)
            return s;
    }
    return std::nullopt;
}

// An unknown id gives false, the same answer as a known spark that is not special.
bool Catalogue::isSpecial(const QString &sparkId) const
{
    const auto s = spark(sparkId);
    return s && s->special;
}

// Two passes keep file order inside each group. With a, b (partner-only), c, d (partner-only) in
// the file, a partner gets b, d, a, c and anyone else gets a, c.
QList<Gesture> Catalogue::gesturesFor(bool partner) const
{
    QList<Gesture> out;
    if (partner) {
        for (const Gesture &g : _gestures) {
            if (g.partnerOnly)
                out.append(g);
        }
    }
    for (const Gesture &g : _gestures) {
        if (!g.partnerOnly)
            out.append(g);
    }
    return out;
}

} // namespace zq
