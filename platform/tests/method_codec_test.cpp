#include "platform/method_channel.h"

#include <gtest/gtest.h>

using namespace zq;

// The codec's bytes are QDataStream at version Qt_6_4 (20), big-endian, written here by hand:
//   QString   quint32 length in bytes, then UTF-16BE (a null string is ff ff ff ff)
//   QVariant  quint32 type id, qint8 null flag, then the value (an invalid variant: id 0, flag 1)
//             ids: Bool 1, Int 2, QVariantMap 8, QVariantList 9, QString 10
//   bool      one byte; int  qint32
//   map       quint32 count, then key and value per entry in key order; list  quint32 count, items
//   a call    the method name (QString), then the argument (QVariant)
//   a result  quint8 0 and the value (QVariant; none is the invalid variant), or quint8 1, code and
//             message (QStrings); not implemented is no bytes at all
namespace {

QByteArray bytes(const char *hex) { return QByteArray::fromHex(hex); }

} // namespace

TEST(MethodCodec, CallsHaveTheirFixedBytes)
{
    QVariantMap map;
    map.insert("b", "x");
    map.insert("a", 1);
    struct Case {
        MethodCall call;
        QByteArray encoded;
    } cases[] = {
        {{"reopen", QVariant()},
         bytes("0000000c 0072 0065 006f 0070 0065 006e"
               "00000000 01")},
        {{"watch", true},
         bytes("0000000a 0077 0061 0074 0063 0068"
               "00000001 00 01")},
        {{"set", 42},
         bytes("00000006 0073 0065 0074"
               "00000002 00 0000002a")},
        {{"open", QStringLiteral("é")},
         bytes("00000008 006f 0070 0065 006e"
               "0000000a 00 00000002 00e9")},
        {{"open", map},
         bytes("00000008 006f 0070 0065 006e"
               "00000008 00 00000002"
               "00000002 0061  00000002 00 00000001"      // "a": 1
               "00000002 0062  0000000a 00 00000002 0078")}, // "b": "x"
        {{"list", QVariantList{QStringLiteral("a"), 2}},
         bytes("00000008 006c 0069 0073 0074"
               "00000009 00 00000002"
               "0000000a 00 00000002 0061"
               "00000002 00 00000002")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call.method.toStdString());
        EXPECT_EQ(MethodCodec::encodeCall(c.call).toHex(' '), c.encoded.toHex(' '));
        const std::optional<MethodCall> decoded = MethodCodec::decodeCall(c.encoded);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->method, c.call.method);
        EXPECT_EQ(decoded->argument, c.call.argument);
        EXPECT_EQ(decoded->argument.typeId(), c.call.argument.typeId());
    }
}

TEST(MethodCodec, ResultsHaveTheirFixedBytes)
{
    struct Case {
        const char *name;
        MethodResult result;
        QByteArray encoded;
    } cases[] = {
        {"a string", MethodResult::of(QStringLiteral("ok")), bytes("00 0000000a 00 00000004 006f 006b")},
        {"an int", MethodResult::of(7), bytes("00 00000002 00 00000007")},
        {"a bool", MethodResult::of(false), bytes("00 00000001 00 00")},
        {"a list", MethodResult::of(QVariantList{1}), bytes("00 00000009 00 00000001 00000002 00 00000001")},
        {"no value", MethodResult::none(), bytes("00 00000000 01")},
        {"not implemented", MethodResult::notImplemented(), QByteArray()},
        {"an error", MethodResult::error("busy", "Try later"),
         bytes("01 00000008 0062 0075 0073 0079"
               "00000012 0054 0072 0079 0020 006c 0061 0074 0065 0072")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MethodCodec::encodeResult(c.result).toHex(' '), c.encoded.toHex(' '));
        EXPECT_EQ(MethodCodec::decodeResult(c.encoded), c.result);
    }
}

TEST(MethodCodec, UnreadableBytesAreNeitherACallNorAValue)
{
    // A call without a method name, and one cut off inside its name.
    EXPECT_FALSE(MethodCodec::decodeCall(bytes("00000000 00000000 01")).has_value());
    EXPECT_FALSE(MethodCodec::decodeCall(bytes("0000000c 0072 0065")).has_value());
    // A value cut off inside its int.
    const MethodResult cut = MethodCodec::decodeResult(bytes("00 00000002 00 0000"));
    EXPECT_EQ(cut.kind, MethodResult::Kind::error);
    EXPECT_EQ(cut.errorCode, "codec");
}
