// The one-time history import from a real cache file into the real store, with its lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "mirvok-core/library_loader.hpp"
#include "mirvok-core/sdk_migration/history_import.hpp"
#include "sdk_history_test_support.hpp"

namespace mirvok::core::sdk_migration {
namespace {

using test::kP1;
using test::text_message;

// What the shims saw: the record count of every projection and the number of store page reads.
struct Seen {
    // Guards batches, which two importing threads may reach together.
    std::mutex lock;
    // One entry per projection call, refused calls included.
    std::vector<int> batches;
    std::atomic<int> page_reads{0};
    std::atomic<int> refuse_call{0};  // the 1-based projection refused once, 0 for none
    // Slept before each projection, to keep one import busy while another starts.
    std::chrono::milliseconds delay{0};
    // The library's own functions, saved by counting_binder. The shims call them unchecked, so the
    // binder must have run first.
    decltype(&::tazu_store_project_confirmed) project = nullptr;
    decltype(&::tazu_store_visible_history) read = nullptr;
};
// A global because the shims are plain functions whose signatures leave no room for a test object.
Seen seen;

tazu_err counting_project(tazu_store* store, const tazu_message* messages, int32_t count) {
    // Sleeps before taking the lock, so a waiting call doesn't block others from it.
    std::this_thread::sleep_for(seen.delay);
    int call = 0;
    {
        std::lock_guard guard(seen.lock);
        seen.batches.push_back(count);
        call = static_cast<int>(seen.batches.size());
    }
    // Refuses the chosen call once. With refuse_call 2, the first call compares 1, doesn't match
    // and goes on; the second matches, sets refuse_call to 0 and fails. Since the count is taken
    // after the push it is at least 1, so a refuse_call of 0 matches no call. On a mismatch the
    // exchange overwrites call, which is not read again.
    if (seen.refuse_call.compare_exchange_strong(call, 0)) {
        return TAZU_ERR_FAILED;
    }
    return seen.project(store, messages, count);
}

tazu_err counting_read(tazu_store* store, const char* channel, uint8_t kind, uint32_t before,
                       int32_t limit, tazu_message_row_fn row, void* data, int32_t* count) {
    ++seen.page_reads;
    return seen.read(store, channel, kind, before, limit, row, data, count);
}

// Given to the import in place of its usual binding. It loads the real library from beside the
// test program and puts the shims in front of two of its functions; a failed load is passed on as
// it is.
expected<SdkStoreApi, std::string> counting_binder() {
    auto api = bind_store_library(*program_sibling_path(kStoreLibraryFileName));
    if (api) {
        // The real pointers must be saved before they are replaced, or the shims would call
        // themselves without end.
        seen.project = api->tazu_store_project_confirmed;
        seen.read = api->tazu_store_visible_history;
        api->tazu_store_project_confirmed = counting_project;
        api->tazu_store_visible_history = counting_read;
    }
    return api;
}

// The base class opens its own store handle without the counting binder, so reads by helpers such
// as store_ids don't show up in the counts; those cover what the import does.
class HistoryImportTest : public test::HistoryStoreTest {
  protected:
    // Runs before each test, and one test calls it by hand between its cases. The saved library
    // pointers are left alone, as each bind sets them again.
    void SetUp() override {
        std::lock_guard guard(seen.lock);
        seen.batches.clear();
        seen.page_reads = 0;
        seen.refuse_call = 0;
        seen.delay = std::chrono::milliseconds(0);
    }
    expected<void, std::string> import() {
        return import_history_into_sdk("s", "me", cache_path(), counting_binder);
    }
    // Uses the same check as the import itself, so a file with other bytes counts as no marker.
    bool marked() {
        auto marker = sdk_history_import_marker_exists(store_path());
        EXPECT_TRUE(marker) << marker.error();
        return marker && *marker;
    }
    // Id and sequence are the same number, from 1 to count; a count of 0 stores an empty list.
    void store_count(int count) {
        std::vector<ChatMessage> messages;
        for (int i = 1; i <= count; ++i) {
            messages.push_back(text_message(std::to_string(i), i));
        }
        store(messages);
    }
};

TEST_F(HistoryImportTest, TheMarkerCountsOnlyWithItsExactBytesBesideAnExistingStore) {
    struct Case {
        std::optional<std::string> marker;
        bool store_exists;
        bool complete;
    };
    // The marker must match byte for byte: a trailing newline or a missing last character makes it
    // count as absent, and so does a right marker without a store at the given path.
    for (const Case& c : std::vector<Case>{{std::nullopt, true, false},
                                           {"imported-v4", true, true},
                                           {"imported-v4\n", true, false},
                                           {"imported-v", true, false},
                                           {"imported-v4", false, false}}) {
        // Clears the marker of the case before; removing a file that isn't there is no error.
        std::filesystem::remove(beside_store("imported-v4"));
        if (c.marker) {
            write_marker(*c.marker);
        }
        const std::string path = c.store_exists ? store_path() : store_path() + ".gone";
        auto complete = sdk_history_import_marker_exists(path);
        ASSERT_TRUE(complete) << complete.error();
        EXPECT_EQ(*complete, c.complete) << c.marker.value_or("(none)") << c.store_exists;
    }
}

TEST_F(HistoryImportTest, ClearsDeletesAndMessagesReachTheStoreAndTheMarkerIsWritten) {
    store({text_message("10", 1), text_message("11", 2), text_message("12", 3),
           text_message("13", 4)});
    // A copy with seq 0 is never imported.
    sql("INSERT INTO message_v1 (server,account,channel,kind,id,seq,sender,body,content_type)"
        " SELECT server,account,channel,kind,'14',0,sender,body,content_type FROM message_v1"
        " WHERE id='13'");
    // Covers sequence 1, which is message 10.
    clear_through(1);
    // None of these is written as a plain positive number, but "+12" still reads as 12.
    for (const char* id : {"abc", "0", "-5", "+12"}) {
        mark_deleted(id);
    }
    auto imported = import();
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_TRUE(marked());
    // Reads the raw bytes, so an added newline would show.
    std::ifstream in(beside_store("imported-v4"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "imported-v4");
    // 10 lies under the clear, "+12" hides 12, the other deletes are skipped.
    EXPECT_EQ(store_ids(), (std::vector<std::string>{"13", "11"}));
    // The three records are 11, 12 and 13. Message 12 is sent although its delete hides it, while
    // 10 is under the clear and 14 has sequence 0.
    EXPECT_EQ(seen.batches, std::vector<int>{3});
    // The cleared 10 gave no record and keeps its entry, as do the clear and the deletes.
    EXPECT_EQ(dirty(), (std::vector<std::string>{"", "+12", "-5", "0", "10", "14", "abc"}));

    // Done once: the next start reads the marker and stops.
    seen.batches.clear();
    // A start that finds the marker reports success without a single projection.
    ASSERT_TRUE(import());
    EXPECT_TRUE(seen.batches.empty());
}

TEST_F(HistoryImportTest, MessagesGoInBatchesOf256AndTheStoreIsCheckedOnlyAfterSome) {
    struct Case {
        int messages;
        std::vector<int> batches;
        int page_reads;
    };
    for (const Case& c : std::vector<Case>{{0, {}, 0}, {256, {256}, 1}, {257, {256, 1}, 1}}) {
        // The marker of the previous case would stop the import before it read a message.
        std::filesystem::remove(beside_store("imported-v4"));
        sql("DELETE FROM message_v1");
        store_count(c.messages);
        // Called by hand to zero the counters, so each case sees its own import alone.
        SetUp();
        auto imported = import();
        ASSERT_TRUE(imported) << imported.error();
        EXPECT_EQ(seen.batches, c.batches) << c.messages;
        // The check reads one page however many batches went in, and none when there was nothing
        // to send.
        EXPECT_EQ(seen.page_reads.load(), c.page_reads) << c.messages;
        EXPECT_TRUE(marked());
        EXPECT_TRUE(dirty().empty()) << c.messages;
    }
}

TEST_F(HistoryImportTest, AnImportThatFailedMidwayCompletesOnTheNextStart) {
    store_count(257);
    // 257 messages make batches of 256 and 1, so this refuses the one holding message 257.
    seen.refuse_call = 2;
    auto failed = import();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "SDK 历史迁移失败 (7)");
    EXPECT_FALSE(marked());
    // The first batch stays in the store with its entries gone; the refused one's entry waits.
    EXPECT_EQ(dirty(), std::vector<std::string>{"257"});
    EXPECT_EQ(store_ids().front(), "256");
    auto again = import();
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(marked());
    EXPECT_TRUE(dirty().empty());
    EXPECT_EQ(store_ids().front(), "257");
    // The retry sends the first 256 again, so the store must accept messages it already holds.
    EXPECT_EQ(seen.batches, (std::vector<int>{256, 1, 256, 1}));
}

TEST_F(HistoryImportTest, ABoundaryBeyondThirtyTwoBitsFailsWithoutAMarker) {
    // One more than a 32-bit sequence can hold. The import has to stop with the number in its text
    // rather than write a marker over a clear it couldn't carry.
    clear_through(4294967296ULL);
    auto failed = import();
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("4294967296"), std::string::npos) << failed.error();
    EXPECT_FALSE(marked());
}

TEST_F(HistoryImportTest, AMarkerWithoutTheStoreOfAHandedOverOutboxIsNoImport) {
    write_marker("imported-v4");
    // Gives up the open handle before the file is removed. Helpers that read through sdk_store
    // can't be used after this.
    local.sdk_store.reset();
    std::filesystem::remove(store_path());
    auto failed = import();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "已交接的 SDK 待发库缺失");
    // The failure must not leave a new, empty store behind, which would hide that the handed-over
    // outbox is gone.
    EXPECT_FALSE(std::filesystem::exists(store_path()));
}

TEST_F(HistoryImportTest, TwoImportsAtOnceInThisProcessRunOne) {
    store_count(3);
    // Long enough for the second thread to arrive while the first is still projecting.
    seen.delay = std::chrono::milliseconds(300);
    // Sized before the threads start, so each writes its own element. The jthreads join at the end
    // of the inner block, before the results are read.
    std::vector<expected<void, std::string>> results(2);
    {
        std::jthread a([&] { results[0] = import(); });
        std::jthread b([&] { results[1] = import(); });
    }
    EXPECT_TRUE(results[0]) << results[0].error();
    EXPECT_TRUE(results[1]) << results[1].error();
    EXPECT_EQ(seen.batches, std::vector<int>{3});
    EXPECT_TRUE(marked());
}

TEST_F(HistoryImportTest, ALockHeldByAnotherProcessSkipsTheImportUntilThatProcessIsKilled) {
    store_count(3);
    const std::string lock_path = beside_store("history-import.lock");
    // The child writes one byte here once it holds the lock, so the parent can't start its import
    // too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The child opens the file itself. An flock belongs to the open file description, so a
        // descriptor inherited through fork would have shared the lock with the parent.
        const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], "x", 1) != 1) {
            // Uses _exit so the child doesn't run the exit handlers or flush the buffers it copied
            // from the test program.
            _exit(1);
        }
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    auto skipped = import();
    // Being shut out by the lock is a success, not an error; the missing marker leaves the work to
    // a later start.
    ASSERT_TRUE(skipped) << skipped.error();
    EXPECT_TRUE(seen.batches.empty());
    EXPECT_FALSE(marked());

    // The lock of a process that died goes with it.
    kill(holder, SIGKILL);
    // Waiting for the child makes sure it has ended and its lock is released before the next
    // import tries.
    int status = 0;
    waitpid(holder, &status, 0);
    close(ready[0]);
    close(ready[1]);
    auto imported = import();
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(seen.batches, std::vector<int>{3});
    EXPECT_TRUE(marked());
    // The file outlives the lock. What blocks an import is a held lock, not the file being there.
    EXPECT_TRUE(std::filesystem::exists(lock_path));
}

}  // namespace
}  // namespace mirvok::core::sdk_migration
