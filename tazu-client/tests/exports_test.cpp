// The exported interface, through the real shared library loaded the way the program loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "store_handle.hpp"
#include "store_test_support.hpp"
#include "tazu_client.h"
#include "testing/build_paths.hpp"
#include "testing/processes_together.hpp"

namespace qv::im::store {
namespace {

using mirvok::testing::run_processes_together;
using testing::RawDb;
using testing::StoreDir;

// The library as the build tree made it, beside the test program.
std::string library_path() {
    return (mirvok::testing::bin_dir() / "libtazu-client.so").string();
}

struct Library {
    Library() : handle(dlopen(library_path().c_str(), RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(handle, nullptr) << dlerror();
    }
    ~Library() {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    template <class F>
    F* bind(const char* name) const {
        void* symbol = dlsym(handle, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<F*>(symbol);
    }
    void* handle;
};

class Exports : public ::testing::Test {
  protected:
    Library lib;
    decltype(&tazu_version) version = lib.bind<decltype(tazu_version)>("tazu_version");
    decltype(&tazu_store_open) open = lib.bind<decltype(tazu_store_open)>("tazu_store_open");
    decltype(&tazu_store_open_protected) open_protected =
        lib.bind<decltype(tazu_store_open_protected)>("tazu_store_open_protected");
    decltype(&tazu_store_close) close = lib.bind<decltype(tazu_store_close)>("tazu_store_close");
    decltype(&tazu_store_schema_version) schema_version =
        lib.bind<decltype(tazu_store_schema_version)>("tazu_store_schema_version");
    decltype(&tazu_store_set_self_uid) set_self_uid =
        lib.bind<decltype(tazu_store_set_self_uid)>("tazu_store_set_self_uid");
    StoreDir dir;
};

// Every function of the interface, and nothing else.
constexpr const char* kInterface[] = {
    "tazu_version", "tazu_store_open", "tazu_store_open_protected", "tazu_store_close",
    "tazu_store_schema_version", "tazu_store_set_self_uid", "tazu_store_on_conversation_changed",
    "tazu_store_on_channel_changed", "tazu_store_on_members_changed",
    "tazu_store_on_reminder_changed", "tazu_store_on_reaction_changed",
    "tazu_store_on_message_changed",
    // messages
    "tazu_store_put_message", "tazu_store_get_message", "tazu_store_delete_message",
    "tazu_store_edit_message", "tazu_store_revoke_message", "tazu_store_set_message_read_state",
    "tazu_store_hide_message", "tazu_store_message_count", "tazu_store_history",
    "tazu_store_visible_history", "tazu_store_search_text",
    // conversations
    "tazu_store_get_conversation", "tazu_store_list_conversations", "tazu_store_put_conversation",
    "tazu_store_clear_unread", "tazu_store_conversation_unread_total",
    "tazu_store_apply_unread_snapshot",
    // ingest, history and the conversation snapshot
    "tazu_store_ingest_message", "tazu_store_import_history", "tazu_store_import_confirmed",
    "tazu_store_project_confirmed", "tazu_store_replay_history",
    "tazu_store_apply_conversation_page", "tazu_store_apply_conversation_sync",
    "tazu_store_apply_conversation_sync_v2", "tazu_store_replace_conversation_snapshot",
    "tazu_store_update_conversation_snapshot", "tazu_store_list_conversation_snapshot",
    "tazu_store_list_conversation_snapshot_v2", "tazu_store_projected_conversation_cursor",
    "tazu_store_stage_empty_conversation_ack", "tazu_store_pending_conversation_ack",
    "tazu_store_clear_conversation_ack",
    // outbox
    "tazu_outbox_enqueue", "tazu_outbox_claim", "tazu_outbox_claim_with_client_no",
    "tazu_outbox_release", "tazu_outbox_fail", "tazu_outbox_fail_queued_channel",
    "tazu_outbox_retry", "tazu_outbox_cancel", "tazu_outbox_confirm", "tazu_outbox_find_submitted",
    "tazu_outbox_import", "tazu_outbox_list", "tazu_outbox_list_queued",
    "tazu_outbox_list_queued_groups",
    // pending drafts and unread clears
    "tazu_store_put_pending_draft", "tazu_store_list_pending_drafts",
    "tazu_store_confirm_pending_draft", "tazu_store_put_pending_unread_clear",
    "tazu_store_list_pending_unread_clears", "tazu_store_confirm_pending_unread_clear",
    // read receipts and read reports
    "tazu_store_merge_read_receipt", "tazu_store_get_read_receipt",
    "tazu_store_enqueue_read_reports", "tazu_store_next_read_reports",
    "tazu_store_cancel_read_reports",
    // reactions
    "tazu_store_put_reaction", "tazu_store_put_reactions", "tazu_store_remove_reaction",
    "tazu_store_merge_synced_reactions", "tazu_store_list_reactions",
    "tazu_store_list_synced_reactions", "tazu_store_reaction_summary",
    "tazu_store_reaction_sync_cursor",
    // channels and members, reminders, the original-image cache
    "tazu_store_put_channel", "tazu_store_get_channel", "tazu_store_put_member",
    "tazu_store_put_members", "tazu_store_get_member", "tazu_store_list_members",
    "tazu_store_member_count", "tazu_store_remove_member", "tazu_store_clear_members",
    "tazu_store_put_reminder", "tazu_store_put_reminders", "tazu_store_list_reminders",
    "tazu_store_mark_reminder_done", "tazu_store_undone_reminder_count", "tazu_image_cache_put",
    "tazu_image_cache_get", "tazu_image_cache_remove"};

TEST_F(Exports, OnlyTheStoreInterfaceIsExported) {
    EXPECT_STREQ(version(), "2.0.0");
    std::set<std::string> expected;
    for (const char* name : kInterface) {
        EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
        expected.insert(name);
    }
    // Every symbol the library defines for others is one of its functions.
    FILE* listing = ::popen(("nm -D --defined-only '" + library_path() + "'").c_str(), "r");
    ASSERT_NE(listing, nullptr);
    char line[512];
    std::set<std::string> exported;
    while (std::fgets(line, sizeof line, listing) != nullptr) {
        std::string entry(line);
        entry.erase(entry.find_last_not_of("\n") + 1);
        exported.insert(entry.substr(entry.find_last_of(' ') + 1));
    }
    EXPECT_EQ(::pclose(listing), 0);
    EXPECT_EQ(exported, expected);
}

TEST_F(Exports, OpensAndReportsTheSchemaVersion) {
    for (auto* opener : {open, open_protected}) {
        for (const std::string& path : {std::string(":memory:"), dir.file("s.sqlite3")}) {
            tazu_store* store = nullptr;
            ASSERT_EQ(opener(path.c_str(), &store), TAZU_OK) << path;
            ASSERT_NE(store, nullptr);
            EXPECT_EQ(schema_version(store), 27);
            EXPECT_EQ(set_self_uid(store, "me"), TAZU_OK);
            EXPECT_EQ(set_self_uid(store, nullptr), TAZU_OK);
            close(store);
            std::filesystem::remove(dir.file("s.sqlite3"));
        }
    }
}

TEST_F(Exports, RejectsNullArgumentsAndReportsOpenFailures) {
    tazu_store* store = nullptr;
    EXPECT_EQ(open(nullptr, &store), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(open_protected(dir.file("s.sqlite3").c_str(), nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(schema_version(nullptr), -1);
    EXPECT_EQ(set_self_uid(nullptr, "me"), TAZU_ERR_INVALID_ARGUMENT);
    close(nullptr);
    lib.bind<decltype(tazu_store_on_message_changed)>("tazu_store_on_message_changed")(
        nullptr, nullptr, nullptr);

    std::ofstream(dir.file("notes.txt")) << std::string(2048, 'z');
    struct Case {
        std::string path;
        bool protect;
        tazu_err expected;
    };
    const auto plain_file = dir.file("plain.sqlite3");
    const auto sealed_file = dir.file("sealed.sqlite3");
    for (auto [path, protect] : {std::pair{plain_file, false}, std::pair{sealed_file, true}}) {
        ASSERT_EQ((protect ? open_protected : open)(path.c_str(), &store), TAZU_OK);
        close(store);
    }
    const Case cases[] = {
        {dir.file("missing/s.sqlite3"), false, TAZU_ERR_CANNOT_OPEN},
        {dir.file("notes.txt"), true, TAZU_ERR_SCHEMA},
        {plain_file, true, TAZU_ERR_FAILED},
        {sealed_file, false, TAZU_ERR_FAILED},
    };
    for (const auto& c : cases) {
        store = reinterpret_cast<tazu_store*>(&store);  // must be reset to null on failure
        EXPECT_EQ((c.protect ? open_protected : open)(c.path.c_str(), &store), c.expected)
            << c.path;
        EXPECT_EQ(store, nullptr);
    }
}

TEST_F(Exports, ProcessesOpeningOneNewFileAtOnceAllSucceed) {
    constexpr int kProcesses = 6;
    for (int round = 0; round < 5; ++round) {
        const auto path = dir.file("shared" + std::to_string(round) + ".sqlite3");
        const std::vector<int> statuses = run_processes_together(kProcesses, [&](int) {
            tazu_store* store = nullptr;
            const tazu_err rc = open_protected(path.c_str(), &store);
            const bool current = rc == TAZU_OK && schema_version(store) == 27;
            close(store);
            return rc == TAZU_OK && current ? 0 : 10 + rc;
        });
        EXPECT_EQ(statuses, std::vector<int>(kProcesses, 0)) << "round " << round;
        RawDb db(path);
        EXPECT_EQ(db.number("PRAGMA user_version"), 27);
        EXPECT_EQ(db.number("SELECT protect_content FROM storage_settings"), 1);
        // Readers go on beside a writer only in the write-ahead log.
        EXPECT_EQ(db.column("PRAGMA journal_mode"), std::vector<std::string>{"wal"})
            << "round " << round;
    }
}

// The conversation callback sees changes through the store's service, even when it is
// registered after opening; its record's texts stay readable until the next notice.
TEST_F(Exports, ConversationChangesReachTheCallbackRegisteredAfterOpening) {
    tazu_store* store = nullptr;
    ASSERT_EQ(open_store(":memory:", &store, true), TAZU_OK);
    const ConversationRecord record{"g1", 2, 4, "c9", 9, 1700000000, "{\"type\":1}", 3};
    store->store.message_service().publish(record);  // nobody listens yet

    struct Seen {
        int calls = 0;
        tazu_conversation copy{};
    } seen;
    auto callback = [](const tazu_conversation* conversation, void* user_data) {
        auto* s = static_cast<Seen*>(user_data);
        ++s->calls;
        s->copy = *conversation;
    };
    store->callbacks.conversation = {callback, &seen};
    store->store.message_service().publish(record);
    ASSERT_EQ(seen.calls, 1);
    EXPECT_STREQ(seen.copy.channel_id, "g1");
    EXPECT_EQ(seen.copy.channel_type, 2);
    EXPECT_EQ(seen.copy.unread, 4);
    EXPECT_STREQ(seen.copy.last_client_msg_no, "c9");
    EXPECT_EQ(seen.copy.last_message_seq, 9u);
    EXPECT_EQ(seen.copy.last_timestamp, 1700000000);
    EXPECT_STREQ(seen.copy.last_content_json, "{\"type\":1}");

    store->callbacks.conversation = {nullptr, nullptr};
    store->store.message_service().publish(ConversationRecord{"other", 1, 0, "", 0, 0, "", 0});
    EXPECT_EQ(seen.calls, 1);
    EXPECT_STREQ(seen.copy.channel_id, "g1") << "texts live until the next notice";
    close_store(store);
}

}  // namespace
}  // namespace qv::im::store
