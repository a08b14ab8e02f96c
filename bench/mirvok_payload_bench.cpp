// Decoding cached message details from their JSON text, against nlohmann JSON parsing the same
// texts into value trees (the baseline, measured in the same run). The texts are 10,000 details
// of mixed kinds, read from payloads and written in their stored form.
//
// Run: build/default/bin/mirvok_payload_bench
// The "ratio" counter of BM_DecodeVsNlohmann is details decoded per second divided by texts
// parsed per second by nlohmann::ordered_json.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "mirvok-core/payload/detail.hpp"
#include "mirvok/message_detail_json.hpp"

namespace {

using mirvok::JsonValue;

// Parses each payload, turns it into a detail and serializes that again, so the benchmarks read
// the serializer's own form and not the hand-written one. Line breaks and spacing in the literals
// below therefore don't reach the measured texts. The call to `detail.value()` relies on every
// payload yielding a detail, so a payload added here has to be one that `parse_message_detail`
// accepts.
std::vector<std::string> mixed_detail_texts() {
    const char* payloads[] = {
        R"({"type":1,"content":"hi","reply":{"message_id":"1873","message_seq":42,"from_uid":"u1",
            "from_name":"张三","payload":{"type":2,"url":"/file/preview/a/b.png","name":"b.png"}}})",
        R"({"type":1,"mention":{"uids":["u1","u2","u3"],"names":["甲","乙","丙"]}})",
        R"({"type":4,"waveform":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="})",
        R"({"type":5,"cover":"file/preview/v/c.jpg","width":1280,"height":720})",
        R"({"type":6,"lat":31.2304,"lng":121.4737,"title":"人民广场","address":"上海市黄浦区"})",
        R"({"type":7,"uid":"user_8812","name":"李四","vercode":"vc-123"})",
        R"({"type":9,"red_packet_id":"rp-99812","remark":"恭喜发财","currency_symbol":"¥","status":1,
            "expired_time":1700000000000})",
        R"({"type":11,"users":[{"uid":"a","name":"甲"},{"uid":"b","name":"乙"}],"msgs":[
            {"from_uid":"a","timestamp":1700000000,"payload":{"type":1,"content":"第一条"}},
            {"from_uid":"b","timestamp":1700000001,"payload":{"type":2,"url":"file/preview/x.png"}},
            {"from_uid":"a","timestamp":1700000002,"payload":{"type":8,"url":"file/preview/f","name":"报告.pdf"}}]})",
        R"({"type":15,"rows":[[{"text":"名称","header":true},{"text":"数量","header":true}],
            [{"text":"苹果"},{"text":"3"}],[{"text":"香蕉"},{"text":"5"}],[{"text":"梨"},{"text":"8"}]]})",
        R"({"type":20,"from_uid":"u7","from_name":"王五"})",
    };
    std::vector<std::string> kinds;
    for (const char* p : payloads) {
        const auto detail = mirvok::core::payload::parse_message_detail(JsonValue::parse(p));
        kinds.push_back(mirvok::serialize_message_detail_json(detail.value()));
    }
    std::vector<std::string> texts;
    texts.reserve(10'000);
    // The kinds take turns instead of lying in blocks: with ten payloads, text 0 and text 10 are
    // the same kind, and each kind occurs 1,000 times. With a number of payloads that doesn't
    // divide 10,000, the first kinds would occur once more than the others.
    for (std::size_t i = 0; i < 10'000; ++i) {
        texts.push_back(kinds[i % kinds.size()]);
    }
    return texts;
}

const std::vector<std::string>& texts() {
    // Built on the first call and then handed out by reference, so that every benchmark works on
    // the same strings.
    static const std::vector<std::string> all = mixed_detail_texts();
    return all;
}

void decode_all() {
    for (const auto& t : texts()) {
        // The result is used nowhere else; without DoNotOptimize the compiler could drop work
        // whose outcome nobody reads.
        benchmark::DoNotOptimize(mirvok::decode_message_detail(t));
    }
}

void parse_all() {
    for (const auto& t : texts()) {
        // No callback, and `false` turns exceptions off: a malformed text would give a discarded
        // value instead of throwing out of the loop.
        benchmark::DoNotOptimize(JsonValue::parse(t, nullptr, false));
    }
}

void BM_NlohmannParse(benchmark::State& state) {
    for (auto _ : state) {
        parse_all();
    }
    // One iteration goes through all the texts, so items per second means texts per second: 3
    // iterations count as 30,000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts().size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_DecodeMessageDetail(benchmark::State& state) {
    for (auto _ : state) {
        decode_all();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts().size()));
}
BENCHMARK(BM_DecodeMessageDetail)->Unit(benchmark::kMillisecond);

// Reaches a detail in two steps, through a parsed value. The parse is the same call as in
// BM_NlohmannParse, so the time beyond that benchmark is the cost of turning the value into a
// detail.
void BM_ParseThenDetailFromValue(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& t : texts()) {
            benchmark::DoNotOptimize(
                mirvok::message_detail_from_value(JsonValue::parse(t, nullptr, false)));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts().size()));
}
BENCHMARK(BM_ParseThenDetailFromValue)->Unit(benchmark::kMillisecond);

// Both in one run, alternating, so the ratio compares like with like.
void BM_DecodeVsNlohmann(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    // The braces start the sums at zero; a duration declared without them would hold an
    // indeterminate value, and the loop only adds to it.
    Clock::duration decode{};
    Clock::duration parse{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        decode_all();
        // This one reading ends the decoding span and starts the parsing span, so the two lie back
        // to back.
        auto t1 = Clock::now();
        parse_all();
        auto t2 = Clock::now();
        decode += t1 - t0;
        parse += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations() * texts().size());
    const double decode_per_s = n / std::chrono::duration<double>(decode).count();
    const double parse_per_s = n / std::chrono::duration<double>(parse).count();
    state.counters["decode_per_s"] = decode_per_s;
    state.counters["nlohmann_per_s"] = parse_per_s;
    // Both rates share the same n, so this equals parsing time over decoding time: 50 ms of
    // parsing against 20 ms of decoding gives 2.5, and a value above 1 means decoding is the
    // faster.
    state.counters["ratio"] = decode_per_s / parse_per_s;
}
BENCHMARK(BM_DecodeVsNlohmann)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
