// Reading a conversation sync reply as the sync asks for it with a store attached: 200
// conversations with 200 recents each (40,000 messages: texts, pictures, files, replies and
// ended text streams) and their 200 peers, from the reply's body bytes to a
// `ConversationSyncResult`, against nlohmann JSON parsing the same bytes into a value tree.
//   build/default/bin/mirvok-conversation-sync-bench
// The line "ratio BM_NlohmannParse / BM_ReadConversationSync" is the reading's time as a multiple
// of the parse's. `peak_x` is the peak resident memory one run added, as a multiple of the body
// size (measured once per benchmark, after freed memory went back to the system).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "mirvok-core/messages/conversation_sync.hpp"
#include "peak_memory.hpp"
#include "ratio_reporter.hpp"

namespace {

using mirvok::JsonValue;
using mirvok::core::ApiClient;
using mirvok::core::HttpResponse;

// With kRecents this gives 40,000 messages, the count main checks before any benchmark runs.
constexpr int kConversations = 200;
constexpr int kRecents = 200;

// Builds one message, newest first: index 0 gets seq 200 and index 199 gets seq 1. The seq stays
// below 1000, so adding conversation * 1000 keeps ids unique; conversation 3 at index 0 ends in
// 3200. Every third message comes from "me", the account that client() signs in.
std::string recent(int conversation, int index) {
    const int seq = kRecents - index;
    const std::string id = std::to_string(1'840'000'000'000'000'000LL + conversation * 1000 + seq);
    const bool own = index % 3 == 0;
    std::string r = R"({"message_id":)" + id + R"(,"message_id_str":")" + id +
                    R"(","message_seq":)" + std::to_string(seq) + R"(,"client_msg_no":")" +
                    std::string(24, 'a') + std::to_string(10'000'000 + seq) + R"(","from_uid":")" +
                    (own ? std::string("me") : "u" + std::to_string(conversation)) +
                    R"(","timestamp":)" + std::to_string(1'700'000'000 + seq) +
                    R"(,"is_deleted":0,"revoke":0,"readed_count":)" + std::to_string(index % 4) +
                    R"(,"payload":)";
    // The payload kind repeats every 20 messages. Of 200 recents, cases 1 to 4 take 10 each and
    // the remaining 160 are plain text, so the special shapes are read without dominating the
    // time.
    switch (index % 20) {
        case 1:
            r += R"({"type":2,"url":"https://api.example.com/v1/file/preview/chat/)" + id +
                 R"(.jpg","width":1280,"height":960})";
            break;
        case 2:
            r += R"({"type":8,"url":"file/preview/files/)" + id +
                 R"(","name":"季度报告.pdf","size":482133})";
            break;
        case 3:
            r += R"({"type":1,"content":"好的，我看一下","reply":{"message_id":")" + id +
                 R"(","message_seq":1,"from_uid":"u1","from_name":"张三",)"
                 R"("payload":{"type":1,"content":"明天上午十点开会，记得带材料"}}})";
            break;
        case 4:
            // The payload object closes inside this string because setting, end and stream_data
            // belong to the message, not to its payload. The brace added at the return still
            // closes the message.
            r += R"({"type":1,"content":""},"setting":2,"end":1,)"
                 R"("stream_data":"5rWB5byP5Zue5aSN55qE5pyA57uI5paH5pys")";
            break;
        default:
            r += R"({"type":1,"content":"消息内容 )" + std::to_string(seq) +
                 R"( message text of an ordinary length, with a few words"})";
            break;
    }
    return r + "}";
}

// Joins the reply by hand, so the brackets and commas here must stay balanced. A conversation
// whose number divides by 4 is a group, which gives 50 groups and 150 people.
std::vector<std::uint8_t> sync_reply_body() {
    std::string body = R"({"conversations":[)";
    for (int c = 0; c < kConversations; ++c) {
        const bool is_group = c % 4 == 0;
        body += c ? "," : "";
        // The literal last_msg_seq of 200 equals the seq of the newest recent, so it has to follow
        // kRecents. The timestamp term scatters the conversations in time instead of leaving them
        // in order: c = 1 adds 919 and c = 2 adds 838.
        body += R"({"channel_id":")" + std::string(is_group ? "g" : "u") + std::to_string(c) +
                R"(","channel_type":)" + (is_group ? "2" : "1") + R"(,"version":)" +
                std::to_string(c + 1) + R"(,"last_msg_seq":200,"timestamp":)" +
                std::to_string(1'700'000'000 + (c * 7919) % 1000) +
                R"(,"unread":3,"stick":0,"mute":0,"recents":[)";
        for (int i = 0; i < kRecents; ++i) {
            body += (i ? "," : "") + recent(c, i);
        }
        body += "]}";
    }
    body += R"(],"users":[)";
    // Number 0 is a group, so people start at 1. The flag first decides the comma, since c is
    // never zero in this loop.
    for (int c = 1, first = 1; c < kConversations; ++c) {
        if (c % 4 != 0) {
            body += (first ? "" : ",") + std::string(R"({"uid":"u)") + std::to_string(c) +
                    R"(","name":"用户)" + std::to_string(c) + R"(","remark":"","top":0,"mute":0})";
            first = 0;
        }
    }
    body += R"(],"groups":[)";
    // Steps through the same multiples of 4 that is_group picks above. Here c = 0 is the first
    // entry, so c itself can decide the comma.
    for (int c = 0; c < kConversations; c += 4) {
        body += (c ? "," : "") + std::string(R"({"group_no":"g)") + std::to_string(c) +
                R"(","status":1,"name":"群组)" + std::to_string(c) + R"(","remark":"","top":0})";
    }
    body += R"(],"history_clear_boundaries":[],"cmd_version":12})";
    return std::vector<std::uint8_t>(body.begin(), body.end());
}

// Built on the first call and then shared by reference, so both benchmarks read identical bytes.
// Code that consumes the body has to take its own copy.
const std::vector<std::uint8_t>& body() {
    static const std::vector<std::uint8_t> bytes = sync_reply_body();
    return bytes;
}

// Made once, so setting up the client is not repeated in the timed rounds. A refused base URL
// aborts, as no reading could be measured without a client.
const ApiClient& client() {
    static const ApiClient signed_in = [] {
        ApiClient c;
        if (!c.set_base_url("https://api.example.com/v1")) {
            std::abort();
        }
        c.set_session("me", "token");
        return c;
    }();
    return signed_in;
}

// Takes the bytes by value and moves them into the response, so a caller that moves its vector in
// pays for no copy here, while main passes body() and gets one.
mirvok::expected<mirvok::core::ConversationSyncResult, std::string> read_sync(
    std::vector<std::uint8_t> bytes) {
    return mirvok::core::read_conversation_sync_response(
        client(), HttpResponse{std::move(bytes), std::nullopt, 200});
}

void parse_tree(const std::vector<std::uint8_t>& bytes) {
    // The last two arguments mean no callback and no exceptions: malformed input would give a
    // discarded value instead of throwing. The tree is freed on return, so its release is part of
    // the measured time.
    auto tree = JsonValue::parse(bytes.begin(), bytes.end(), nullptr, false);
    benchmark::DoNotOptimize(tree);
}

// The body's bytes are the input: they are made before the measured work.
double peak_x(const std::function<void()>& work) {
    ::malloc_trim(0);
    // A body of 20 MB and an added peak of 50 MB would give 2.5.
    return mirvok::bench::peak_added_bytes(work) / static_cast<double>(body().size());
}

void BM_NlohmannParse(benchmark::State& state) {
    state.counters["peak_x"] = peak_x([] { parse_tree(body()); });
    for (auto _ : state) {
        parse_tree(body());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
    state.counters["body_mb"] = static_cast<double>(body().size()) / 1e6;
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_ReadConversationSync(benchmark::State& state) {
    // This copy exists before the measurement starts, so it is not counted as added memory. The
    // lambda moves it away and therefore has real input for one call only.
    std::vector<std::uint8_t> input = body();
    state.counters["peak_x"] =
        peak_x([&] { benchmark::DoNotOptimize(read_sync(std::move(input))); });
    for (auto _ : state) {
        // The reading consumes its input, so a new copy is needed each round and is made with the
        // clock stopped. The parse benchmark reads the shared bytes in place and needs no such
        // pause.
        state.PauseTiming();
        std::vector<std::uint8_t> bytes = body();
        state.ResumeTiming();
        auto result = read_sync(std::move(bytes));
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_ReadConversationSync)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Every message of the reply is read: none is deleted, unlisted or without id and seq.
    const auto result = read_sync(body());
    // The result is tested before it is dereferenced. A reading that dropped messages would do
    // less work and look faster, so a short count ends the program before any figure is printed.
    if (!result || result->messages.size() != kConversations * kRecents ||
        result->conversations.size() != kConversations) {
        std::fprintf(stderr, "the sync reply did not read whole\n");
        return 1;
    }
    return mirvok::bench::run_with_ratios(argc, argv,
                                          {{"BM_NlohmannParse", "BM_ReadConversationSync"}});
}
