/*
 * Checks the text encodings that other code must be able to read back byte for byte: unpadded
 * base64url, compact JSON with a chosen key order, length-limited text, and escaped identifiers.
 * Each test compares against literal output, so a change of format shows up here even if encoder
 * and decoder still agree with each other.
 */
#include "zq_core/encoding.h"
#include "zq_core/ordered_json.h"
#include "zq_core/text.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace zq;

TEST(Base64Url, RoundTripsWithoutPaddingAndReadsPaddedText)
{
    // Lengths 0 to 39 go through every remainder modulo 3, which decides how many characters the
    // last group has.
    for (int n = 0; n < 40; ++n) {
        QByteArray bytes;
        // The first byte is 251, whose top six bits are 62. Standard base64 writes that as '+', so
        // every non-empty input tests the URL alphabet.
        for (int i = 0; i < n; ++i)
            bytes += static_cast<char>((i * 97 + 251) & 0xFF);
        const QString text = base64UrlEncode(bytes);
        EXPECT_FALSE(text.contains('=')) << n;
        EXPECT_FALSE(text.contains('+') || text.contains('/')) << n;
        EXPECT_EQ(base64UrlDecode(text), bytes) << n;
        // One byte encodes to 2 characters and needs 2 signs. The outer % 4 turns 4 into 0 when
        // the length is already a multiple of four.
        const QString padded = text + QString(static_cast<int>((4 - text.size() % 4) % 4), QLatin1Char('='));
        EXPECT_EQ(base64UrlDecode(padded), bytes) << n;
    }
}

TEST(Base64Url, RejectsWhatIsNotBase64Url)
{
    // A lone "a" carries six bits, too few for a byte, so it is refused like a foreign character.
    for (const char *bad : {"ab+c", "ab/c", "a", "ab c", "é"})
        EXPECT_FALSE(base64UrlDecode(QString::fromUtf8(bad)).has_value()) << bad;
    // The sextets 62, 63 and 60 make 18 bits: FB, FF and two zero bits left over.
    EXPECT_EQ(base64UrlDecode("-_8"), QByteArray("\xfb\xff", 2));
}

TEST(OrderedJson, KeepsInsertionOrderAndWritesCompactly)
{
    auto o = OrderedJson::object({{"z", 1}, {"a", "x\"y\\\n\x01"}, {"m", OrderedJson::array({true, nullptr, 1.5})}});
    o.insert("b", OrderedJson::object({{"k", -0.25}}));
    o.insert("z", 2); // replaces in place
    EXPECT_EQ(o.toJson(), QByteArray(R"({"z":2,"a":"x\"y\\\n\u0001","m":[true,null,1.5],"b":{"k":-0.25}})"));
}

TEST(OrderedJson, NumbersAndNonAsciiMatchWhatReadersExpect)
{
    auto o = OrderedJson::object({{"big", qint64(1700000000123)}, {"t", 1700000000.5}, {"whole", 3.0}, {"emoji", "héllo 🤗"}});
    const QByteArray json = o.toJson();
    EXPECT_EQ(json, QByteArray("{\"big\":1700000000123,\"t\":1700000000.5,\"whole\":3,\"emoji\":\"h\xc3\xa9llo \xf0\x9f\xa4\x97\"}"));
    const QJsonObject back = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(back.value("emoji").toString(), QString::fromUtf8("héllo 🤗"));
    EXPECT_DOUBLE_EQ(back.value("t").toDouble(), 1700000000.5);
}

TEST(OrderedJson, EmbeddedDecodedValuesAreWrittenWithSortedKeys)
{
    // QJsonObject keeps its keys sorted, so the order in the source text is gone before
    // OrderedJson sees the value.
    const QJsonObject raw = QJsonDocument::fromJson(R"({"b":1,"a":[{"y":null,"x":"s"}]})").object();
    EXPECT_EQ(OrderedJson::object({{"raw", QJsonValue(raw)}}).toJson(), QByteArray(R"({"raw":{"a":[{"x":"s","y":null}],"b":1}})"));
}

TEST(Text, GraphemesCountAndCutWhatAPersonSeesAsOneCharacter)
{
    // Three emoji and two joiners take eight UTF-16 units but count as one, so counting units or
    // code points would fail.
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    const QString flag = QString::fromUtf8("🇫🇷");
    const QString accent = QString::fromUtf8("e\u0301");
    struct Case {
        QString text;
        int count;
        int cutTo;
        QString cut;
    } cases[] = {
        {"", 0, 3, ""},
        {"hello", 5, 3, "hel"},
        {family + "ab", 3, 1, family},
        {flag + flag, 2, 1, flag},
        {accent + "x", 2, 1, accent},
        {"abc", 3, 10, "abc"},
        {"abc", 3, 0, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.text.toStdString();
        EXPECT_EQ(graphemeCut(c.text, c.cutTo), c.cut) << c.text.toStdString();
    }
}

TEST(Text, Utf16CutNeverSplitsASurrogatePair)
{
    const QString hug = QString::fromUtf8("🤗"); // two UTF-16 units
    EXPECT_EQ(utf16Cut("ab" + hug, 3), "ab");
    EXPECT_EQ(utf16Cut("ab" + hug, 4), "ab" + hug);
    EXPECT_EQ(utf16Cut("abcdef", 4), "abcd");
    EXPECT_EQ(utf16Cut(hug + hug, 3), hug);
    EXPECT_EQ(utf16Cut("abc", 0), "");
}

TEST(Identifiers, KeyPartsEscapeEverythingOutsideTheSafeSet)
{
    EXPECT_EQ(escapeKeyPart("9F3A-b2"), "9F3A-b2");
    // Each byte outside the set becomes '_' and two upper-case hex digits of its UTF-8 form; '.'
    // is 2E.
    EXPECT_EQ(escapeKeyPart("a.b/c_d"), "a_2Eb_2Fc_5Fd");
    EXPECT_EQ(escapeKeyPart(QString::fromUtf8("é")), "_C3_A9");
    // Escaping is one-to-one: the escape character itself is escaped.
    EXPECT_NE(escapeKeyPart("_2E"), escapeKeyPart("."));
}

TEST(Identifiers, PathSegmentsCannotLeaveTheirPlace)
{
    EXPECT_EQ(pathSegment("3F2504E0-4F89-11D3-9A0C-0305E82C3301"), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    // Dots are encoded although URLs allow them plain, because ".." as a segment means the parent.
    EXPECT_EQ(pathSegment("../account"), "%2E%2E%2Faccount");
    EXPECT_EQ(pathSegment(".."), "%2E%2E");
    EXPECT_EQ(pathSegment("a b?c#d"), "a%20b%3Fc%23d");
}
