#include "zq_core/assets.h"
#include "zq_core/catalogue.h"
#include "zq_core/text.h"
#include "zq_testing/test_paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

using namespace zq;

namespace {

QString catalogueText(const QString &gestures, const QString &sparks = "[]")
{
    return QStringLiteral(R"({"gestures":%1,"sparks":%2})").arg(gestures, sparks);
}

QStringList ids(const QList<Gesture> &gestures)
{
    QStringList out;
    for (const Gesture &g : gestures)
        out.append(g.id);
    return out;
}

} // namespace

TEST(Catalogue, ReadsEntriesInFileOrderAndAppliesTheDefaults)
{
    const auto c = Catalogue::fromJson(catalogueText(
        R"([{"id":"hug","title":"Hug","message":"A hug","extra":1},
            {"id":"date","title":"Date","message":"Date?","partnerOnly":true,"motion":"swing","effect":"🌹"},
            {"id":"yes","title":"Y","message":"y","partnerOnly":"yes","motion":null,"effect":null},
            {"id":"one","title":"O","message":"o","partnerOnly":1}])",
        R"([{"id":"hearts","title":"Hearts","detail":"Love","motion":"float"},
            {"id":"gift","title":"Gift","detail":"For you","special":true,"palette":["FFFFFF","000000","123456","ABCDEF"]},
            {"id":"odd","title":"Odd","detail":"d","special":"true","palette":null}])"));

    ASSERT_EQ(c.gestures().size(), 4);
    EXPECT_EQ(c.gestures().at(0), (Gesture{"hug", "Hug", "A hug", false, "sway", ""}));
    EXPECT_EQ(c.gestures().at(1), (Gesture{"date", "Date", "Date?", true, "swing", "🌹"}));
    EXPECT_EQ(c.gestures().at(2), (Gesture{"yes", "Y", "y", false, "sway", ""}));
    EXPECT_FALSE(c.gestures().at(3).partnerOnly);

    ASSERT_EQ(c.sparks().size(), 3);
    EXPECT_EQ(c.sparks().at(0), (Spark{"hearts", "Hearts", "Love", false, {"FFF5E8", "D8EACD", "714A57"}}));
    EXPECT_EQ(c.sparks().at(1), (Spark{"gift", "Gift", "For you", true, {"FFFFFF", "000000", "123456", "ABCDEF"}}));
    EXPECT_EQ(c.sparks().at(2).palette, Catalogue::defaultPalette);
    EXPECT_FALSE(c.sparks().at(2).special);
    EXPECT_TRUE(c.isSpecial("gift"));
    EXPECT_FALSE(c.isSpecial("hearts"));
    EXPECT_FALSE(c.isSpecial("nothing"));
}

TEST(Catalogue, RefusesEveryMalformedFile)
{
    const QString ok = R"("id":"a","title":"A","message":"m")";
    const QString okSpark = R"("id":"s","title":"S","detail":"d")";
    const QString cases[] = {
        "not json",
        "[]",
        R"({"sparks":[]})",
        R"({"gestures":[]})",
        R"({"gestures":null,"sparks":[]})",
        catalogueText("{}"),
        catalogueText("[]", R"({"a":1})"),
        catalogueText("[1]"),
        catalogueText("[null]"),
        catalogueText("[]", "[[]]"),
        catalogueText(R"([{"title":"A","message":"m"}])"),
        catalogueText(R"([{"id":"a","message":"m"}])"),
        catalogueText(R"([{"id":"a","title":"A"}])"),
        catalogueText(R"([{"id":null,"title":"A","message":"m"}])"),
        catalogueText(R"([{"id":5,"title":"A","message":"m"}])"),
        catalogueText(R"([{"id":"a","title":["A"],"message":"m"}])"),
        catalogueText(QStringLiteral("[{%1,\"motion\":3}]").arg(ok)),
        catalogueText(QStringLiteral("[{%1,\"effect\":false}]").arg(ok)),
        catalogueText("[]", R"([{"id":"s","title":"S"}])"),
        catalogueText("[]", R"([{"id":"s","title":1,"detail":"d"}])"),
        catalogueText("[]", QStringLiteral("[{%1,\"palette\":[\"FFFFFF\",1,\"000000\"]}]").arg(okSpark)),
        catalogueText("[]", QStringLiteral("[{%1,\"palette\":\"FFFFFF\"}]").arg(okSpark)),
        catalogueText("[]", QStringLiteral("[{%1,\"motion\":4}]").arg(okSpark)),
    };
    for (const QString &text : cases)
        EXPECT_THROW(Catalogue::fromJson(text), CatalogueError) << text.toStdString();

    // The message says where the fault is.
    try {
        Catalogue::fromJson(catalogueText(QStringLiteral("[{%1},{%2,\"motion\":3}]").arg(ok, ok)));
        FAIL();
    } catch (const CatalogueError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), R"(gesture 2 ("a"): "motion" must be a text)");
    }
}

TEST(Catalogue, LooksUpExactlyAndOffersPartnerGesturesFirst)
{
    const auto c = Catalogue::fromJson(catalogueText(
        R"([{"id":"hug","title":"first","message":"m"},
            {"id":"cuddle","title":"C","message":"m","partnerOnly":true},
            {"id":"wave","title":"W","message":"m"},
            {"id":"hug","title":"second","message":"m"},
            {"id":"loveyou","title":"L","message":"m","partnerOnly":true}])",
        R"([{"id":"stars","title":"S","detail":"d"}])"));

    EXPECT_EQ(c.gesture("hug")->title, "first");
    EXPECT_EQ(c.gesture("Hug"), std::nullopt);
    EXPECT_EQ(c.gesture(""), std::nullopt);
    EXPECT_EQ(c.spark("stars")->title, "S");
    EXPECT_EQ(c.spark("Stars"), std::nullopt);

    EXPECT_EQ(ids(c.gesturesFor(true)), (QStringList{"cuddle", "loveyou", "hug", "wave", "hug"}));
    EXPECT_EQ(ids(c.gesturesFor(false)), (QStringList{"hug", "wave", "hug"}));

    const auto plain = Catalogue::fromJson(catalogueText(R"([{"id":"b","title":"B","message":"m"},{"id":"a","title":"A","message":"m"}])"));
    EXPECT_EQ(ids(plain.gesturesFor(true)), (QStringList{"b", "a"}));
    EXPECT_EQ(ids(plain.gesturesFor(false)), (QStringList{"b", "a"}));
}

namespace {

double luminance(const QString &hex)
{
    const auto channel = [&](int i) {
        const double c = hex.mid(i, 2).toInt(nullptr, 16) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(0) + 0.7152 * channel(2) + 0.0722 * channel(4);
}

} // namespace

TEST(Catalogue, TheShippedFileIsCompleteAndValid)
{
    const QString path = QDir(zq::testing::sourceDir()).filePath("assets/shared/catalogue.json");
    const Catalogue c = Catalogue::fromFile(path);

    const QSet<QString> motions{"sway",  "swaySlow", "hop",    "hopBig", "nod",   "nodSlow",    "lean",   "shake",
                                "shakeSlow", "droop", "breathe", "squash", "float", "jab",      "clap",   "bow",
                                "peek",  "giggle",   "wiggle", "swing",  "dance", "lookAround", "jig",    "pulse",
                                "salute", "wave",    "tilt",   "nudge",  "sink",  "stretch"};
    ASSERT_EQ(motions.size(), 30);

    QStringList gestureIds;
    int partnerOnly = 0;
    for (const Gesture &g : c.gestures()) {
        SCOPED_TRACE(g.id.toStdString());
        gestureIds.append(g.id);
        EXPECT_FALSE(g.title.trimmed().isEmpty());
        EXPECT_FALSE(g.message.trimmed().isEmpty());
        EXPECT_LE(graphemeCount(g.message), 120);
        EXPECT_TRUE(motions.contains(g.motion)) << g.motion.toStdString();
        EXPECT_FALSE(g.effect.isEmpty());
        EXPECT_LE(graphemeCount(g.effect), 1); // one particle symbol
        partnerOnly += g.partnerOnly;
    }
    EXPECT_EQ(QSet<QString>(gestureIds.begin(), gestureIds.end()).size(), gestureIds.size()) << "ids are unique";
    for (const QString id : {"hug", "wave", "loveyou", "laugh", "shy", "sob", "cookie", "applause", "cheer"})
        EXPECT_TRUE(c.gesture(id).has_value()) << id.toStdString();
    EXPECT_GT(partnerOnly, 0);
    EXPECT_FALSE(c.gesture("hug")->partnerOnly); // the welcome hug and quick hug go to anyone
    EXPECT_FALSE(c.gesture("wave")->partnerOnly);

    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    QStringList sparkIds;
    int special = 0;
    for (const Spark &s : c.sparks()) {
        SCOPED_TRACE(s.id.toStdString());
        sparkIds.append(s.id);
        EXPECT_FALSE(s.title.trimmed().isEmpty());
        EXPECT_FALSE(s.detail.trimmed().isEmpty());
        ASSERT_GE(s.palette.size(), 3);
        for (const QString &colour : s.palette)
            EXPECT_TRUE(hex.match(colour).hasMatch()) << colour.toStdString();
        // Colour 3 is the ink of texts on cards of colour 1: it must stay readable.
        const double a = luminance(s.palette[0]), b = luminance(s.palette[2]);
        EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5);
        special += s.special;
    }
    // That these are the scene table's sparks, each once in the table's order, is checked beside the table.
    EXPECT_GT(special, 0);
    EXPECT_LT(special, sparkIds.size());
}

TEST(Assets, TheEnvironmentFolderComesFirstAndTheSourceTreeIsTheLastResort)
{
    const QByteArray saved = qgetenv("ZQ_ASSETS_DIR");
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("shared");
    QFile own(dir.filePath("shared/catalogue.json"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write(catalogueText(R"([{"id":"hug","title":"Mine","message":"m"}])").toUtf8());
    own.close();

    qputenv("ZQ_ASSETS_DIR", dir.path().toUtf8());
    EXPECT_EQ(assetSearchDirs().first(), QDir::cleanPath(dir.path()));
    EXPECT_EQ(findAsset("shared/catalogue.json"), QFileInfo(own).absoluteFilePath());
    EXPECT_EQ(Catalogue::loadDefault().gesture("hug")->title, "Mine");

    // A file the folder does not hold is looked for further on.
    const QString shipped = QDir(zq::testing::sourceDir()).filePath("assets/shared/catalogue.json");
    QFile::remove(own.fileName());
    EXPECT_EQ(QFileInfo(findAsset("shared/catalogue.json")).canonicalFilePath(), QFileInfo(shipped).canonicalFilePath());
    EXPECT_EQ(findAsset("shared/no-such-file.json"), QString());

    if (saved.isNull())
        qunsetenv("ZQ_ASSETS_DIR");
    else
        qputenv("ZQ_ASSETS_DIR", saved);
    EXPECT_EQ(Catalogue::loadDefault().gestures().size(), 34);
}

TEST(MomentText, ACutTo120KeepsWholeUserPerceivedCharacters)
{
    QString hearts;
    for (int i = 0; i < 130; ++i)
        hearts += QString::fromUtf8("❤️"); // two code units each, one character
    const QString cut = graphemeCut(hearts, 120);
    EXPECT_EQ(graphemeCount(cut), 120);
    EXPECT_EQ(cut, hearts.left(240));
}
