/*
 * Turns the playback and media records that members exchange into checked values and back into
 * JSON, and decides which links may be loaded. Parsing gives none for a record of the wrong shape
 * but bounds or drops details that can be mended. A media record's url goes through
 * isPlayableLink, which reads the host and has ipv4Address and isPrivateIpv4 judge numeric ones.
 * Both kinds of record are ordered by seq and then by the sender's id, so members who hold the
 * same records settle on the same one.
 */
#include "zq_watch/messages.h"

#include "zq_core/text.h"

#include <QUrl>

#include <cmath>

namespace zq {

namespace {

constexpr qint64 kMaxPos = qint64(1) << 40;   // about 35 years of film, in milliseconds
constexpr double kMaxExact = 9007199254740992.0; // 2^53: beyond it a double no longer counts whole numbers
constexpr int kMaxTitle = 120;
constexpr int kMaxLink = 2000;

// A wire number that converts to an integer without loss of meaning.
bool isBoundedNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && std::fabs(number) <= kMaxExact;
}

// Halves round away from zero. The number must already be bounded, because llround has no defined
// result for one that does not fit.
qint64 rounded(double number)
{
    return static_cast<qint64>(std::llround(number));
}

// One part of an IPv4 literal as browsers read it: 0x… hexadecimal, 0… octal, else decimal.
std::optional<quint64> ipv4Part(const QString &part)
{
    int base = 10;
    QStringView digits(part);
    // A lone 0 stays decimal. 0177 is read as octal and gives 127, 08 fails because 8 is no octal
    // digit, and a bare 0x has no digits left and gives 0. An empty part would give 0 as well, so
    // ipv4Address rules those out itself.
    if (digits.size() >= 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X')) {
        base = 16;
        digits = digits.mid(2);
    } else if (digits.size() >= 2 && digits[0] == u'0') {
        base = 8;
        digits = digits.mid(1);
    }
    quint64 value = 0;
    for (const QChar c : digits) {
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * base + digit;
        if (value > 0xFFFFFFFFull)
            value = 0x100000000ull; // too large for any part; kept from growing further
    }
    return value;
}

enum class HostKind { name, ipv4, invalid };

// Whether the host is an IPv4 literal in any of the forms a browser accepts (127.1, 2130706433,
// 0x7f.0.0.1, 0177.0.0.1 …), and the address when it is.
HostKind ipv4Address(const QString &host, quint32 *address)
{
    QStringList parts = host.split(u'.');
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    if (parts.isEmpty() || parts.last().isEmpty())
        return HostKind::name;
    // A host whose last label is a number is an address or nothing.
    const QString &last = parts.last();
    // A last label such as 08 is all digits but not valid octal. Going by ipv4Part alone would
    // class the host as a name; the digit test sends it on to be found invalid.
    bool allDigits = true;
    for (const QChar c : last)
        allDigits = allDigits && c >= u'0' && c <= u'9';
    if (!allDigits && !ipv4Part(last))
        return HostKind::name;
    if (parts.size() > 4)
        return HostKind::invalid;
    QList<quint64> numbers;
    for (const QString &part : parts) {
        if (part.isEmpty())
            return HostKind::invalid;
        const auto number = ipv4Part(part);
        if (!number)
            return HostKind::invalid;
        numbers.append(*number);
    }
    for (qsizetype i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return HostKind::invalid;
    }
    // The last part fills all the bytes the earlier ones leave. 127.1 has two parts, so spare is 3
    // and the last part must be below 2^24; a single part has 4 spare bytes and may run up to 2^32
    // - 1.
    const int spare = 5 - static_cast<int>(numbers.size());
    if (numbers.last() >= (quint64(1) << (8 * spare)))
        return HostKind::invalid;
    quint64 value = numbers.last();
    // Earlier parts fill the address from the top byte down: for 127.1 the sum is 1 + (127 << 24)
    // = 2130706433, the same address as 127.0.0.1.
    for (qsizetype i = 0; i + 1 < numbers.size(); ++i)
        value += numbers[i] << (8 * (3 - i));
    *address = static_cast<quint32>(value);
    return HostKind::ipv4;
}

bool isPrivateIpv4(quint32 address)
{
    const quint32 first = address >> 24;
    const quint32 second = (address >> 16) & 0xFF;
    return first == 0 || first == 10 || first == 127 || (first == 169 && second == 254)
        || (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168);
}

// The host is a bare domain without a leading dot; streamingService adds the dot when it looks for
// subdomains.
struct Service {
    const char *host;
    const char *name;
};

// The streaming sites' own web domains, searched in order.
constexpr Service kServices[] = {
    {"netflix.com", "Netflix"},
    {"primevideo.com", "Prime Video"},
    {"amazon.in", "Prime Video"},
    {"amazon.com", "Prime Video"},
    {"amazon.co.uk", "Prime Video"},
    {"hotstar.com", "JioHotstar"},
    {"jiocinema.com", "JioCinema"},
    {"youtube.com", "YouTube"},
    {"disneyplus.com", "Disney+"},
    {"zee5.com", "ZEE5"},
    {"sonyliv.com", "SonyLIV"},
    {"max.com", "Max"},
    {"hulu.com", "Hulu"},
    {"tv.apple.com", "Apple TV+"},
    {"mubi.com", "MUBI"},
    {"crunchyroll.com", "Crunchyroll"},
};

} // namespace

std::optional<Playback> Playback::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue pos = object.value(QLatin1String("pos"));
    const QJsonValue at = object.value(QLatin1String("at"));
    const QJsonValue seq = object.value(QLatin1String("seq"));
    const QJsonValue by = object.value(QLatin1String("by"));
    const QJsonValue playing = object.value(QLatin1String("playing"));
    // pos need only be a number, since it is clamped below. at and seq are converted without
    // clamping, so they must be bounded here.
    if (!pos.isDouble() || !isBoundedNumber(at) || !isBoundedNumber(seq) || !by.isString() || !playing.isBool())
        return std::nullopt;
    Playback record;
    record.playing = playing.toBool();
    const double position = pos.toDouble();
    // The negated test also sends NaN to 0, and the upper limit is compared before rounding, so
    // infinity never reaches llround. -5 becomes 0, 1500.6 becomes 1501 and 1e15 becomes kMaxPos.
    record.pos = !(position > 0) ? 0 : position >= double(kMaxPos) ? kMaxPos : std::min(kMaxPos, rounded(position));
    record.at = rounded(at.toDouble());
    record.seq = static_cast<qint64>(std::trunc(seq.toDouble()));
    // Ids are compared as text when seq ties, so one spelling is needed for members to agree on
    // the winner.
    record.by = by.toString().toUpper();
    // A missing or out-of-range rate leaves the default of 1.0 and does not cost the record.
    const QJsonValue rate = object.value(QLatin1String("rate"));
    if (rate.isDouble() && rate.toDouble() >= 0.25 && rate.toDouble() <= 4.0)
        record.rate = rate.toDouble();
    return record;
}

OrderedJson Playback::toJson() const
{
    OrderedJson json = OrderedJson::object({{QStringLiteral("playing"), playing},
                                            {QStringLiteral("pos"), pos},
                                            {QStringLiteral("at"), at},
                                            {QStringLiteral("seq"), seq},
                                            {QStringLiteral("by"), by}});
    if (rate != 1.0)
        json.insert(QStringLiteral("rate"), rate);
    return json;
}

qint64 Playback::positionAt(qint64 now) const
{
    if (!playing)
        return pos;
    // With pos 60000, at 1000000 and rate 1.5, a now of 1004000 gives 60000 + 4000 * 1.5 = 66000.
    // Before at the elapsed time is negative and is held at zero.
    return pos + std::max<qint64>(0, rounded(static_cast<double>(now - at) * rate));
}

bool Playback::isNewerThan(const std::optional<Playback> &other) const
{
    // The comparison is strict, so a record that arrives twice is not newer than itself. At equal
    // seq the greater id wins: seq 7 by B beats seq 7 by A.
    return !other || seq > other->seq || (seq == other->seq && by > other->by);
}

std::optional<WatchMedia> WatchMedia::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    static const QStringList kinds{QStringLiteral("file"), QStringLiteral("link"), QStringLiteral("stream"), QStringLiteral("countdown")};
    const QJsonValue kind = object.value(QLatin1String("kind"));
    const QJsonValue title = object.value(QLatin1String("title"));
    const QJsonValue by = object.value(QLatin1String("by"));
    const QJsonValue seq = object.value(QLatin1String("seq"));
    const QJsonValue dur = object.value(QLatin1String("dur"));
    if (!kind.isString() || !kinds.contains(kind.toString()) || !title.isString() || !by.isString() || !isBoundedNumber(seq))
        return std::nullopt;
    // Only a number too large to convert costs the record. A dur that is missing, of another type,
    // zero or negative just leaves the length unknown.
    if (dur.isDouble() && !isBoundedNumber(dur))
        return std::nullopt;
    WatchMedia media;
    media.kind = kind.toString();
    const QJsonValue url = object.value(QLatin1String("url"));
    if (url.isString() && isPlayableLink(url.toString()))
        media.url = url.toString();
    // A url that failed the link check counts as absent, and these two kinds mean nothing without
    // one.
    if ((media.kind == QLatin1String("link") || media.isStream()) && !media.url)
        return std::nullopt;
    media.title = utf16Cut(title.toString(), kMaxTitle);
    if (dur.isDouble() && dur.toDouble() > 0)
        media.dur = rounded(dur.toDouble());
    // A url sent along with a file or count-down does not make the record malformed, but it is
    // dropped so that toJson cannot pass it on.
    if (media.isFile() || media.isCountdown())
        media.url.reset();
    media.seq = static_cast<qint64>(std::trunc(seq.toDouble()));
    media.by = by.toString().toUpper();
    return media;
}

OrderedJson WatchMedia::toJson() const
{
    OrderedJson json = OrderedJson::object({{QStringLiteral("kind"), kind}, {QStringLiteral("title"), title}});
    if (dur)
        json.insert(QStringLiteral("dur"), *dur);
    if (url)
        json.insert(QStringLiteral("url"), *url);
    json.insert(QStringLiteral("seq"), seq);
    json.insert(QStringLiteral("by"), by);
    return json;
}

std::optional<QString> WatchMedia::service() const
{
    if (!url)
        return std::nullopt;
    return streamingService(*url);
}

bool WatchMedia::sameLengthAs(std::optional<qint64> duration) const
{
    // A dur of 0 can come out of parsing, as 0.3 rounds down to it, so it is treated as unknown
    // too. The limit below is inclusive: lengths 5000 ms apart still match, 5001 ms apart do not.
    if (!dur || !duration || *dur <= 0)
        return true;
    return std::llabs(*dur - *duration) <= 5000;
}

bool WatchMedia::isNewerThan(const std::optional<WatchMedia> &other) const
{
    return !other || seq > other->seq || (seq == other->seq && by > other->by);
}

const QStringList &watchReactions()
{
    static const QStringList reactions{QStringLiteral("\u2764\uFE0F"), QStringLiteral("😂"), QStringLiteral("😮"),
                                       QStringLiteral("😭"), QStringLiteral("🍿"), QStringLiteral("👏")};
    return reactions;
}

bool isPlayableLink(const QString &text)
{
    if (text.size() > kMaxLink)
        return false;
    const QString trimmed = text.trimmed();
    // A backslash reads as a slash to browsers, which would move the host; no link needs one.
    if (trimmed.contains(u'\\'))
        return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return false;
    // User information, even an empty one ("https://@host"), is refused as typed.
    const qsizetype start = trimmed.indexOf(QLatin1String("://"));
    if (start < 0)
        return false;
    qsizetype end = trimmed.size();
    for (const QChar stop : {u'/', u'?', u'#'}) {
        const qsizetype at = trimmed.indexOf(stop, start + 3);
        if (at >= 0)
            end = std::min(end, at);
    }
    if (trimmed.mid(start + 3, end - start - 3).contains(u'@') || !url.userInfo().isEmpty())
        return false;
    QString host = url.host(QUrl::FullyDecoded).toLower();
    // A colon in the host means an IPv6 literal. These are refused outright, since the range check
    // below knows IPv4 only.
    if (host.isEmpty() || host.contains(u':'))
        return false;
    // A final dot names the same host, so it has to go before the comparisons: localhost. must be
    // caught like localhost.
    if (host.endsWith(u'.'))
        host.chop(1);
    if (host.isEmpty() || host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))
        || host.endsWith(QLatin1String(".local")) || host.endsWith(QLatin1String(".internal")))
        return false;
    quint32 address = 0;
    switch (ipv4Address(host, &address)) {
    case HostKind::invalid:
        return false;
    case HostKind::ipv4:
        return !isPrivateIpv4(address);
    case HostKind::name:
        return true;
    }
    return false;
}

std::optional<QString> streamingService(const QString &url)
{
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid())
        return std::nullopt;
    const QString host = parsed.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    for (const Service &service : kServices) {
        const QString key = QLatin1String(service.host);
        if (host == key || host.endsWith(u'.' + key))
            return QString::fromUtf8(service.name);
    }
    return std::nullopt;
}

bool shouldCall(const QString &me, const QString &other)
{
    // For two ids that differ in more than case exactly one side gets true, so the pair agrees on
    // who calls without exchanging a message. Equal ids give false on both sides.
    return me.toUpper() < other.toUpper();
}

} // namespace zq
