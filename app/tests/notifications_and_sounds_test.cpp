/*
 * Tests notification text and delivery against a recording fake service, and reads the shipped pop
 * sound's bytes to check its format, length and loudness. The notifier asks for the service's
 * capabilities before its first notification, and the answer decides whether the body is escaped.
 * A failed ask leaves that notifier silent from then on.
 */
#include "app/services/audio_sounds.h"
#include "app/services/system_notifier.h"
#include "platform/notification_service.h"
#include "zq_core/assets.h"
#include "zq_testing/run_task.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace zq;
using namespace zq::testing;

namespace {

class FakeNotifications final : public NotificationService {
public:
    bool answers = true;
    QStringList offered;
    int asked = 0;
    QList<QPair<QString, QString>> shown;

    QCoro::Task<QStringList> capabilities() override
    {
        // Counted before the failure check, so an ask that fails is counted too.
        ++asked;
        // The co_return below makes this a coroutine, so the exception is kept in the task and
        // comes out where the task is awaited, not at the call.
        if (!answers)
            throw NotificationFailure("no such service");
        co_return offered;
    }
    QCoro::Task<void> notify(QString title, QString body) override
    {
        shown.append({title, body});
        co_return;
    }
};

} // namespace

TEST(SystemNotifier, BodiesAreCutToOneHundredTwentyCharactersAndEscapedWhereMarkupIsRead)
{
    // One family is three emoji held together by two joiners: 8 UTF-16 units, but one character to
    // the reader. 130 families must become 120 whole ones; a cut at 120 units would keep only 15.
    const QString family = QStringLiteral("👨‍👩‍👧");
    QString longText;
    for (int i = 0; i < 130; ++i)
        longText += family;
    EXPECT_EQ(SystemNotifier::bodyFor(longText, {}), QString(family).repeated(120));
    const QString tag = QStringLiteral("<b>hi</b> & bye");
    EXPECT_EQ(SystemNotifier::bodyFor(tag, {}), tag);
    EXPECT_EQ(SystemNotifier::bodyFor(tag, {QStringLiteral("body"), QStringLiteral("body-markup")}),
              QStringLiteral("&lt;b&gt;hi&lt;/b&gt; &amp; bye"));
}

TEST(SystemNotifier, TheServiceIsAskedOnceAndWhenItDoesNotAnswerNothingIsEverShown)
{
    FakeNotifications service;
    service.offered = {QStringLiteral("body-markup")};
    SystemNotifier notifier(&service);
    // `show` takes the body first and the title second, while the fake records title then body,
    // hence the order of the pair expected below.
    runTask(notifier.show(QStringLiteral("a < b"), QStringLiteral("Ada")));
    runTask(notifier.show(QStringLiteral("again"), QStringLiteral("Ada")));
    EXPECT_EQ(service.asked, 1);
    ASSERT_EQ(service.shown.size(), 2);
    EXPECT_EQ(service.shown.constFirst(), qMakePair(QStringLiteral("Ada"), QStringLiteral("a &lt; b")));

    FakeNotifications absent;
    absent.answers = false;
    SystemNotifier silent(&absent);
    runTask(silent.show(QStringLiteral("one"), QStringLiteral("t")));
    runTask(silent.show(QStringLiteral("two"), QStringLiteral("t")));
    EXPECT_EQ(absent.asked, 1);
    EXPECT_TRUE(absent.shown.isEmpty());
}

// The shipped pop: a short, soft, mono sound that starts and ends in silence and never clips.
TEST(AudioSounds, TheShippedPopIsShortSoftMonoAndUnclipped)
{
    const QString path = findAsset(QStringLiteral("sounds/pop.wav"));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(AudioSounds().popFile(), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 44);
    ASSERT_EQ(bytes.left(4), QByteArray("RIFF"));
    ASSERT_EQ(bytes.mid(8, 4), QByteArray("WAVE"));
    // Reads without a bounds check, so the size assertion above has to come first.
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    EXPECT_EQ(u16(20), 1); // PCM
    EXPECT_EQ(u16(22), 1); // mono
    const quint32 rate = u32(24);
    EXPECT_EQ(u16(34), 16);
    ASSERT_EQ(bytes.mid(36, 4), QByteArray("data"));
    const quint32 dataBytes = u32(40);
    // The samples must fill the file to its end, which keeps the loop and the last-sample read
    // below inside the buffer.
    ASSERT_EQ(qsizetype(44 + dataBytes), bytes.size());
    // Two bytes to a sample. At a rate of 44100, say, 40 to 150 ms is 1764 to 6615 samples.
    const int samples = int(dataBytes / 2);
    EXPECT_LE(samples * 1000.0 / rate, 150.0);
    EXPECT_GE(samples * 1000.0 / rate, 40.0);
    // Samples are widened to int before `abs`, because -32768 has no positive counterpart in 16
    // bits.
    int peak = 0;
    for (int i = 0; i < samples; ++i)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(bytes.constData() + 44 + 2 * i))));
    EXPECT_LT(peak, 32000);            // headroom: not clipped
    EXPECT_GT(peak, 32767 / 4);        // and audible
    EXPECT_LT(std::abs(int(qFromLittleEndian<qint16>(bytes.constData() + 44))), 400);
    EXPECT_LT(std::abs(int(qFromLittleEndian<qint16>(bytes.constData() + bytes.size() - 2))), 400);
}
