// The session model's main road against plain containers measured in the same run: received
// messages into a large open conversation against appending to a vector with a hash set of ids,
// building the open conversation's view with pending sends against copying its list, an older
// history page merged into the open conversation against one range insert at the front, and a
// conversation list snapshot against copying its rows. Before
// the benchmarks, the peak resident size of holding the conversation's messages with their index
// is printed per message.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-session/message_list_view.hpp"
#include "mirvok-session/session_model.hpp"
#include "ratio_reporter.hpp"

namespace {

using mirvok::ChatMessage;
using mirvok::ConversationKey;
using mirvok::core::WorkerEvent;
using mirvok::session::SessionModel;

// The open conversation starts with sequences 1 to 50,000, so the receive benchmarks begin their
// new messages at kStored + 1.
constexpr std::uint64_t kStored = 50'000;
constexpr std::size_t kEvents = 10'000;
constexpr std::size_t kOthers = 50;
constexpr std::size_t kRows = 200;
constexpr std::size_t kDirectory = 1'000;
constexpr std::size_t kPending = 100;

const ConversationKey kOpen{"open-conversation", mirvok::kPersonConversation};

// The same index gives the same key wherever it is used, so rows, incoming messages and local
// cursors meet on the same conversations.
ConversationKey other(std::size_t i) {
    return {"other-" + std::to_string(i), mirvok::kPersonConversation};
}

// The id comes from the sequence alone: sequence 7 gives "1000000000007" in whichever
// conversation. A caller that wants distinct ids must therefore never reuse a sequence, not even
// for another key.
ChatMessage make_message(const ConversationKey& key, std::uint64_t seq) {
    ChatMessage m;
    m.conversation = key;
    m.id = std::to_string(1'000'000'000'000 + seq);
    m.seq = seq;
    m.sender = "peer-user";
    m.text = "message number " + std::to_string(seq);
    m.content_type = 1;
    m.sent_at = static_cast<std::int64_t>(1'700'000'000 + seq);
    return m;
}

// The open conversation holding `kStored` messages, 200 rows and 1,000 directory entries.
SessionModel make_model() {
    SessionModel model;
    model.own_user_id = "me";
    model.open_conversation = kOpen;
    // The list is filled directly instead of through apply_event, so nothing here touches
    // message_index.
    auto& list = model.stored_messages[kOpen];
    list.reserve(kStored);
    for (std::uint64_t seq = 1; seq <= kStored; ++seq) {
        list.push_back(make_message(kOpen, seq));
    }
    for (std::size_t i = 0; i < kRows; ++i) {
        mirvok::core::ConversationSummary row;
        // Row 0 is the open conversation and rows 1 to 199 are other-1 to other-199. The
        // conversation other-0 gets no row, although incoming() sends messages to it.
        row.key = i == 0 ? kOpen : other(i);
        row.title = row.key.channel_id;
        model.conversation_rows.push_back(std::move(row));
    }
    for (std::size_t i = 0; i < kDirectory; ++i) {
        mirvok::core::DirectoryEntry entry;
        entry.key = {"friend-" + std::to_string(i), mirvok::kPersonConversation};
        entry.name = "Friend " + std::to_string(i);
        model.directory_entries.push_back(std::move(entry));
    }
    return model;
}

// Ascending sequences from `next`: nine of ten into the open conversation, the rest over 50
// others.
std::vector<ChatMessage> incoming(std::uint64_t& next) {
    std::vector<ChatMessage> out;
    out.reserve(kEvents);
    for (std::size_t i = 0; i < kEvents; ++i) {
        // Index 9 goes to other-0, 19 to other-1, and 509 is back at other-0, so 10,000 events
        // give each of the 50 conversations 20 messages. One counter runs through them all, which
        // keeps ids unique but leaves a gap at each tenth sequence of the open conversation. The
        // caller's counter moves on too, so the next iteration brings new ids.
        out.push_back(make_message(i % 10 == 9 ? other(i / 10 % kOthers) : kOpen, next++));
    }
    return out;
}

void BM_ReceiveIntoModel(benchmark::State& state) {
    // The model lives across iterations, so later iterations receive into what the earlier ones
    // left behind.
    SessionModel model = make_model();
    std::uint64_t next = kStored + 1;
    for (auto _ : state) {
        // Building 10,000 messages and their events costs allocations of its own, so it happens
        // with the clock stopped.
        state.PauseTiming();
        std::vector<std::unique_ptr<WorkerEvent>> events;
        events.reserve(kEvents);
        for (ChatMessage& m : incoming(next)) {
            events.push_back(std::make_unique<WorkerEvent::MessageReceived>(std::move(m)));
        }
        state.ResumeTiming();
        for (auto& event : events) {
            benchmark::DoNotOptimize(model.apply_event(std::move(event), true));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEvents));
}
BENCHMARK(BM_ReceiveIntoModel)->Unit(benchmark::kMillisecond);

void BM_ReceiveBaseline(benchmark::State& state) {
    SessionModel model = make_model();
    auto& list = model.stored_messages[kOpen];
    // The set is seeded with the stored ids before the loop, so that cost is not timed.
    std::unordered_set<std::string> ids;
    for (const ChatMessage& m : list) {
        ids.insert(m.id);
    }
    std::uint64_t next = kStored + 1;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ChatMessage> messages = incoming(next);
        state.ResumeTiming();
        for (ChatMessage& m : messages) {
            // The insert copies the id into the set before the message is moved away, so the two
            // steps cannot change places. A known id would be dropped; with ascending sequences
            // none repeats, and the lookup is there for its cost. The list was reserved for
            // kStored messages, so its growth beyond that falls into the timed part.
            if (ids.insert(m.id).second) {
                list.push_back(std::move(m));
            }
        }
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEvents));
}
BENCHMARK(BM_ReceiveBaseline)->Unit(benchmark::kMillisecond);

// The open conversation with 100 pending sends, its index built by one received message.
SessionModel model_with_pending(bool with_index) {
    SessionModel model = make_model();
    model.apply_event(
        std::make_unique<WorkerEvent::MessageReceived>(make_message(kOpen, kStored + 1)), true);
    // The index is dropped after the message was received, so both variants hold the same stored
    // list and differ in the index.
    if (!with_index) {
        model.message_index.erase(kOpen);
    }
    for (std::size_t i = 0; i < kPending; ++i) {
        ChatMessage m = make_message(kOpen, 0);
        // Sequence 0 would give each of these messages the id "1000000000000", so each gets a
        // local id of its own.
        m.id = "local-" + std::to_string(i);
        m.sender = "me";
        model.pending_messages[kOpen][m.id] = {std::move(m), ""};
    }
    return model;
}

void view_benchmark(benchmark::State& state, bool with_index) {
    const SessionModel model = model_with_pending(with_index);
    for (auto _ : state) {
        // The view is destroyed at the end of the loop body, so the time covers building it and
        // letting it go.
        const auto view = model.conversation_messages(kOpen);
        benchmark::DoNotOptimize(view.len());
    }
    state.counters["view_length"] = static_cast<double>(model.conversation_messages(kOpen).len());
}

void BM_ViewWithIndex(benchmark::State& state) {
    view_benchmark(state, true);
}
BENCHMARK(BM_ViewWithIndex)->Unit(benchmark::kMillisecond);

void BM_ViewWithoutIndex(benchmark::State& state) {
    view_benchmark(state, false);
}
BENCHMARK(BM_ViewWithoutIndex)->Unit(benchmark::kMillisecond);

// This is the baseline for both view benchmarks. It copies the stored list with its strings and
// frees the copy again within the timed body; the pending messages are not part of that list.
void BM_CopyListBaseline(benchmark::State& state) {
    const SessionModel model = model_with_pending(true);
    const auto& list = model.stored_messages.at(kOpen);
    for (auto _ : state) {
        std::vector<ChatMessage> copy = list;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyListBaseline)->Unit(benchmark::kMillisecond);

constexpr std::size_t kPage = 50;

// An older page of `kPage` messages just below `before`, answering the outstanding request.
std::unique_ptr<WorkerEvent> older_page(std::uint64_t before) {
    std::vector<ChatMessage> page;
    // The range excludes `before`: for 10,000,001 it gives 9,999,951 to 10,000,000 in ascending
    // order. `before` must be at least kPage, or the unsigned subtraction wraps around.
    for (std::uint64_t seq = before - kPage; seq < before; ++seq) {
        page.push_back(make_message(kOpen, seq));
    }
    return std::make_unique<WorkerEvent::OlderHistoryLoadedLocally>(before - kPage, kOpen,
                                                                    std::move(page), before);
}

// The open conversation's 50,000 messages start high enough for every older page of the run.
SessionModel model_for_older_pages() {
    SessionModel model = make_model();
    for (ChatMessage& m : model.stored_messages[kOpen]) {
        // Sequence 1 becomes 10,000,001, the first `before` of both page benchmarks, so the first
        // page ends directly below the list. That leaves room for 200,000 pages of 50.
        m.seq += 10'000'000;
        // The id is made again from the shifted sequence, so it follows the same rule as
        // make_message and cannot equal the id of a page's message.
        m.id = std::to_string(1'000'000'000'000 + m.seq);
    }
    return model;
}

void BM_OlderPageIntoModel(benchmark::State& state) {
    SessionModel model = model_for_older_pages();
    std::uint64_t before = 10'000'001;
    for (auto _ : state) {
        state.PauseTiming();
        // The request is entered anew for each page, with the same bound that the event carries.
        model.older_history_requests[kOpen] = before;
        auto event = older_page(before);
        // The next page ends where this one began: 10,000,001 is followed by 9,999,951.
        before -= kPage;
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.apply_event(std::move(event), true));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    // With each page merged in full the length is 50,000 plus 50 per iteration, so 100 iterations
    // would show 55,000.
    state.counters["list_length"] = static_cast<double>(model.stored_messages[kOpen].size());
}
BENCHMARK(BM_OlderPageIntoModel)->Unit(benchmark::kMillisecond);

void BM_RangeInsertBaseline(benchmark::State& state) {
    SessionModel model = model_for_older_pages();
    auto& list = model.stored_messages[kOpen];
    std::uint64_t before = 10'000'001;
    for (auto _ : state) {
        state.PauseTiming();
        auto event = older_page(before);
        // The cast holds because older_page makes no other event type. `page` refers into the
        // event, which must stay alive until the insert below.
        auto& page = static_cast<WorkerEvent::OlderHistoryLoadedLocally&>(*event).messages;
        before -= kPage;
        state.ResumeTiming();
        // Inserting at the front shifts the whole list, so 50 new messages cost at least 50,000
        // moves.
        list.insert(list.begin(), std::make_move_iterator(page.begin()),
                    std::make_move_iterator(page.end()));
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_RangeInsertBaseline)->Unit(benchmark::kMillisecond);

constexpr std::size_t kSnapshotRows = 2'000;
constexpr std::size_t kLocalCursors = 500;

// 2,000 rows, 500 of them read locally, and a snapshot of the same conversations in reverse
// order with the same activity, so that every local cursor holds.
SessionModel model_for_snapshots() {
    SessionModel model = make_model();
    model.conversation_rows.clear();
    for (std::size_t i = 0; i < kSnapshotRows; ++i) {
        mirvok::core::ConversationSummary row;
        row.key = other(i);
        row.last_activity_at = static_cast<std::int64_t>(1'700'000'000 + i);
        model.conversation_rows.push_back(std::move(row));
        // 2,000 / 500 is 4, so rows 0, 4, 8 up to 1,996 get a cursor. kLocalCursors must not
        // exceed kSnapshotRows, or the quotient is 0 and the remainder undefined.
        if (i % (kSnapshotRows / kLocalCursors) == 0) {
            model.read_cursors[other(i)] = 10;
        }
    }
    return model;
}

std::vector<mirvok::core::ConversationSummary> snapshot_rows(const SessionModel& model) {
    // The rows are taken from the model as it stands, so each iteration offers the reverse of the
    // order it holds at that moment.
    std::vector<mirvok::core::ConversationSummary> rows(model.conversation_rows.rbegin(),
                                                        model.conversation_rows.rend());
    for (auto& row : rows) {
        row.unread = 3;
    }
    return rows;
}

void BM_SnapshotIntoModel(benchmark::State& state) {
    SessionModel model = model_for_snapshots();
    for (auto _ : state) {
        state.PauseTiming();
        auto event = std::make_unique<WorkerEvent::ConversationListSnapshot>(snapshot_rows(model));
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.apply_event(std::move(event), true));
    }
    // This stays at 500 as long as no snapshot removes a cursor.
    state.counters["local_cursors"] = static_cast<double>(model.read_cursors.size());
}
BENCHMARK(BM_SnapshotIntoModel)->Unit(benchmark::kMillisecond);

void BM_CopyRowsBaseline(benchmark::State& state) {
    const SessionModel model = model_for_snapshots();
    for (auto _ : state) {
        std::vector<mirvok::core::ConversationSummary> copy = model.conversation_rows;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyRowsBaseline)->Unit(benchmark::kMillisecond);

// VmHWM is the kernel's high-water mark of resident memory: it does not fall when memory is freed.
long peak_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // The six characters of "VmHWM:" are cut off; stol skips the blanks and stops at the
            // unit, so "VmHWM:   12345 kB" gives 12345.
            return std::stol(line.substr(6));
        }
    }
    // An unreadable status file ends up here too, since the first getline fails.
    return -1;
}

// Holding the open conversation's messages with their index, by peak resident size.
void report_memory() {
    const long before = peak_rss_kib();
    {
        SessionModel model;
        model.open_conversation = kOpen;
        // The messages go through apply_event, unlike in make_model, so that the index is built as
        // well. Nothing is reserved, so the peak also contains moments when a growing vector holds
        // its old and new buffers together.
        for (std::uint64_t seq = 1; seq <= kStored; ++seq) {
            model.apply_event(
                std::make_unique<WorkerEvent::MessageReceived>(make_message(kOpen, seq)), true);
        }
        const long after = peak_rss_kib();
        std::printf(
            "peak RSS delta of %llu messages with their index: %ld KiB, %.3f KiB per message "
            "(sizeof(ChatMessage) %zu bytes)\n",
            static_cast<unsigned long long>(model.stored_messages.at(kOpen).size()), after - before,
            static_cast<double>(after - before) / kStored, sizeof(ChatMessage));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // This must come before the benchmarks: after their larger peak the high-water mark would
    // hardly move, and the difference would say nothing about the messages.
    report_memory();
    // The pairs name benchmarks as registered, without a suffix, because none here uses real or
    // manual time.
    return mirvok::bench::run_with_ratios(argc, argv,
                                          {{"BM_ReceiveIntoModel", "BM_ReceiveBaseline"},
                                           {"BM_ViewWithIndex", "BM_CopyListBaseline"},
                                           {"BM_ViewWithoutIndex", "BM_CopyListBaseline"},
                                           {"BM_OlderPageIntoModel", "BM_RangeInsertBaseline"},
                                           {"BM_SnapshotIntoModel", "BM_CopyRowsBaseline"}});
}
