/*
 * Times the sealing and opening of envelopes, singly and in a batch of 200, beside the bare
 * primitives that opening needs, and samples how evenly the event loop turns while a backup is
 * locked and unlocked. The envelope benchmarks share one Moment, built on first use. The backup
 * benchmark drives coroutine tasks through gapsWhile on the main thread, so main creates the
 * QCoreApplication before any benchmark runs.
 */
#include "zq_core/encoding.h"
#include "zq_crypto/backup_work.h"
#include "zq_crypto/envelope.h"
#include "zq_crypto/labels.h"
#include "zq_crypto/primitives.h"
#include "bench/percentile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <vector>

using namespace zq;
using namespace Qt::StringLiterals;

namespace {

// Members are initialized in declaration order, and the initializer of envelope seals with the
// four members above it, so envelope has to stay last.
struct Moment {
    AccountKeys sender = AccountKeys::generate();
    AccountKeys friendKeys = AccountKeys::generate();
    MessageContext context{u"3F2504E0-4F89-11D3-9A0C-0305E82C3301"_s, u"9B2F1C3E-0000-4000-8000-00000000000A"_s,
                           u"9B2F1C3E-0000-4000-8000-00000000000B"_s};
    OrderedJson payload = OrderedJson::object({{u"gesture"_s, u"hug"_s},
                                               {u"text"_s, u"Thinking of you today 🤗"_s},
                                               {u"tone"_s, u"friendly"_s},
                                               {u"surprise"_s, u"lanterns"_s},
                                               {u"duration"_s, 4},
                                               {u"charge"_s, u"spark"_s}});
    QJsonObject envelope = seal(payload, context, sender, {friendKeys.publicKeys(), sender.publicKeys()}).toJsonObject();
};

// Built once, at the first call, and handed out as const so that no benchmark can change another's
// input. Callers fetch it ahead of their timed loop, which keeps key generation and the first seal
// out of the figures.
const Moment &moment()
{
    static const Moment m;
    return m;
}

} // namespace

static void BM_SealMomentForTwoReaders(benchmark::State &state)
{
    const Moment &m = moment();
    const QList<PublicKeys> readers{m.friendKeys.publicKeys(), m.sender.publicKeys()};
    for (auto _ : state)
        benchmark::DoNotOptimize(seal(m.payload, m.context, m.sender, readers));
}
BENCHMARK(BM_SealMomentForTwoReaders);

static void BM_OpenMoment(benchmark::State &state)
{
    const Moment &m = moment();
    for (auto _ : state)
        benchmark::DoNotOptimize(open(m.context, m.envelope, m.friendKeys, m.sender.publicKeys()));
}
BENCHMARK(BM_OpenMoment);

// What open() cannot avoid: one X25519, one HKDF, the two AEAD opens of this moment's sizes and one
// Ed25519 verification.
static void BM_OpenMomentRawPrimitives(benchmark::State &state)
{
    const Moment &m = moment();
    const Envelope envelope = Envelope::fromJson(m.envelope);
    // The envelope was sealed for exactly two readers, the friend and the sender. If entry 0 does
    // not carry the friend's key id, entry 1 is taken without a further check, so another reader
    // in Moment would break this choice.
    const KeyEntry &entry = envelope.keys[envelope.keys[0].kid == m.friendKeys.publicKeys().id() ? 0 : 1];
    const QByteArray epk = *base64UrlDecode(entry.epk), entryNonce = *base64UrlDecode(entry.n), wrapped = *base64UrlDecode(entry.c);
    const QByteArray body = *base64UrlDecode(envelope.body), nonce = *base64UrlDecode(envelope.n);
    const QByteArray signature = *base64UrlDecode(envelope.sig);
    const QByteArray contextBytes = m.context.bytes();
    const QByteArray signedBytes = envelope.signedBytes(contextBytes);
    // The derivation inputs, info as label then context and salt as epk then the reader's public
    // key, must match byte for byte what seal used. Otherwise the derived key differs, aeadOpen
    // yields nothing, and the dereference in the loop has no value to read.
    const QByteArray info = QByteArray(labels::wrap.data(), labels::wrap.size()) + contextBytes;
    const QByteArray salt = epk + m.friendKeys.publicKeys().enc();
    for (auto _ : state) {
        // The result is kept and handed to DoNotOptimize further down, so the verification cannot
        // be dropped as unused work.
        const bool verified = ed25519Verify(m.sender.publicKeys().sig(), signedBytes, signature);
        const QByteArray shared = *x25519(m.friendKeys.encSeed(), epk);
        const QByteArray key = hkdfSha256(shared, salt, info);
        // The first open unwraps the content key, which the second open then uses on the body, so
        // the steps from x25519 to here form a chain that cannot be reordered.
        const QByteArray contentKey = *aeadOpen(key, entryNonce, wrapped);
        benchmark::DoNotOptimize(aeadOpen(contentKey, nonce, body, contextBytes));
        benchmark::DoNotOptimize(verified);
    }
}
BENCHMARK(BM_OpenMomentRawPrimitives);

// A sync reply of 200 sealed moments: parse the reply text and open every envelope.
static void BM_OpenSyncReplyOf200(benchmark::State &state)
{
    const Moment &m = moment();
    QJsonArray moments;
    QList<MessageContext> contexts;
    for (int i = 0; i < 200; ++i) {
        // The index is padded to twelve digits, so 7 ends the id in 000000000007. Each moment thus
        // has its own id and is sealed under its own context.
        const MessageContext context{QStringLiteral("3F2504E0-4F89-11D3-9A0C-%1").arg(i, 12, 10, QLatin1Char('0')),
                                     m.context.senderId, m.context.targetId};
        contexts << context;
        moments.append(QJsonObject{{u"id"_s, context.messageId}, {u"sender"_s, context.senderId},
                                   {u"recipient"_s, context.targetId}, {u"charge"_s, u"spark"_s},
                                   {u"envelope"_s, seal(m.payload, context, m.sender, {m.friendKeys.publicKeys(), m.sender.publicKeys()}).toJsonObject()}});
    }
    // Serialized once before the loop, so the timing covers parsing and opening but not sealing or
    // writing the reply.
    const QByteArray reply = QJsonDocument(QJsonObject{{u"moments"_s, moments}}).toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        const QJsonArray items = QJsonDocument::fromJson(reply).object().value("moments"_L1).toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QJsonObject item = items.at(i).toObject();
            // The context is rebuilt from the item's own fields and has to equal the one used for
            // sealing, which is why the reply carries id, sender and recipient beside the
            // envelope.
            const MessageContext context{item.value("id"_L1).toString(), item.value("sender"_L1).toString(),
                                         item.value("recipient"_L1).toString()};
            benchmark::DoNotOptimize(open(context, item.value("envelope"_L1).toObject(), m.friendKeys, m.sender.publicKeys()));
        }
    }
    // Each iteration opens 200 envelopes, so the reported item rate is moments per second.
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_OpenSyncReplyOf200)->Unit(benchmark::kMillisecond);

static void BM_SafetyCodeInputsHash(benchmark::State &state)
{
    const QByteArray input(140, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(sha256(input));
}
BENCHMARK(BM_SafetyCodeInputsHash);

namespace {

// Runs the task to its end on this thread's event loop while a 16 ms timer ticks on it; every gap
// between two ticks (and up to the end) is one sample.
template<typename T>
T gapsWhile(QCoro::Task<T> task, std::vector<double> &gaps)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer tick;
    // Asks for millisecond accuracy, so that a long gap points to a busy loop and not to a loosely
    // scheduled timer.
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(16);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // The first gap counts from the start of the clock. Ticks at 16, 33 and 80 ms give samples
        // of 16, 17 and 47.
        const qint64 now = clock.elapsed();
        gaps.push_back(double(now - last));
        last = now;
    });
    tick.start();
    std::optional<T> result;
    std::exception_ptr failure;
    QEventLoop loop;
    // The lambda captures nothing and gets everything as parameters, because a coroutine copies
    // its parameters into its frame while captures would vanish with the temporary lambda. The
    // pointers stay valid since this function waits for the end of the work.
    auto driver = [](QCoro::Task<T> work, std::optional<T> *out, std::exception_ptr *error, QEventLoop *on) -> QCoro::Task<void> {
        try {
            out->emplace(co_await std::move(work));
        } catch (...) {
            *error = std::current_exception();
        }
        on->quit();
    }(std::move(task), &result, &failure, &loop);
    // The driver starts running at once and may already be finished here. Its quit would then have
    // come before exec and had no effect, and the loop would never return.
    if (!result && !failure)
        loop.exec();
    // Adds the stretch from the last tick to the end, so a block just before completion is counted
    // and gaps is never left empty.
    gaps.push_back(double(clock.elapsed() - last));
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

} // namespace

// How freely the event loop turns while a backup at the cost bounds (seconds of Argon2id and
// 256 MiB) is locked and opened on the worker. Goal: p95 of the gaps near the 16 ms tick, the
// median at it; a long gap means work came back onto the loop.
static void BM_LoopGapsWhileABackupAtTheCostBoundsIsLockedAndOpened(benchmark::State &state)
{
    // Collects the gaps of locking and unlocking over all iterations, so the percentiles below
    // describe both phases together.
    std::vector<double> gaps;
    for (auto _ : state) {
        const AccountKeys keys = AccountKeys::generate();
        const QString recovery = newRecoveryKey();
        const OrderedJson locked = gapsWhile(
            lockBackupInBackground(keys, recovery, secureRandom(), BackupKdf::maxMemoryKiB, BackupKdf::maxIterations), gaps);
        const AccountKeys opened =
            gapsWhile(unlockBackupInBackground(QJsonDocument::fromJson(locked.toJson()).object(), recovery), gaps);
        benchmark::DoNotOptimize(opened.serialize());
    }
    state.counters["median_gap_ms"] = percentile(gaps, 0.5);
    state.counters["p95_gap_ms"] = percentile(gaps, 0.95);
    state.counters["max_gap_ms"] = percentile(gaps, 1.0);
}
BENCHMARK(BM_LoopGapsWhileABackupAtTheCostBoundsIsLockedAndOpened)->Unit(benchmark::kSecond)->Iterations(3);

int main(int argc, char **argv)
{
    // The backup work reports back through the event loop.
    QCoreApplication app(argc, argv);
    // Initialize removes the flags it knows from argv; whatever is left counts as unrecognized and
    // ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
