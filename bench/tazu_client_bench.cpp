// The store against raw SQLite on the same schema and data, measured in the same run.
//   build/default/bin/tazu-client-bench
// Each iteration times both the store's call and its baseline; the counters are the medians in
// milliseconds and their ratio. Protected stores use a key in a temporary data home, never the
// user's.
// - Opening: tazu_store_open_protected against sqlite3_open_v2 plus "PRAGMA user_version;".
// - History page: 30 messages from the middle of a 100,000-message channel in a 500,000-message
//   store, against the same query without opening the content.
// - Text search: a rare word in that channel's 100,000 messages, against the same match on the
//   clear content without the visibility rules.
// - Outbox cycle: enqueue, claim with a wire number and confirm on a file in WAL mode, against
//   the same writes as plain SQL.
// - History import: batches of 1,000 new messages through tazu_store_import_history, against
//   inserting the same rows with one prepared statement in one transaction; `throughput_ratio`
//   is the store's messages per second over the baseline's.
// - Conversation page: 200 snapshot items with 1,000 new messages through
//   tazu_store_apply_conversation_page, against the same message inserts and snapshot upserts
//   as plain SQL in one transaction.
// - Image cache: putting and getting a 25 MiB image in a protected store, against writing and
//   reading the same bytes as a blob of a plain table with raw SQLite. Besides the times,
//   `store_peak_x` and `sqlite_peak_x` are the peak resident memory the call added, as a multiple
//   of the image size (the caller's own buffer not counted; the get callback reads in place).
//   The get is also set against reading a sealed copy raw and opening it once into a fresh
//   buffer (`ratio_to_read_and_open`).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "peak_memory.hpp"
#include "platform/data_protection.hpp"
#include "store/store.hpp"
#include "tazu_client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The first call makes the directory and later calls return the same path, since a static local is
// initialized once. Every database path is built from this function, so XDG_DATA_HOME already
// points into the temporary directory when the first protected store is opened.
fs::path bench_root() {
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "tazu-client-bench-XXXXXX").string();
        // mkdtemp writes the generated name over the six X characters in place, so `pattern` is
        // the real directory name from here on.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        ::setenv("XDG_DATA_HOME", (fs::path(pattern) / "home").c_str(), 1);
        return fs::path(pattern);
    }();
    return root;
}

// Removes a database together with the side files SQLite may leave next to it, because a leftover
// journal or WAL belongs to the old file and must not meet a new one of the same name. A file that
// does not exist is no error for fs::remove. Connections to the path must be closed first.
void remove_database(const fs::path& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::remove(path.string() + suffix);
    }
}

// Returns the wall time of one call in fractional milliseconds on a clock that is not set back.
// The call through std::function is inside the measured span for the store and the baseline alike.
double time_ms(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's samples keep their order. For an even count it takes the
// upper of the two middle values: {1, 2, 3, 4} gives index 2, which is 3. An empty list gives 0.
double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

void raw_open(const fs::path& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db, "PRAGMA user_version;", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

// The caller owns the returned handle and must pass it to tazu_store_close. A failed open ends the
// program, so callers need no check for null.
tazu_store* store_open(const fs::path& path) {
    tazu_store* store = nullptr;
    if (tazu_store_open_protected(path.c_str(), &store) != TAZU_OK) {
        std::abort();
    }
    return store;
}

// A ratio above 1 means that the store is slower: medians of 3 ms and 2 ms give 1.5. A baseline of
// 0 gives a ratio of 0 in place of a division by zero.
void report(benchmark::State& state, const std::vector<double>& store_ms,
            const std::vector<double>& sqlite_ms) {
    const double store = median(store_ms);
    const double baseline = median(sqlite_ms);
    state.counters["store_ms"] = store;
    state.counters["sqlite_ms"] = baseline;
    state.counters["ratio"] = baseline > 0 ? store / baseline : 0;
}

// Both sides use one path and have to create the file, so it is deleted before each of the two
// timed calls. Without the second removal the store would open the file left by the baseline.
void BM_OpenNewProtectedStore(benchmark::State& state) {
    const fs::path path = bench_root() / "new.sqlite3";
    std::vector<double> store_ms;
    std::vector<double> sqlite_ms;
    for (auto _ : state) {
        remove_database(path);
        sqlite_ms.push_back(time_ms([&] { raw_open(path); }));
        remove_database(path);
        tazu_store* store = nullptr;
        const double ms = time_ms([&] { store = store_open(path); });
        store_ms.push_back(ms);
        // UseManualTime makes the library report this value, which it expects in seconds. It is
        // the store's time alone; the baseline reaches the output through the counters.
        state.SetIterationTime(ms / 1000.0);
        // The store is closed after its time has been taken, so closing does not count. It must
        // still happen before the next removal of the file.
        tazu_store_close(store);
    }
    remove_database(path);
    report(state, store_ms, sqlite_ms);
}
// A fixed iteration count makes the library run the function once, without trial runs to find a
// count, so the median comes from exactly 200 samples.
BENCHMARK(BM_OpenNewProtectedStore)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// Fills a protected store with 100,000 messages over 200 conversations, written directly with
// SQL; the content columns hold sealed-size random blobs.
fs::path filled_store() {
    const fs::path path = bench_root() / "filled.sqlite3";
    // A file that exists is taken as completely filled. This holds because a failed fill aborts
    // the process, and each run has a fresh directory.
    if (fs::exists(path)) {
        return path;
    }
    // Opening and closing a store once creates the tables that the SQL below fills through a plain
    // connection.
    tazu_store_close(store_open(path));
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // Row i goes to channel i % 200 with sequence number i / 200 + 1 in integer division, which
    // gives 500 messages per channel. Rows 1 and 201 are numbers 1 and 2 of channel1, while
    // channel0 starts with row 200 and runs from 2 to 501. One transaction around both inserts
    // avoids a commit per statement.
    const char* fill = R"sql(
        BEGIN;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
        INSERT INTO messages (channel_id, channel_type, client_msg_no, message_id, message_seq,
                              from_uid, content_type, content_json, timestamp, status)
        SELECT 'channel' || (i % 200), 2, lower(hex(randomblob(16))), i, i / 200 + 1,
               'user' || (i % 37), 1, randomblob(120), 1700000000 + i, 1 FROM n;
        WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199)
        INSERT INTO conversations (channel_id, channel_type, unread, last_message_seq,
                                   last_timestamp, last_content_json)
        SELECT 'channel' || i, 2, i % 5, 501, 1700100000 + i, randomblob(120) FROM n;
        COMMIT;)sql";
    if (sqlite3_exec(db, fill, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::abort();
    }
    sqlite3_close_v2(db);
    return path;
}

// Unlike the benchmark of a new store, nothing is deleted between iterations, so both sides open a
// file that already has its schema and 100,000 messages. Filling it happens before the loop and is
// not timed.
void BM_ReopenProtectedStore100k(benchmark::State& state) {
    const fs::path path = filled_store();
    std::vector<double> store_ms;
    std::vector<double> sqlite_ms;
    for (auto _ : state) {
        sqlite_ms.push_back(time_ms([&] { raw_open(path); }));
        tazu_store* store = nullptr;
        const double ms = time_ms([&] { store = store_open(path); });
        store_ms.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        tazu_store_close(store);
    }
    report(state, store_ms, sqlite_ms);
}
BENCHMARK(BM_ReopenProtectedStore100k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// 500,000 text messages: 100,000 in channel "big" (type 2, sequence numbers 1 to 100,000) and
// 1,000 in each of 400 other channels. One message in 1,000 of "big" holds the word "needle".
// Written in one statement on the store's own connection, so protected content is sealed as the
// store seals it.
fs::path message_store(bool protect) {
    // Each variant has its own file, so the plain and the protected one can exist side by side.
    // The text search needs both in its protected run.
    const fs::path path =
        bench_root() / (protect ? "messages-protected.sqlite3" : "messages-plain.sqlite3");
    // The history and search benchmarks share these files; whichever asks first pays for the fill,
    // outside its timed loop.
    if (fs::exists(path)) {
        return path;
    }
    // The store class is used here, not the C interface, because the fill calls qv_encode_content,
    // and SQL functions belong to the connection they are registered on. A connection from
    // open_raw would not know it.
    qv::im::store::Store store;
    if (!store.open(path.string(), protect)) {
        std::abort();
    }
    // Row 0 is number 1 of "big" and row 99,999 is number 100,000. Later rows are dealt over c0 to
    // c399, so row 100,000 is number 250 of c0 and the last row is number 1,249 of c399. "needle"
    // falls on rows 7, 1007, 2007 and so on, 100 in all, which is more than the 20 hits the search
    // asks for.
    const char* fill = R"sql(
        BEGIN;
        WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 499999)
        INSERT INTO messages (channel_id, channel_type, client_msg_no, message_id, message_seq,
                              from_uid, content_type, content_json, timestamp, status)
        SELECT CASE WHEN i < 100000 THEN 'big' ELSE 'c' || (i % 400) END, 2,
               lower(hex(randomblob(16))), i + 1,
               CASE WHEN i < 100000 THEN i + 1 ELSE i / 400 END,
               'user' || (i % 37), 1,
               qv_encode_content('{"type":1,"content":"message ' || i || ' says ' ||
                   CASE WHEN i < 100000 AND i % 1000 = 7 THEN 'needle' ELSE 'hay' END ||
                   ' among some ordinary words of a chat"}'),
               1700000000 + i, 1
          FROM n;
        COMMIT;)sql";
    if (!store.database().exec(fill)) {
        std::abort();
    }
    return path;
}

// The handle belongs to the caller. `protect` has to match the way the file was first created, as
// message_store and the callers here do by passing on the same flag.
tazu_store* open_store(const fs::path& path, bool protect) {
    tazu_store* store = nullptr;
    const auto opener = protect ? tazu_store_open_protected : tazu_store_open;
    if (opener(path.c_str(), &store) != TAZU_OK) {
        std::abort();
    }
    return store;
}

// Without SQLITE_OPEN_CREATE a missing file is an error that aborts, so a baseline cannot run on
// an empty database by mistake. The tables must have been made by a store beforehand.
sqlite3* open_raw(const fs::path& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::abort();
    }
    return db;
}

// Prepares, runs and finalizes one query, reading every column of every row, as the store does.
int raw_rows(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        std::abort();
    }
    bind(stmt);
    int rows = 0;
    std::size_t bytes = 0;
    // The loop ends on an error just as it does after the last row, so callers compare the
    // returned count with the one they expect.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            // Asking for the length makes SQLite produce the column's value, and it turns numbers
            // into text for it. A NULL column adds 0.
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    // Keeps the byte sum in use, so the compiler cannot drop the column reads that produce it.
    benchmark::DoNotOptimize(bytes);
    return rows;
}

// Row callback for the history and search calls. `rows` must point to an int that the caller has
// set to 0; the message itself is not looked at.
void count_row(const tazu_message*, void* rows) {
    ++*static_cast<int*>(rows);
}

// Both connections read the same file. In the protected run the baseline thus fetches sealed
// content as plain bytes, and the difference between the two times includes the store's work of
// opening it.
void BM_HistoryPage(benchmark::State& state) {
    const bool protect = state.range(0) != 0;
    const fs::path path = message_store(protect);
    tazu_store* store = open_store(path, protect);
    sqlite3* raw = open_raw(path);
    // The sequence bound picks the page: with ?2 = 50000 and descending order it returns messages
    // 49,999 down to 49,970. The statement is prepared anew in each iteration as part of the
    // measured time.
    constexpr const char* kBaseline = R"sql(
        SELECT channel_id, channel_type, client_msg_no, message_id, message_seq, from_uid,
               content_type, content_json, timestamp, status, revoked, revoker, edited,
               content_edited, deleted, readed, readed_count
          FROM messages WHERE channel_id = ?1 AND channel_type = 2 AND message_seq < ?2
         ORDER BY message_seq DESC, message_id DESC, client_msg_no DESC LIMIT 30;)sql";
    std::vector<double> store_ms;
    std::vector<double> sqlite_ms;
    for (auto _ : state) {
        sqlite_ms.push_back(time_ms([&] {
            const int rows = raw_rows(raw, kBaseline, [](sqlite3_stmt* stmt) {
                // SQLITE_STATIC tells SQLite not to copy the text, which is allowed because a
                // string literal outlives the statement.
                sqlite3_bind_text(stmt, 1, "big", -1, SQLITE_STATIC);
                sqlite3_bind_int64(stmt, 2, 50000);
            });
            if (rows != 30) {
                std::abort();
            }
        }));
        int rows = 0;
        const double ms = time_ms(
            [&] { tazu_store_history(store, "big", 2, 50000, 30, count_row, &rows, nullptr); });
        // The count stands in for a check of the call's result: a failed or short read must not be
        // recorded as a fast one.
        if (rows != 30) {
            std::abort();
        }
        store_ms.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    sqlite3_close_v2(raw);
    tazu_store_close(store);
    report(state, store_ms, sqlite_ms);
}
// Registers two runs, protected:0 for the plain store and protected:1 for the protected one.
BENCHMARK(BM_HistoryPage)
    ->ArgName("protected")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2000);

void BM_TextSearch100k(benchmark::State& state) {
    const bool protect = state.range(0) != 0;
    const fs::path path = message_store(protect);
    // The baseline always reads clear content: the plain store's file.
    sqlite3* raw = open_raw(message_store(false));
    tazu_store* store = open_store(path, protect);
    // Both sides of the comparison are lowered, so the bound "NEEDLE" finds the stored "needle".
    // Rows with malformed JSON are filtered out because json_extract fails on them. Of the 100
    // hits the newest 20 are wanted, which are rows 99,007 down to 80,007.
    constexpr const char* kBaseline = R"sql(
        SELECT channel_id, channel_type, client_msg_no, message_id, message_seq, from_uid,
               content_type, content_json, timestamp, status, revoked, revoker, edited,
               content_edited, deleted, readed, readed_count
          FROM messages
         WHERE channel_id = 'big' AND channel_type = 2 AND content_type = 1
           AND json_valid(content_json)
           AND instr(lower(json_extract(content_json, '$.content')), lower(?1)) > 0
         ORDER BY timestamp DESC, message_id DESC LIMIT 20;)sql";
    std::vector<double> store_ms;
    std::vector<double> sqlite_ms;
    for (auto _ : state) {
        sqlite_ms.push_back(time_ms([&] {
            const int rows = raw_rows(raw, kBaseline, [](sqlite3_stmt* stmt) {
                sqlite3_bind_text(stmt, 1, "NEEDLE", -1, SQLITE_STATIC);
            });
            if (rows != 20) {
                std::abort();
            }
        }));
        int rows = 0;
        const double ms = time_ms([&] {
            tazu_store_search_text(store, "big", 2, "NEEDLE", 20, 0, count_row, &rows, nullptr);
        });
        // Fewer than 20 rows would mean that the search failed or missed hits, and its time would
        // not compare with the baseline's.
        if (rows != 20) {
            std::abort();
        }
        store_ms.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    sqlite3_close_v2(raw);
    tazu_store_close(store);
    report(state, store_ms, sqlite_ms);
}
BENCHMARK(BM_TextSearch100k)
    ->ArgName("protected")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// Baselines run their SQL through this, so a statement that fails ends the program and never
// counts as a quick success.
void must_exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::abort();
    }
}

// The outbox cycle as plain SQL on the same schema: the same statements, in the same
// transactions, without the store's checks and sealing.
void raw_outbox_cycle(sqlite3* db, std::int64_t message_id) {
    // This insert and the update below run outside BEGIN, so each commits on its own. One cycle
    // therefore makes three commits, the third covering the delete and the message insert
    // together.
    must_exec(db,
              "INSERT INTO outbox (channel_id, channel_type, content_json) "
              "VALUES ('g', 2, '{\"type\":1,\"content\":\"hello\"}');");
    // The rowid is that of the last insert on this connection, so it must be read before another
    // insert runs.
    const std::int64_t id = sqlite3_last_insert_rowid(db);
    const std::string claim =
        "UPDATE outbox SET state = 1, wire_client_msg_no = lower(hex(randomblob(16))) "
        "WHERE id = " +
        std::to_string(id) + ";";
    must_exec(db, claim.c_str());
    // The message's number also forms its key, such as 'raw7' for 7, so callers pass a new number
    // for each cycle.
    const std::string confirm =
        "BEGIN IMMEDIATE; DELETE FROM outbox WHERE id = " + std::to_string(id) +
        "; INSERT INTO messages (channel_id, channel_type, client_msg_no, message_id, "
        "message_seq, from_uid, content_type, content_json, timestamp, status) VALUES ('g', 2, "
        "'raw" +
        std::to_string(message_id) + "', " + std::to_string(message_id) + ", " +
        std::to_string(message_id) + ", 'me', 1, '{}', 1700000000, 1); COMMIT;";
    must_exec(db, confirm.c_str());
}

void BM_OutboxCycleWal(benchmark::State& state) {
    const bool protect = state.range(0) != 0;
    const fs::path path = bench_root() / (protect ? "outbox-protected.sqlite3" : "outbox.sqlite3");
    const fs::path raw_path = bench_root() / "outbox-raw.sqlite3";
    // The plain and the protected run share the raw file, and both count messages from 1. Starting
    // from deleted files keeps the rows of the first run from meeting those of the second.
    for (const auto& p : {path, raw_path}) {
        remove_database(p);
    }
    tazu_store* store = open_store(path, protect);
    tazu_store_close(open_store(raw_path, false));  // the same schema for the baseline
    sqlite3* raw = open_raw(raw_path);
    must_exec(raw, "PRAGMA journal_mode = WAL;");
    // WAL mode is recorded in the database file, so a second connection can tell which mode the
    // store chose. If it were not WAL, the two sides would pay different commit costs and the
    // ratio would mean little.
    sqlite3* check = open_raw(path);
    sqlite3_stmt* mode = nullptr;
    sqlite3_prepare_v2(check, "PRAGMA journal_mode;", -1, &mode, nullptr);
    if (sqlite3_step(mode) != SQLITE_ROW ||
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0))) != "wal") {
        std::abort();
    }
    sqlite3_finalize(mode);
    sqlite3_close_v2(check);

    std::vector<double> store_ms;
    std::vector<double> sqlite_ms;
    std::int64_t message_id = 0;
    for (auto _ : state) {
        ++message_id;
        sqlite_ms.push_back(time_ms([&] { raw_outbox_cycle(raw, message_id); }));
        // Built outside the timed part, and kept in a named string because `confirmed` holds only
        // a pointer to its characters.
        const std::string client_msg_no = "c" + std::to_string(message_id);
        const double ms = time_ms([&] {
            std::uint32_t id = 0;
            // Room for 32 characters and the terminator, the length of the hex number that the
            // baseline generates from 16 random bytes.
            char wire[33];
            // The braces zero the whole record, so fields not set below are 0 or null.
            tazu_message confirmed{};
            confirmed.channel_id = "g";
            confirmed.channel_type = 2;
            confirmed.client_msg_no = client_msg_no.c_str();
            confirmed.message_id = message_id;
            confirmed.message_seq = static_cast<std::uint32_t>(message_id);
            confirmed.from_uid = "me";
            confirmed.content_type = 1;
            confirmed.content_json = "{\"type\":1,\"content\":\"hello\"}";
            confirmed.timestamp = 1700000000;
            // The || chain fixes the order: enqueue yields the id, claim needs the queued entry,
            // and confirm comes last. It stops at the first call that fails.
            if (tazu_outbox_enqueue(store, "g", 2, confirmed.content_json, &id) != TAZU_OK ||
                tazu_outbox_claim_with_client_no(store, id, wire, sizeof wire) != TAZU_OK ||
                tazu_outbox_confirm(store, id, &confirmed) != TAZU_OK) {
                std::abort();
            }
        });
        store_ms.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    sqlite3_close_v2(raw);
    tazu_store_close(store);
    report(state, store_ms, sqlite_ms);
}
BENCHMARK(BM_OutboxCycleWal)
    ->ArgName("protected")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(500);

// Confirmed messages with their texts; `records` point into this object.
struct MessageBatch {
    std::vector<std::string> channels;
    std::vector<std::string> keys;
    // These hold raw pointers into `channels` and `keys`, so neither list may change while the
    // records are in use. A copy of the batch would still point into the original.
    std::vector<tazu_message> records;
};

constexpr const char* kBatchContent =
    "{\"type\":1,\"content\":\"a message of history with some ordinary words\"}";

// `count` messages numbered from `first`, spread over `channels` channels "h0", "h1", ...
void fill_batch(MessageBatch& batch, std::int64_t first, int count, int channels) {
    batch.channels.clear();
    for (int c = 0; c < channels; ++c) {
        batch.channels.push_back("h" + std::to_string(c));
    }
    batch.keys.clear();
    batch.records.clear();
    // All keys are created before any record takes a pointer to one. Growing the vector moves its
    // strings, and the characters of short ones like "k17" lie inside the string object, so
    // pointers taken during this loop could go stale.
    for (int i = 0; i < count; ++i) {
        batch.keys.push_back("k" + std::to_string(first + i));
    }
    for (int i = 0; i < count; ++i) {
        const std::int64_t n = first + i;
        tazu_message m{};
        // Deals the messages out in turn: 1,000 messages over 20 channels give 50 each, over 200
        // channels 5 each.
        m.channel_id = batch.channels[static_cast<std::size_t>(i % channels)].c_str();
        m.channel_type = 2;
        m.client_msg_no = batch.keys[static_cast<std::size_t>(i)].c_str();
        m.message_id = n;
        // The message number doubles as the sequence number, so numbers rise within a channel but
        // have gaps. In a first batch over 20 channels, "h3" gets 4, 24, 44 and so on.
        m.message_seq = static_cast<std::uint32_t>(n);
        m.from_uid = "friend";
        m.content_type = 1;
        m.content_json = kBatchContent;
        m.timestamp = 1700000000 + n;
        m.status = 1;
        m.revoker = "";
        m.content_edited = "";
        batch.records.push_back(m);
    }
}

// The baseline's insert of the batch's rows: one prepared statement, one transaction.
void raw_insert_batch(sqlite3* db, const MessageBatch& batch) {
    // IMMEDIATE takes the write lock at once, and the single transaction means one commit for the
    // whole batch.
    must_exec(db, "BEGIN IMMEDIATE;");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO messages (channel_id, channel_type, client_msg_no, message_id, "
                       "message_seq, from_uid, content_type, content_json, timestamp, status, "
                       "imported) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1, 1);",
                       -1, &stmt, nullptr);
    for (const tazu_message& m : batch.records) {
        sqlite3_bind_text(stmt, 1, m.channel_id, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 2, m.channel_type);
        sqlite3_bind_text(stmt, 3, m.client_msg_no, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 4, m.message_id);
        sqlite3_bind_int64(stmt, 5, m.message_seq);
        sqlite3_bind_text(stmt, 6, m.from_uid, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 7, m.content_type);
        sqlite3_bind_text(stmt, 8, m.content_json, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 9, m.timestamp);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            std::abort();
        }
        // A statement has to be reset before it can run again. Its bindings survive the reset, but
        // the next message overwrites all nine.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    must_exec(db, "COMMIT;");
}

// A store file and a raw file with the same schema, both new.
struct StorePair {
    // The raw file's name lacks the "-protected" part, so both variants of a benchmark use the
    // same one. The earlier pair must be destroyed before the next is built, as happens when each
    // benchmark function returns.
    StorePair(const char* name, bool protect)
        : path(bench_root() / (std::string(name) + (protect ? "-protected" : "") + ".sqlite3")),
          raw_path(bench_root() / (std::string(name) + "-raw.sqlite3")) {
        remove_database(path);
        remove_database(raw_path);
        store = open_store(path, protect);
        // Opened and closed once only to create the store's tables in the raw file.
        tazu_store_close(open_store(raw_path, false));
        raw = open_raw(raw_path);
        must_exec(raw, "PRAGMA journal_mode = WAL;");
    }
    // The pair owns both handles, so it must not be copied, or they would be closed twice. The
    // files stay until main removes the directory.
    ~StorePair() {
        sqlite3_close_v2(raw);
        tazu_store_close(store);
    }
    fs::path path;
    fs::path raw_path;
    tazu_store* store = nullptr;
    sqlite3* raw = nullptr;
};

// With 1,000 messages, a store median of 20 ms and a baseline of 10 ms, this gives 50,000 messages
// per second and a throughput ratio of 0.5. That ratio is the inverse of `ratio`, so here higher
// is better for the store.
void report_throughput(benchmark::State& state, const std::vector<double>& store_ms,
                       const std::vector<double>& sqlite_ms, int messages) {
    report(state, store_ms, sqlite_ms);
    const double store = median(store_ms);
    const double baseline = median(sqlite_ms);
    state.counters["msgs_per_s"] = store > 0 ? messages * 1000.0 / store : 0;
    state.counters["throughput_ratio"] = store > 0 ? baseline / store : 0;
}

void BM_HistoryImport1000(benchmark::State& state) {
    const bool protect = state.range(0) != 0;
    StorePair pair("import", protect);
    MessageBatch batch;
    std::vector<double> store_ms;
    std::vector<double> sqlite_ms;
    // Advances by 1,000 per iteration, so batches cover 1 to 1,000, then 1,001 to 2,000, and no
    // message is imported twice. Both files grow equally, to 40,000 messages at the end.
    std::int64_t next = 1;
    for (auto _ : state) {
        // The batch is built before either timer starts, and both sides then insert the same
        // records.
        fill_batch(batch, next, 1000, 20);
        next += 1000;
        sqlite_ms.push_back(time_ms([&] { raw_insert_batch(pair.raw, batch); }));
        const double ms = time_ms([&] {
            if (tazu_store_import_history(pair.store, nullptr, 0, batch.records.data(), 1000) !=
                TAZU_OK) {
                std::abort();
            }
        });
        store_ms.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    report_throughput(state, store_ms, sqlite_ms, 1000);
}
BENCHMARK(BM_HistoryImport1000)
    ->ArgName("protected")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

void BM_ConversationPage200(benchmark::State& state) {
    const bool protect = state.range(0) != 0;
    StorePair pair("page", protect);
    MessageBatch batch;
    std::vector<tazu_snapshot_item> items;
    std::vector<std::int64_t> versions;
    std::vector<double> store_ms;
    std::vector<double> sqlite_ms;
    std::int64_t next = 1;
    for (auto _ : state) {
        fill_batch(batch, next, 1000, 200);
        // fill_batch has just rebuilt the channel names, so items from the previous round point at
        // strings that are gone and have to be replaced.
        items.clear();
        versions.clear();
        for (const std::string& channel : batch.channels) {
            items.push_back(
                {channel.c_str(), 2, "a conversation title", "the last words", 3, 0, 0});
            // All items of a page carry one version, which rises from page to page: 1, 1001, 2001.
            // Each page therefore counts as newer than the one before.
            versions.push_back(next);
        }
        next += 1000;
        sqlite_ms.push_back(time_ms([&] {
            // This commits its own transaction, so the snapshot part begins another below; SQLite
            // rejects a BEGIN inside an open transaction.
            raw_insert_batch(pair.raw, batch);
            must_exec(pair.raw, "BEGIN IMMEDIATE;");
            // Takes the previous page's conversations out of the snapshot before the new positions
            // are written. In the first iteration there are none to change.
            must_exec(pair.raw,
                      "UPDATE conversations SET unread = 0, snapshot_position = NULL "
                      "WHERE snapshot_position IS NOT NULL;");
            sqlite3_stmt* stmt = nullptr;
            // The first page inserts 200 rows. Later pages name the same channels "h0" to "h199"
            // and so take the ON CONFLICT branch, where max() keeps a version from going down.
            sqlite3_prepare_v2(
                pair.raw,
                "INSERT INTO conversations (channel_id, channel_type, unread, snapshot_position, "
                "snapshot_title, snapshot_preview, sync_version) VALUES (?1, 2, 3, ?2, ?3, ?4, "
                "?5) ON CONFLICT (channel_id, channel_type) DO UPDATE SET unread = 3, "
                "snapshot_position = excluded.snapshot_position, snapshot_title = "
                "excluded.snapshot_title, snapshot_preview = excluded.snapshot_preview, "
                "sync_version = max(sync_version, excluded.sync_version);",
                -1, &stmt, nullptr);
            for (std::size_t j = 0; j < items.size(); ++j) {
                sqlite3_bind_text(stmt, 1, items[j].channel_id, -1, SQLITE_TRANSIENT);
                // An item's place in the page is its snapshot position, starting at 0.
                sqlite3_bind_int(stmt, 2, static_cast<int>(j));
                sqlite3_bind_text(stmt, 3, items[j].title, -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(stmt, 4, items[j].preview, -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(stmt, 5, versions[j]);
                if (sqlite3_step(stmt) != SQLITE_DONE) {
                    std::abort();
                }
                sqlite3_reset(stmt);
            }
            sqlite3_finalize(stmt);
            must_exec(pair.raw,
                      "INSERT OR REPLACE INTO conversation_sync_ack VALUES ('me', 'dev', 1);");
            must_exec(pair.raw, "COMMIT;");
        }));
        const double ms = time_ms([&] {
            if (tazu_store_apply_conversation_page(pair.store, items.data(), nullptr,
                                                   versions.data(), 200, batch.records.data(), 1000,
                                                   "me", "dev", 1) != TAZU_OK) {
                std::abort();
            }
        });
        store_ms.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    report_throughput(state, store_ms, sqlite_ms, 1000);
}
BENCHMARK(BM_ConversationPage200)
    ->ArgName("protected")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

using mirvok::bench::peak_added_bytes;

// 25 × 1024 × 1024 bytes.
constexpr std::uint32_t kLargestImage = 26214400;
// One fixed key for all rounds, so repeated puts replace a single entry and the raw table does not
// grow by an image each time.
const std::string kImageKey(64, 'a');

// Reads one byte in each 4,096, which is 6,400 reads for the full image: enough to touch every 4
// KiB page without the cost of a full scan. Adding the size makes the sum nonzero even for an
// image of zeros, and store_get relies on that.
void sum_bytes(const std::uint8_t* data, std::uint32_t size, void* sum) {
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < size; i += 4096) {
        total += data[i];
    }
    *static_cast<std::uint64_t*>(sum) += total + size;
}

// Image put (range 0) or get (range 1): the protected store against a raw blob table.
void BM_ImageCache25MiB(benchmark::State& state) {
    const bool get = state.range(0) != 0;
    // Put and get use separate files, so entries left by one run do not affect the other. The
    // store is protected in both.
    StorePair pair(get ? "images-get" : "images-put", true);
    must_exec(pair.raw, "CREATE TABLE images (cache_key TEXT PRIMARY KEY, data BLOB NOT NULL);");
    std::vector<std::uint8_t> image(kLargestImage);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Gives varied bytes that are the same in each run: index 0 yields 0 and index 1 yields
        // 187, the low byte of 2654435761 shifted right by 13.
        image[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    }
    auto raw_put = [&] {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(pair.raw, "INSERT OR REPLACE INTO images VALUES (?1, ?2);", -1, &stmt,
                           nullptr);
        sqlite3_bind_text(stmt, 1, kImageKey.c_str(), -1, SQLITE_STATIC);
        // SQLite reads the image straight from the caller's buffer. A transient binding would copy
        // all 25 MiB and raise the baseline's peak memory.
        sqlite3_bind_blob64(stmt, 2, image.data(), image.size(), SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            std::abort();
        }
        sqlite3_finalize(stmt);
    };
    auto raw_get = [&] {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(pair.raw, "SELECT data FROM images WHERE cache_key = ?1;", -1, &stmt,
                           nullptr);
        sqlite3_bind_text(stmt, 1, kImageKey.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_ROW) {
            std::abort();
        }
        std::uint64_t sum = 0;
        // The blob pointer is valid only until the statement is stepped, reset or finalized, so
        // the bytes are read before the finalize below.
        sum_bytes(static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, 0)),
                  static_cast<std::uint32_t>(sqlite3_column_bytes(stmt, 0)), &sum);
        benchmark::DoNotOptimize(sum);
        sqlite3_finalize(stmt);
    };
    // The get's floor: the sealed copy read raw and opened once into a fresh buffer.
    const auto protection = mirvok::platform::DataProtection::for_current_user();
    if (!protection) {
        std::abort();
    }
    auto raw_get_open = [&] {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(pair.raw, "SELECT data FROM images WHERE cache_key = 'sealed';", -1,
                           &stmt, nullptr);
        if (sqlite3_step(stmt) != SQLITE_ROW) {
            std::abort();
        }
        const std::span<const std::uint8_t> sealed(
            static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, 0)),
            static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
        const std::size_t size = mirvok::platform::DataProtection::opened_size(sealed).value();
        // A plain new[] leaves the bytes unset. std::make_unique would first write zeros over the
        // whole buffer and add that to the floor being measured.
        const std::unique_ptr<std::uint8_t[]> clear(new std::uint8_t[size]);
        // `sealed` points into SQLite's current row, so the statement stays open until the content
        // has been opened into `clear`.
        if (!protection->unprotect_into(sealed, std::span(clear.get(), size))) {
            std::abort();
        }
        std::uint64_t sum = 0;
        sum_bytes(clear.get(), static_cast<std::uint32_t>(size), &sum);
        benchmark::DoNotOptimize(sum);
        sqlite3_finalize(stmt);
    };
    auto store_put = [&] {
        if (tazu_image_cache_put(pair.store, kImageKey.c_str(), image.data(), kLargestImage) !=
            TAZU_OK) {
            std::abort();
        }
    };
    auto store_get = [&] {
        std::uint64_t sum = 0;
        // The callback adds at least the image size, so a sum of 0 means that no data arrived even
        // though the call reported success.
        if (tazu_image_cache_get(pair.store, kImageKey.c_str(), sum_bytes, &sum) != TAZU_OK ||
            sum == 0) {
            std::abort();
        }
        benchmark::DoNotOptimize(sum);
    };
    // A get needs its entries in place beforehand: the raw image, the store's image and a sealed
    // copy under its own key. The put run starts empty; its first round inserts and later ones
    // replace.
    if (get) {
        raw_put();
        store_put();
        const auto sealed = protection->protect(image).value();
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(pair.raw, "INSERT INTO images VALUES ('sealed', ?1);", -1, &stmt,
                           nullptr);
        sqlite3_bind_blob64(stmt, 1, sealed.data(), sealed.size(), SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            std::abort();
        }
        sqlite3_finalize(stmt);
    }
    std::vector<double> store_ms;
    std::vector<double> sqlite_ms;
    std::vector<double> read_and_open_ms;
    double store_peak = 0;
    double sqlite_peak = 0;
    for (auto _ : state) {
        double ms = 0;
        // The timer runs inside the memory measurement, so one call yields both figures and the
        // cost of measuring memory stays out of the time. The largest peak of all rounds is kept,
        // while times are reduced to a median.
        sqlite_peak = std::max(
            sqlite_peak, peak_added_bytes([&] {
                // The two lambdas have different types, so one is wrapped in std::function to give
                // the conditional a common type.
                sqlite_ms.push_back(time_ms(get ? std::function<void()>(raw_get) : raw_put));
            }));
        store_peak = std::max(store_peak, peak_added_bytes([&] {
                                  ms = time_ms(get ? std::function<void()>(store_get) : store_put);
                              }));
        store_ms.push_back(ms);
        if (get) {
            // Only timed: the floor has no memory figure of its own.
            read_and_open_ms.push_back(time_ms(raw_get_open));
        }
        state.SetIterationTime(ms / 1000.0);
    }
    report(state, store_ms, sqlite_ms);
    if (get) {
        state.counters["read_and_open_ms"] = median(read_and_open_ms);
        state.counters["ratio_to_read_and_open"] = median(store_ms) / median(read_and_open_ms);
    }
    // Bytes divided by the image size: an added peak of 50 MiB is reported as 2.
    state.counters["store_peak_x"] = store_peak / kLargestImage;
    state.counters["sqlite_peak_x"] = sqlite_peak / kLargestImage;
}
BENCHMARK(BM_ImageCache25MiB)
    ->ArgName("get")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

// Asking for the root first creates the directory and sets the data home before the library runs
// anything. The directory is removed after the last benchmark has closed its databases; an abort
// on the way skips this and leaves it behind.
int main(int argc, char** argv) {
    const fs::path root = bench_root();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(root);
    return 0;
}
