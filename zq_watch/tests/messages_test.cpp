// The records of the watch party and their wire form, the link check and the streaming sites.

#include "zq_watch/messages.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zq;

namespace {

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QJsonObject playbackJson()
{
    return json(R"({"playing":true,"pos":1500,"at":1800000000000,"seq":3,"by":"ada"})");
}

QJsonObject mediaJson(const char *kind = "link")
{
    QJsonObject m = json(R"({"title":"Film","dur":5400000,"url":"https://cdn.example.com/film.mp4","seq":4,"by":"bo"})");
    m.insert("kind", QString::fromLatin1(kind));
    return m;
}

QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

const double kTwo53 = 9007199254740992.0;
const double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(Playback, ReadsTheWireFormAndUpperCasesTheMember)
{
    const auto record = Playback::fromJson(playbackJson());
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->playing);
    EXPECT_EQ(record->pos, 1500);
    EXPECT_EQ(record->at, 1800000000000);
    EXPECT_EQ(record->seq, 3);
    EXPECT_EQ(record->by, "ADA");
    EXPECT_EQ(record->rate, 1.0);
}

TEST(Playback, MalformedRecordsAreDroppedAndOutOfRangeValuesBounded)
{
    struct Case {
        const char *name;
        QString key;
        QJsonValue value;
        bool kept;
        qint64 pos = 1500;
        double rate = 1.0;
        qint64 seq = 3;
    };
    const Case cases[] = {
        {"pos missing", "pos", QJsonValue::Undefined, false},
        {"at a string", "at", "1800000000000", false},
        {"seq missing", "seq", QJsonValue::Undefined, false},
        {"by a number", "by", 7, false},
        {"playing a string", "playing", "true", false},
        {"negative pos", "pos", -300, true, 0},
        {"pos beyond 2^40", "pos", 2e12, true, qint64(1) << 40},
        {"pos infinite", "pos", kInfinity, true, qint64(1) << 40},
        {"pos rounded", "pos", 1500.6, true, 1501},
        {"rate 5", "rate", 5, true, 1500, 1.0},
        {"rate 0.25", "rate", 0.25, true, 1500, 0.25},
        {"rate 4", "rate", 4, true, 1500, 4.0},
        {"rate as text", "rate", "2", true, 1500, 1.0},
        {"seq truncated", "seq", 3.9, true, 1500, 1.0, 3},
        // Numbers beyond exact integers would make conversions undefined and seq + 1 overflow.
        {"at 1e300", "at", 1e300, false},
        {"at infinite", "at", kInfinity, false},
        {"at not a number", "at", std::nan(""), false},
        {"at just past 2^53", "at", kTwo53 * 2, false},
        {"at at -2^53", "at", -kTwo53, true},
        {"seq 1e300", "seq", 1e300, false},
        {"seq at 2^53", "seq", kTwo53, true, 1500, 1.0, qint64(kTwo53)},
    };
    for (const Case &c : cases) {
        const auto record = Playback::fromJson(with(playbackJson(), c.key, c.value));
        EXPECT_EQ(record.has_value(), c.kept) << c.name;
        if (!record || !c.kept)
            continue;
        EXPECT_EQ(record->pos, c.pos) << c.name;
        EXPECT_EQ(record->rate, c.rate) << c.name;
        EXPECT_EQ(record->seq, c.seq) << c.name;
    }
    EXPECT_FALSE(Playback::fromJson(QJsonValue(QJsonArray())));
}

TEST(Playback, WritesItsKeysInOrderWithTheRateOnlyWhenItIsNotOne)
{
    Playback record{true, 1500, 1800000000000, 1.0, 3, "ADA"};
    EXPECT_EQ(record.toJson().toJson(), R"({"playing":true,"pos":1500,"at":1800000000000,"seq":3,"by":"ADA"})");
    record.rate = 1.5;
    EXPECT_EQ(record.toJson().toJson(), R"({"playing":true,"pos":1500,"at":1800000000000,"seq":3,"by":"ADA","rate":1.5})");
}

TEST(Playback, PositionRunsOnlyWhilePlayingAndNotBeforeItsStart)
{
    const Playback playing{true, 1000, 50000, 1.5, 1, "A"};
    EXPECT_EQ(playing.positionAt(52000), 1000 + 3000);
    EXPECT_EQ(playing.positionAt(47000), 1000); // a count-down still running
    const Playback paused{false, 1000, 50000, 1.0, 1, "A"};
    EXPECT_EQ(paused.positionAt(90000), 1000);
}

TEST(Records, NewerMeansAHigherSeqThenTheLaterMember)
{
    const Playback a{false, 0, 0, 1.0, 5, "ADA"};
    const Playback b{false, 0, 0, 1.0, 5, "BO"};
    const Playback c{false, 0, 0, 1.0, 6, "ADA"};
    EXPECT_TRUE(b.isNewerThan(a));
    EXPECT_FALSE(a.isNewerThan(b));
    EXPECT_TRUE(c.isNewerThan(b));
    EXPECT_FALSE(a.isNewerThan(a));
    EXPECT_TRUE(a.isNewerThan(std::nullopt));
    WatchMedia m{"file", "x", std::nullopt, std::nullopt, 5, "ADA"};
    WatchMedia n = m;
    n.by = "BO";
    EXPECT_TRUE(n.isNewerThan(m));
    EXPECT_FALSE(m.isNewerThan(m));
}

TEST(WatchMedia, ReadsLinksFilesStreamsAndCountdowns)
{
    const auto link = WatchMedia::fromJson(mediaJson("link"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->url, "https://cdn.example.com/film.mp4");
    EXPECT_EQ(link->dur, 5400000);
    EXPECT_EQ(link->by, "BO");
    EXPECT_FALSE(link->service());

    QJsonObject streamJson = with(mediaJson("stream"), "url", "https://www.netflix.com/watch/80100172");
    const auto stream = WatchMedia::fromJson(streamJson);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->isStream());
    EXPECT_EQ(stream->service(), "Netflix");

    // A file or a count-down never carries a link, even a good one.
    for (const char *kind : {"file", "countdown"}) {
        const auto media = WatchMedia::fromJson(mediaJson(kind));
        ASSERT_TRUE(media) << kind;
        EXPECT_FALSE(media->url) << kind;
    }
}

TEST(WatchMedia, DropsWholeWhatCannotBeShownAndBoundsTheRest)
{
    struct Case {
        const char *name;
        QJsonObject value;
        bool kept;
    };
    const Case dropped[] = {
        {"plain http link", with(mediaJson("link"), "url", "http://cdn.example.com/film.mp4"), false},
        {"link to a home network", with(mediaJson("link"), "url", "https://192.168.1.5/film.mp4"), false},
        {"link to loopback written short", with(mediaJson("link"), "url", "https://127.1/film.mp4"), false},
        {"stream without url", with(mediaJson("stream"), "url", QJsonValue::Undefined), false},
        {"unknown kind", mediaJson("tape"), false},
        {"title a number", with(mediaJson(), "title", 3), false},
        {"seq missing", with(mediaJson(), "seq", QJsonValue::Undefined), false},
        {"dur 1e300", with(mediaJson(), "dur", 1e300), false},
        {"seq infinite", with(mediaJson(), "seq", kInfinity), false},
        {"file with a bad link", with(mediaJson("file"), "url", "http://x"), true},
    };
    for (const Case &c : dropped)
        EXPECT_EQ(WatchMedia::fromJson(c.value).has_value(), c.kept) << c.name;

    EXPECT_FALSE(WatchMedia::fromJson(with(mediaJson(), "dur", 0))->dur);
    EXPECT_FALSE(WatchMedia::fromJson(with(mediaJson(), "dur", -5))->dur);
    EXPECT_EQ(WatchMedia::fromJson(with(mediaJson(), "dur", 90.6))->dur, 91);

    const QString title121(121, u'a');
    EXPECT_EQ(WatchMedia::fromJson(with(mediaJson(), "title", title121))->title, QString(120, u'a'));
    // 119 letters and an emoji are 121 code units: the cut must not keep half the emoji.
    const QString emojiTitle = QString(119, u'a') + QStringLiteral("😀");
    ASSERT_EQ(emojiTitle.size(), 121);
    const QString cut = WatchMedia::fromJson(with(mediaJson(), "title", emojiTitle))->title;
    EXPECT_EQ(cut, QString(119, u'a'));
    EXPECT_FALSE(cut.back().isSurrogate());
}

TEST(WatchMedia, WritesItsKeysInOrderAndComparesLengths)
{
    WatchMedia media{"link", "Film", 5400000, QStringLiteral("https://cdn.example.com/f.mp4"), 4, "BO"};
    EXPECT_EQ(media.toJson().toJson(), R"({"kind":"link","title":"Film","dur":5400000,"url":"https://cdn.example.com/f.mp4","seq":4,"by":"BO"})");
    WatchMedia countdown{"countdown", "Match", std::nullopt, std::nullopt, 2, "ADA"};
    EXPECT_EQ(countdown.toJson().toJson(), R"({"kind":"countdown","title":"Match","seq":2,"by":"ADA"})");

    EXPECT_FALSE(media.sameLengthAs(5400000 + 6000));
    EXPECT_TRUE(media.sameLengthAs(5400000 + 5000));
    EXPECT_TRUE(media.sameLengthAs(5400000 - 5000));
    EXPECT_TRUE(media.sameLengthAs(std::nullopt));
    EXPECT_TRUE(countdown.sameLengthAs(100));
}

TEST(PlayableLink, OnlyHttpsLinksToPublicHosts)
{
    struct Case {
        QString text;
        bool playable;
    };
    const Case cases[] = {
        {"https://cdn.example.com:8443/film.mp4", true},
        {"  https://cdn.example.com/film.mp4  ", true},
        {"https://example.com./film.mp4", true},
        {"https://8.8.8.8/v.mp4", true},
        {"https://172.15.0.1/v.mp4", true},
        {"https://172.32.0.1/v.mp4", true},
        {"http://cdn.example.com/film.mp4", false},
        {"ftp://cdn.example.com/film.mp4", false},
        {"https://user:pass@cdn.example.com/film.mp4", false},
        {"https://@cdn.example.com/film.mp4", false},
        {"https://[::1]/film.mp4", false},
        {"https://[2001:db8::1]/film.mp4", false},
        {"https://10.0.0.2/film.mp4", false},
        {"https://172.20.1.1/film.mp4", false},
        {"https://192.168.1.5/film.mp4", false},
        {"https://169.254.169.254/latest", false},
        {"https://0.0.0.0/film.mp4", false},
        {"https://127.0.0.1/film.mp4", false},
        {"https://127.0.0.1./film.mp4", false},
        {"https://localhost/film.mp4", false},
        {"https://LOCALHOST./film.mp4", false},
        {"https://media.local/film.mp4", false},
        {"https://nas.internal/film.mp4", false},
        // Loopback and private addresses in every form a browser reads.
        {"https://127.1/film.mp4", false},
        {"https://2130706433/film.mp4", false},
        {"https://0x7f.0.0.1/film.mp4", false},
        {"https://0177.0.0.1/film.mp4", false},
        {"https://10.1/film.mp4", false},
        {"https://0xa000001/film.mp4", false},
        {"https://3232235777/film.mp4", false},
        {"https://１２７.０.０.１/film.mp4", false},
        {"https://cdn.example.com\\@127.0.0.1/film.mp4", false},
        {"https://", false},
        {"not a link", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isPlayableLink(c.text), c.playable) << c.text.toStdString();

    const QString base = QStringLiteral("https://cdn.example.com/");
    const QString longest = base + QString(2000 - base.size(), u'a');
    EXPECT_TRUE(isPlayableLink(longest));
    EXPECT_FALSE(isPlayableLink(longest + u'a'));
    // Counted before trimming: blanks around a link count too.
    EXPECT_FALSE(isPlayableLink(QStringLiteral(" ") + longest));
}

TEST(StreamingService, MatchesASiteOrAnyOfItsSubdomains)
{
    struct Case {
        QString url;
        std::optional<QString> service;
    };
    const Case cases[] = {
        {"https://netflix.com/watch/1", QStringLiteral("Netflix")},
        {"https://www.NETFLIX.com/watch/1", QStringLiteral("Netflix")},
        {"https://notnetflix.com/watch/1", std::nullopt},
        {"https://netflix.com.evil.example/watch/1", std::nullopt},
        {"https://www.primevideo.com/detail/1", QStringLiteral("Prime Video")},
        {"https://www.amazon.co.uk/gp/video/detail/1", QStringLiteral("Prime Video")},
        {"https://www.amazon.in/gp/video/detail/1", QStringLiteral("Prime Video")},
        {"https://www.hotstar.com/in/1", QStringLiteral("JioHotstar")},
        {"https://m.youtube.com/watch?v=1", QStringLiteral("YouTube")},
        {"https://www.disneyplus.com/video/1", QStringLiteral("Disney+")},
        {"https://play.max.com/video/1", QStringLiteral("Max")},
        {"https://tv.apple.com/show/1", QStringLiteral("Apple TV+")},
        {"https://www.apple.com/tv", std::nullopt},
        {"https://mubi.com/films/1", QStringLiteral("MUBI")},
        {"https://www.crunchyroll.com/watch/1", QStringLiteral("Crunchyroll")},
        {"no host at all", std::nullopt},
        {"https://", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(streamingService(c.url), c.service) << c.url.toStdString();
}

TEST(ShouldCall, TheMemberWhoseIdSortsFirstCalls)
{
    EXPECT_TRUE(shouldCall("AAA", "BBB"));
    EXPECT_FALSE(shouldCall("BBB", "AAA"));
    EXPECT_FALSE(shouldCall("AAA", "AAA"));
    // Whatever case the ids arrive in, both sides agree.
    EXPECT_TRUE(shouldCall("a1", "B0"));
    EXPECT_FALSE(shouldCall("B0", "a1"));
}
