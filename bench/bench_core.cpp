/*
 * Times three zq text and encoding helpers: cutting a string by graphemes, building and
 * serializing an ordered JSON object, and a base64url round trip. Text and byte inputs are made
 * before the timed loops, while the JSON object is rebuilt in each iteration, so its construction
 * counts too.
 */
#include "zq_core/encoding.h"
#include "zq_core/ordered_json.h"
#include "zq_core/text.h"

#include <benchmark/benchmark.h>

static void BM_GraphemeCut(benchmark::State &state)
{
    // Eight repeats make 328 graphemes, well past the 120 asked for below.
    const QString text = QString::fromUtf8("Thinking of you today 🤗👨‍👩‍👧 — see you soon! ").repeated(8);
    for (auto _ : state)
        benchmark::DoNotOptimize(zq::graphemeCut(text, 120));
}
BENCHMARK(BM_GraphemeCut);

static void BM_OrderedJsonMoment(benchmark::State &state)
{
    for (auto _ : state) {
        auto body = zq::OrderedJson::object({{"id", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"},
                                             {"to", "9B2F1C3E-0000-4000-8000-000000000001"},
                                             {"gesture", "hug"},
                                             {"text", "Thinking of you 🤗"},
                                             {"tone", "friendly"},
                                             {"at", 1800000000.25}});
        benchmark::DoNotOptimize(body.toJson());
    }
}
BENCHMARK(BM_OrderedJsonMoment);

static void BM_Base64UrlRoundTrip(benchmark::State &state)
{
    const QByteArray bytes(static_cast<int>(state.range(0)), '\x5a');
    for (auto _ : state)
        benchmark::DoNotOptimize(zq::base64UrlDecode(zq::base64UrlEncode(bytes)));
}
// state.range(0) is 32 in one run and 4096 in the other.
BENCHMARK(BM_Base64UrlRoundTrip)->Arg(32)->Arg(4096);

BENCHMARK_MAIN();
