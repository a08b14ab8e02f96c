// The conversation sync job over HTTPS to the scripted service: a reply of 500 conversations
// carrying 200 recent messages in all, merged into a fresh protected cache file and pushed into
// the account store, against raw SQLite writing the same 500 rows and 200 messages into a fresh
// file in one transaction.
//   build/default/bin/mirvok-conversation-sync-job-bench
// The line "ratio BM_RawSqliteRows/real_time / BM_ConversationSyncJob/real_time" is the job's
// time as a multiple of the raw write's. Each iteration starts from a new cache and store;
// making them is not timed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "mirvok-core/cache/connection.hpp"
#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/worker/jobs/conversation_sync.hpp"
#include "mirvok/json_text.hpp"
#include "ratio_reporter.hpp"
#include "rest_service_child.hpp"
#include "testing/fake_rest_service.hpp"
#include "testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using mirvok::JsonValue;
using mirvok::testing::RestOrigin;

// Used by both benchmarks, so the job and the raw write handle the same number of rows.
constexpr int kRows = 500;
constexpr int kMessages = 200;  // one each in the first 200 conversations

// Both globals are filled in by main before the benchmarks run, as the port and the temporary
// folder are known only then.
std::string g_api;  // https://localhost:<port>/api/chat/
fs::path g_home;

// The reply and the raw write both take their names from here, so their channel keys are the same.
std::string conversation_id(int i) {
    return "peer" + std::to_string(i);
}

// The first 200 conversations carry one message with seq 7; the other 300 have an empty recents
// array and no last_msg_seq. Times and versions rise with i, so later conversations are newer.
std::string sync_reply() {
    JsonValue conversations = JsonValue::array();
    JsonValue users = JsonValue::array();
    for (int i = 0; i < kRows; ++i) {
        // A braced list made up of pairs that start with a string becomes a JSON object. The
        // explicit array() makes recents an empty array, ready for push_back.
        JsonValue c{{"channel_id", conversation_id(i)},
                    {"channel_type", 1},
                    {"timestamp", 1700000000 + i},
                    {"version", 100 + i},
                    {"unread", i % 3},
                    {"recents", JsonValue::array()}};
        if (i < kMessages) {
            const std::string id = std::to_string(1840000000000000000LL + i);
            c["last_msg_seq"] = 7;
            c["recents"].push_back(JsonValue{
                {"message_id", id},
                {"message_seq", 7},
                {"from_uid", conversation_id(i)},
                {"timestamp", 1700000000 + i},
                {"payload", {{"type", 1}, {"content", "明天上午十点开会，记得带材料 " + id}}}});
        }
        conversations.push_back(std::move(c));
        users.push_back(
            JsonValue{{"uid", conversation_id(i)}, {"name", "联系人 " + std::to_string(i)}});
    }
    return JsonValue{{"conversations", conversations},
                     {"users", users},
                     {"groups", JsonValue::array()},
                     {"cmd_version", 42}}
        .dump();
}

// Matching by prefix also catches the files SQLite keeps beside a database, such as one ending in
// -wal. On the first round the folder may not exist yet; the error code then yields an empty
// listing instead of an exception.
void remove_account_files() {
    const fs::path data = g_home / "MIRVOK-DESKTOP";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(data, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("chat-dpapi.sqlite3") || name.starts_with("sdk-history-")) {
            fs::remove(entry.path(), ec);
        }
    }
}

void BM_ConversationSyncJob(benchmark::State& state) {
    mirvok::core::ApiClient api;
    if (!api.set_base_url(g_api)) {
        state.SkipWithError("base url");
        return;
    }
    api.set_session("me", "tok");
    // Both channels are made once and outlive the rounds. The events are drained after each round,
    // while realtime_rx is only held.
    auto [realtime, realtime_rx] = mirvok::core::bounded<mirvok::core::RealtimeCommand>(64);
    auto [events, events_rx] = mirvok::core::unbounded<mirvok::core::EventPtr>();
    for (auto _ : state) {
        state.PauseTiming();
        // The cache of the round before has already left its scope here, so its files are removed
        // after it was destroyed.
        remove_account_files();
        auto cache = mirvok::core::cache::open_database("bench", "me");
        // The row is inserted only if the cache opened, under that cache's own server and account,
        // and while the clock is still stopped.
        if (!cache || !mirvok::core::cache::execute(
                          cache->connection, "INSERT INTO group_status_baseline_v1 VALUES (?1,?2)",
                          {cache->server, cache->account})) {
            state.SkipWithError("cache");
            return;
        }
        state.ResumeTiming();
        // The timed step: fetching the reply, merging it into the new cache and sending out the
        // events.
        auto done = mirvok::core::conversation_sync(&api, &*cache, realtime, events, false);
        state.PauseTiming();
        // The clock stops before the checks. The job must succeed and return 500 rows, one for
        // each conversation in the reply; otherwise the benchmark is reported as failed, with the
        // job's own error if it gave one.
        if (!done || (*done)->rows.size() != kRows) {
            state.SkipWithError(done ? "row count" : done.error().c_str());
            return;
        }
        // The receive in the condition does the work. Without it the unbounded channel would keep
        // the events of all former rounds in memory.
        while (events_rx.try_receive()) {
        }
        // The library stops the clock itself after the last round, so it must be running when the
        // body ends. The cache and the result are destroyed after this line, inside the timed
        // part.
        state.ResumeTiming();
    }
    // 700 items a round, the same figure as in the raw benchmark, so the two item rates can be
    // compared.
    state.SetItemsProcessed(state.iterations() * (kRows + kMessages));
}
// Wall time is needed because the service works in another process, and waiting for it uses no
// processor time here. It also adds "/real_time" to the name, which main's ratio pair has to
// include.
BENCHMARK(BM_ConversationSyncJob)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawSqliteRows(benchmark::State& state) {
    const fs::path file = g_home / "raw.sqlite3";
    const std::string preview(48, 'p');
    for (auto _ : state) {
        state.PauseTiming();
        // Removing a file that is not there is no error, so the first round passes. The -wal file
        // needs no removal, since SQLite deletes it when the last connection closes normally.
        fs::remove(file);
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL;"
                     "CREATE TABLE c (channel TEXT, kind INTEGER, title BLOB, preview BLOB,"
                     " unread INTEGER, position INTEGER, PRIMARY KEY (channel, kind));"
                     "CREATE TABLE m (channel TEXT, kind INTEGER, id TEXT, seq INTEGER, body BLOB,"
                     " PRIMARY KEY (channel, kind, id));",
                     nullptr, nullptr, nullptr);
        state.ResumeTiming();
        // One transaction covers all 700 inserts, so there is one commit rather than 700.
        // IMMEDIATE takes the write lock at the start.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* row = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO c VALUES (?1,1,?2,?3,?4,?5)", -1, &row, nullptr);
        for (int i = 0; i < kRows; ++i) {
            const std::string id = conversation_id(i);
            // SQLITE_TRANSIENT makes SQLite copy the text. The bindings outlive this pass of the
            // loop, but id does not.
            sqlite3_bind_text(row, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(row, 2, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(row, 3, preview.data(), static_cast<int>(preview.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int(row, 4, i % 3);
            sqlite3_bind_int(row, 5, i);
            sqlite3_step(row);
            // A statement that has been stepped must be reset before new values can be bound.
            // Reset keeps the old bindings, so all five are bound again on the next pass.
            sqlite3_reset(row);
        }
        sqlite3_finalize(row);
        sqlite3_stmt* message = nullptr;
        // The fixed 7 is the seq that the reply's messages carry, and the ids built below also
        // match: i = 5 ends in 5 in both.
        sqlite3_prepare_v2(db, "INSERT INTO m VALUES (?1,1,?2,7,?3)", -1, &message, nullptr);
        for (int i = 0; i < kMessages; ++i) {
            const std::string id = conversation_id(i);
            const std::string number = std::to_string(1840000000000000000LL + i);
            sqlite3_bind_text(message, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(message, 2, number.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(message, 3, preview.data(), static_cast<int>(preview.size()),
                              SQLITE_TRANSIENT);
            sqlite3_step(message);
            sqlite3_reset(message);
        }
        sqlite3_finalize(message);
        // The commit is inside the timed part, so writing the transaction out is counted.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        // Both statements are finalized by now, which sqlite3_close needs in order to succeed.
        // Closing may also move the WAL into the main file, and that work is left out of the time.
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kRows + kMessages));
}
BENCHMARK(BM_RawSqliteRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const auto ca = mirvok::bench::trusted_test_ca();
    // Built once before the service starts, so no round pays for making the reply.
    const std::string reply = sync_reply();
    std::uint16_t port = 0;
    // Both replies are scripted before ready passes on the port, so no request can arrive ahead of
    // its answer. The paths must begin with the same /api/chat/ that g_api ends in.
    const pid_t child = mirvok::bench::start_service_child(port, [&](const auto& ready) {
        mirvok::testing::FakeRestService service({.tls = mirvok::bench::localhost_tls(*ca)});
        mirvok::testing::RestReply sync;
        sync.body = reply;
        service.script(RestOrigin::Api, "POST", "/api/chat/conversation/sync", sync);
        mirvok::testing::RestReply ack;
        ack.body = "{}";
        service.script(RestOrigin::Api, "POST", "/api/chat/conversation/syncack", ack);
        ready(service.port(RestOrigin::Api));
    });
    // Has to follow the start of the service, which fills in port.
    g_api = "https://localhost:" + std::to_string(port) + "/api/chat/";
    mirvok::testing::TempDir temp;
    g_home = temp.path() / "home";
    fs::create_directories(g_home);
    // Set before the benchmarks so that the cache files land under g_home, where
    // remove_account_files looks for them. It is declared after temp and so is destroyed before
    // the folder.
    mirvok::testing::ScopedEnv home{"XDG_DATA_HOME", g_home.string()};
    const int code = mirvok::bench::run_with_ratios(
        argc, argv, {{"BM_RawSqliteRows/real_time", "BM_ConversationSyncJob/real_time"}});
    // The exit code is kept first, so the service is stopped whether or not the benchmarks
    // succeeded.
    mirvok::bench::stop_service_child(child);
    return code;
}
