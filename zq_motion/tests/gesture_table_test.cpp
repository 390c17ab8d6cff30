#include "zq_motion/character/rig.h"
#include "zq_motion/pose.h"

#include "zq_core/catalogue.h"

#include "zq_testing/test_paths.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace zq;

namespace {

QString number(double value)
{
    return QString::number(value, 'g', 17);
}

QString point(QPointF p)
{
    return number(p.x()) + u',' + number(p.y());
}

// Every field of a sample, exactly.
QString describe(const QString &gesture, double t, bool reduced)
{
    const Rig r = Rig::sample(gesture, t, reduced);
    return QStringList{gesture + (reduced ? QStringLiteral(" reduced ") : QStringLiteral(" ")) + QString::number(t) + u':',
                       point(r.leftHand), point(r.rightHand), point(r.leftElbow), point(r.rightElbow), number(r.tilt),
                       number(r.bob), number(r.lean), number(r.eyes), number(r.effect), u'[' + r.hand + u']',
                       u'[' + r.mouth + u']', u'[' + r.prop + u']', QString::number(r.openHands),
                       QString::number(r.claspedHands)}
        .join(u' ');
}

// The frames of the gestures through the whole window, with the uploaded picture each one shows,
// one line each.
QStringList frames(const QStringList &ids)
{
    QStringList lines;
    for (const QString &id : ids) {
        for (double t : {0.3, 0.8, 1.5, 2.5, 4.0, 5.2})
            lines << describe(id, t, false);
        lines << describe(id, 0.8, true);
        lines << id + QStringLiteral(" uploaded: ") + uploadedPoseFor(id);
    }
    return lines;
}

} // namespace

// The gestures' frames are pinned: a change to the table or to the sampling that moves any value of
// a recorded gesture shows here; a new row needs no new record. The lines of every gesture (with rest
// and an unknown identifier) are written beside the pictures, to compare or to record.
TEST(GestureTable, FramesAreThePinnedOnes)
{
    QStringList all = Rig::gestures();
    all << QStringLiteral("idle") << QStringLiteral("no-such-gesture");
    QFile out(QDir(zq::testing::outputDir(QStringLiteral("motion"))).filePath(QStringLiteral("gesture_frames.txt")));
    if (out.open(QIODevice::WriteOnly | QIODevice::Text))
        out.write((frames(all).join(u'\n') + u'\n').toUtf8());

    QFile file(zq::testing::sourceDir() + QStringLiteral("/zq_motion/tests/data/gesture_frames.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << file.fileName().toStdString();
    const QStringList expected = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QStringList recorded;
    for (const QString &line : expected)
        if (const QString id = line.section(u' ', 0, 0); !recorded.contains(id))
            recorded << id;
    // A recorded gesture that left the table would play as rest: say so plainly.
    for (const QString &id : recorded) {
        if (id != QLatin1String("idle") && id != QLatin1String("no-such-gesture")) {
            EXPECT_TRUE(Rig::gestures().contains(id)) << id.toStdString();
        }
    }

    const QStringList actual = frames(recorded);
    ASSERT_EQ(actual.size(), expected.size());
    int differing = 0;
    for (qsizetype i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i] && ++differing <= 5)
            ADD_FAILURE() << "expected " << expected[i].toStdString() << "\n     got " << actual[i].toStdString();
    EXPECT_EQ(differing, 0);
}

// Every gesture of the shipped catalogue has its row in the table, and the table has no other.
TEST(GestureTable, HoldsExactlyTheCataloguesGestures)
{
    const Catalogue catalogue = Catalogue::fromFile(zq::testing::sourceDir() + QStringLiteral("/assets/shared/catalogue.json"));
    QSet<QString> offered;
    for (const Gesture &gesture : catalogue.gestures())
        offered.insert(gesture.id);
    const QStringList &table = Rig::gestures();
    EXPECT_EQ(QSet<QString>(table.begin(), table.end()).size(), table.size()) << "ids are unique";
    EXPECT_EQ(QSet<QString>(table.begin(), table.end()), offered);
}
