// A callback that closes its own handle, for every kind of callback: the call it came from must
// return normally (the handle is freed only then, which the leak checker of the sanitizer builds
// confirms), no further callback of that call fires, and a call made on the closed handle from
// inside the callback is refused as on a null handle instead of reaching freed memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store_test_support.hpp"
#include "tazu_client.h"

namespace qv::im::store {
namespace {

// The image case writes under this key in its prepare step and reads under it in its fire step, so
// both must use the same text or the get finds nothing to deliver.
constexpr const char* kImageKey =
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// State shared between a test and its callbacks, which reach it through the user data pointer, so
// it must outlive the call that fires them. The presets 0 and TAZU_OK differ from the refusals the
// test expects (-1 and TAZU_ERR_INVALID_ARGUMENT), so a callback that never ran cannot pass for a
// refused call.
struct Closer {
    // Keeps its value after the close, because the follow-up calls have to pass the closed handle
    // itself and not a null pointer.
    tazu_store* store = nullptr;
    int calls = 0;
    int32_t version_after_close = 0;
    tazu_err put_after_close = TAZU_OK;
};

// What every callback does: the first time, close the handle and try it again.
void close_handle(void* user_data) {
    auto* closer = static_cast<Closer*>(user_data);
    // Counting comes before the early return, so a callback that fires after the close is still
    // recorded. With two rows and no stop, calls reaches 2 and the test reports it, while the
    // return keeps the handle from being closed a second time.
    if (++closer->calls > 1) {
        return;
    }
    // The call that fired this callback is still on the stack here and goes on using the store
    // once the callback returns.
    tazu_store_close(closer->store);
    closer->version_after_close = tazu_store_schema_version(closer->store);
    // The id is not empty and every string pointer is set, so the refusal stored below comes from
    // the handle and not from the record.
    const tazu_channel channel{"late", 1, "", "", 0, ""};
    closer->put_after_close = tazu_store_put_channel(closer->store, &channel);
}

// Several cases rely on these ids: the delete case removes message 11, and the reaction rows hang
// on 11. The channel is left to the defaults of TestMessage, which must stay "g" with type 2,
// since the history calls read that channel.
const testing::TestMessage kFirst{.client_msg_no = "c1", .message_id = 11, .message_seq = 1};
const testing::TestMessage kSecond{.client_msg_no = "c2", .message_id = 12, .message_seq = 2};

// Two rows are the least that can show delivery stopping: the first closes the handle, and the
// second must not arrive.
void put_two_messages(tazu_store* store) {
    for (const testing::TestMessage* message : {&kFirst, &kSecond}) {
        const tazu_message m = message->view();
        // A failed ASSERT leaves only this helper and not the test, which is why the table test
        // looks for fatal failures after each prepare step.
        ASSERT_EQ(tazu_store_put_message(store, &m), TAZU_OK);
    }
}

// Both reactions are on message 11 but differ in user and in text, so neither the row list nor the
// summary has a reason to fold them into one callback.
void put_two_reactions(tazu_store* store) {
    const tazu_reaction reactions[] = {{11, "g", 2, "u1", "+1", 1, 0},
                                       {11, "g", 2, "u2", "ok", 2, 0}};
    ASSERT_EQ(tazu_store_put_reactions(store, reactions, 2), TAZU_OK);
}

void put_two_snapshot_items(tazu_store* store) {
    const tazu_snapshot_item items[] = {{"a", 1, "A", "", 0, 0, 0}, {"b", 1, "B", "", 0, 0, 0}};
    ASSERT_EQ(tazu_store_replace_conversation_snapshot(store, items, 2), TAZU_OK);
}

// One kind of callback. The test runs prepare and then fire on the same new store; keeping them
// apart means that the writes of prepare cannot set off the callback under test and close the
// handle too early.
struct Case {
    // Names the case in the failure output, through SCOPED_TRACE.
    const char* kind;
    // Writes what the call needs; no callback is registered yet.
    std::function<void(tazu_store*)> prepare;
    // Registers the callback (for the change kinds) and makes the call that fires it.
    std::function<tazu_err(tazu_store*, Closer*)> fire;
};

// The table is built on the first call and kept for the life of the program, so the returned
// reference stays valid. The callbacks inside capture nothing, because only such lambdas convert
// to the plain function pointers of the C interface; the Closer travels as user data instead. A
// new kind of callback needs a row here to be covered.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"conversation changed", [](tazu_store*) {},
         [](tazu_store* s, Closer* c) {
             tazu_store_on_conversation_changed(
                 s, [](const tazu_conversation*, void* u) { close_handle(u); }, c);
             const tazu_message m = kFirst.view();
             tazu_conversation out{};
             // The ingest has to report TAZU_OK although its callback has closed the store in the
             // middle of it.
             return tazu_store_ingest_message(s, &m, &out);
         }},
        {"channel changed", [](tazu_store*) {},
         [](tazu_store* s, Closer* c) {
             tazu_store_on_channel_changed(
                 s, [](const tazu_channel*, void* u) { close_handle(u); }, c);
             const tazu_channel channel{"g", 2, "name", "avatar", 0, "{}"};
             return tazu_store_put_channel(s, &channel);
         }},
        {"members changed", [](tazu_store*) {},
         [](tazu_store* s, Closer* c) {
             tazu_store_on_members_changed(
                 s, [](const char*, uint8_t, void* u) { close_handle(u); }, c);
             const tazu_member members[] = {{"g", 2, "u1", "", "", 0, ""},
                                            {"g", 2, "u2", "", "", 0, ""}};
             return tazu_store_put_members(s, members, 2);
         }},
        {"reminder changed", [](tazu_store*) {},
         [](tazu_store* s, Closer* c) {
             tazu_store_on_reminder_changed(
                 s, [](void* u) { close_handle(u); }, c);
             const tazu_reminder reminder{1, "g", 2, 1, 3, "u", "look", 0, "{}"};
             return tazu_store_put_reminder(s, &reminder);
         }},
        {"reaction changed", [](tazu_store*) {},
         [](tazu_store* s, Closer* c) {
             tazu_store_on_reaction_changed(
                 s, [](int64_t, void* u) { close_handle(u); }, c);
             // Neither message is stored, and the put is still expected to succeed. The callback
             // takes one int64_t, so two different message ids leave a second notification that
             // must be dropped after the close.
             const tazu_reaction reactions[] = {{11, "g", 2, "u1", "+1", 1, 0},
                                                {12, "g", 2, "u1", "+1", 1, 0}};
             return tazu_store_put_reactions(s, reactions, 2);
         }},
        {"message changed", put_two_messages,
         [](tazu_store* s, Closer* c) {
             // The messages are already stored when the callback is registered, so the delete is
             // the write that fires it.
             tazu_store_on_message_changed(
                 s, [](int64_t, void* u) { close_handle(u); }, c);
             return tazu_store_delete_message(s, 11);
         }},
        {"message row", put_two_messages,
         [](tazu_store* s, Closer* c) {
             // The final null shows that the row count is optional; the nested test below passes a
             // real one.
             return tazu_store_history(
                 s, "g", 2, 0, 0, [](const tazu_message*, void* u) { close_handle(u); }, c,
                 nullptr);
         }},
        {"conversation row",
         [](tazu_store* s) {
             for (const char* id : {"a", "b"}) {
                 const tazu_conversation conversation{id, 1, 0, "", 0, 0, ""};
                 ASSERT_EQ(tazu_store_put_conversation(s, &conversation), TAZU_OK);
             }
         },
         [](tazu_store* s, Closer* c) {
             // The limit of 10 lies above the two stored rows, so it cannot be what ends the
             // delivery after the first.
             return tazu_store_list_conversations(
                 s, 10, [](const tazu_conversation*, void* u) { close_handle(u); }, c, nullptr);
         }},
        {"outbox row",
         [](tazu_store* s) {
             // Receives the id of each new item and is overwritten by the second; the case needs
             // the two rows but not their ids.
             uint32_t id = 0;
             ASSERT_EQ(tazu_outbox_enqueue(s, "g", 2, "{}", &id), TAZU_OK);
             ASSERT_EQ(tazu_outbox_enqueue(s, "g", 2, "{}", &id), TAZU_OK);
         },
         [](tazu_store* s, Closer* c) {
             return tazu_outbox_list(
                 s, 0, 10, [](const tazu_outbox_item*, void* u) { close_handle(u); }, c);
         }},
        {"outbox channel",
         [](tazu_store* s) {
             // Two channels here, unlike the outbox row case: this listing hands over a channel
             // string and not an item, so two items in one channel would not show that a second
             // callback was due.
             uint32_t id = 0;
             ASSERT_EQ(tazu_outbox_enqueue(s, "g1", 2, "{}", &id), TAZU_OK);
             ASSERT_EQ(tazu_outbox_enqueue(s, "g2", 2, "{}", &id), TAZU_OK);
         },
         [](tazu_store* s, Closer* c) {
             return tazu_outbox_list_queued_groups(
                 s, [](const char*, void* u) { close_handle(u); }, c);
         }},
        {"snapshot row", put_two_snapshot_items,
         [](tazu_store* s, Closer* c) {
             return tazu_store_list_conversation_snapshot(
                 s, [](const tazu_snapshot_item*, void* u) { close_handle(u); }, c);
         }},
        {"snapshot row with time", put_two_snapshot_items,
         [](tazu_store* s, Closer* c) {
             return tazu_store_list_conversation_snapshot_v2(
                 s, [](const tazu_snapshot_item*, int64_t, void* u) { close_handle(u); }, c);
         }},
        {"conversation cursor", [](tazu_store*) {},
         [](tazu_store* s, Closer* c) {
             // Nothing is prepared, yet one call is expected: the cursor is reported even for an
             // empty store.
             return tazu_store_projected_conversation_cursor(
                 s, [](int64_t, const char*, void* u) { close_handle(u); }, c);
         }},
        {"pending draft",
         [](tazu_store* s) {
             ASSERT_EQ(tazu_store_put_pending_draft(s, "a", 1, "x", 1), TAZU_OK);
             ASSERT_EQ(tazu_store_put_pending_draft(s, "b", 1, "y", 1), TAZU_OK);
         },
         [](tazu_store* s, Closer* c) {
             return tazu_store_list_pending_drafts(
                 s, [](const char*, uint8_t, const char*, uint32_t, void* u) { close_handle(u); },
                 c);
         }},
        {"pending unread clear",
         [](tazu_store* s) {
             ASSERT_EQ(tazu_store_put_pending_unread_clear(s, "a", 1, 3), TAZU_OK);
             ASSERT_EQ(tazu_store_put_pending_unread_clear(s, "b", 1, 4), TAZU_OK);
         },
         [](tazu_store* s, Closer* c) {
             return tazu_store_list_pending_unread_clears(
                 s, [](const char*, uint8_t, uint32_t, void* u) { close_handle(u); }, c);
         }},
        {"read report batch",
         [](tazu_store* s) {
             // The callback takes an array with its length, so both ids can arrive in a single
             // batch. This case therefore tests the close itself more than the stop between rows.
             const int64_t ids[] = {11, 12};
             int32_t added = 0;
             ASSERT_EQ(tazu_store_enqueue_read_reports(s, "g", 2, ids, 2, 1, &added), TAZU_OK);
         },
         [](tazu_store* s, Closer* c) {
             return tazu_store_next_read_reports(
                 s, [](const char*, uint8_t, const int64_t*, int32_t, void* u) { close_handle(u); },
                 c);
         }},
        {"reaction row", put_two_reactions,
         [](tazu_store* s, Closer* c) {
             return tazu_store_list_reactions(
                 s, 11, [](const tazu_reaction*, void* u) { close_handle(u); }, c, nullptr);
         }},
        {"synced reaction row",
         [](tazu_store* s) {
             const tazu_synced_reaction synced[] = {{11, "g", 2, "u1", "+1", 1, 0, 1},
                                                    {11, "g", 2, "u2", "ok", 2, 0, 2}};
             ASSERT_EQ(tazu_store_merge_synced_reactions(s, "g", 2, synced, 2, 0), TAZU_OK);
         },
         [](tazu_store* s, Closer* c) {
             return tazu_store_list_synced_reactions(
                 s, 11, [](const tazu_synced_reaction*, void* u) { close_handle(u); }, c);
         }},
        {"reaction count", put_two_reactions,
         [](tazu_store* s, Closer* c) {
             return tazu_store_reaction_summary(
                 s, 11, [](const tazu_reaction_count*, void* u) { close_handle(u); }, c, nullptr);
         }},
        {"member row",
         [](tazu_store* s) {
             const tazu_member members[] = {{"g", 2, "u1", "", "", 0, ""},
                                            {"g", 2, "u2", "", "", 0, ""}};
             ASSERT_EQ(tazu_store_put_members(s, members, 2), TAZU_OK);
         },
         [](tazu_store* s, Closer* c) {
             return tazu_store_list_members(
                 s, "g", 2, 0, [](const tazu_member*, void* u) { close_handle(u); }, c, nullptr);
         }},
        {"reminder row",
         [](tazu_store* s) {
             const tazu_reminder reminders[] = {{1, "g", 2, 1, 3, "u", "a", 0, ""},
                                                {2, "g", 2, 1, 4, "u", "b", 0, ""}};
             ASSERT_EQ(tazu_store_put_reminders(s, reminders, 2), TAZU_OK);
         },
         [](tazu_store* s, Closer* c) {
             return tazu_store_list_reminders(
                 s, "g", 2, 0, 0, [](const tazu_reminder*, void* u) { close_handle(u); }, c,
                 nullptr);
         }},
        {"image bytes",
         [](tazu_store* s) {
             // The get hands over the whole image at once, so one callback is all there is to
             // expect and a single entry is enough.
             const uint8_t bytes[] = {1, 2, 3};
             ASSERT_EQ(tazu_image_cache_put(s, kImageKey, bytes, 3), TAZU_OK);
         },
         [](tazu_store* s, Closer* c) {
             return tazu_image_cache_get(
                 s, kImageKey, [](const uint8_t*, uint32_t, void* u) { close_handle(u); }, c);
         }},
    };
    return table;
}

TEST(CloseInCallback, TheHandleGoesWhenTheCallReturnsForEveryCallbackKind) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.kind);
        // Created anew in each round, so that the counters of one kind do not leak into the next,
        // and declared outside the fire call that writes to it.
        Closer closer;
        // Each open of ":memory:" gives an empty database of its own, so rows from one case cannot
        // add callbacks to another.
        ASSERT_EQ(tazu_store_open(":memory:", &closer.store), TAZU_OK);
        c.prepare(closer.store);
        // An ASSERT that fails inside prepare returns only from the lambda. No callback has closed
        // the store at this point, so the test does it before leaving.
        if (::testing::Test::HasFatalFailure()) {
            tazu_store_close(closer.store);
            return;
        }
        // No close follows: the callback has done it, and a second one would use a handle that is
        // gone. EXPECT rather than ASSERT lets the remaining kinds run after a failure.
        EXPECT_EQ(c.fire(closer.store, &closer), TAZU_OK);
        EXPECT_EQ(closer.calls, 1) << "no callback fires after the close";
        EXPECT_EQ(closer.version_after_close, -1);
        EXPECT_EQ(closer.put_after_close, TAZU_ERR_INVALID_ARGUMENT);
    }
}

// A close from a callback of a call nested inside another callback waits for the outermost
// call, which stops delivering its rows.
TEST(CloseInCallback, ANestedCallWaitsForTheOutermostCall) {
    // The history callback receives the whole struct and the channel callback only its closer
    // member, so both work on the same handle and counters.
    struct Outer {
        Closer closer;
        int rows = 0;
    } outer;
    ASSERT_EQ(tazu_store_open(":memory:", &outer.closer.store), TAZU_OK);
    put_two_messages(outer.closer.store);
    // Registered on the same store that the history call reads, so the put made from inside a row
    // callback fires it one level deeper.
    tazu_store_on_channel_changed(
        outer.closer.store, [](const tazu_channel*, void* u) { close_handle(u); }, &outer.closer);
    int32_t count = 0;
    EXPECT_EQ(tazu_store_history(
                  outer.closer.store, "g", 2, 0, 0,
                  [](const tazu_message*, void* u) {
                      // The expected path: the row for message 11 arrives, its put fires the
                      // channel callback, that closes the handle, the put returns, and the history
                      // call ends without delivering message 12.
                      auto* o = static_cast<Outer*>(u);
                      ++o->rows;
                      const tazu_channel channel{"g", 2, "", "", 0, ""};
                      // The close happens while this put is running, so the put must still
                      // succeed, and the store has to last beyond it until the history call
                      // returns. If a second row did arrive, its put would be refused and fail
                      // here.
                      EXPECT_EQ(tazu_store_put_channel(o->closer.store, &channel), TAZU_OK);
                  },
                  &outer, &count),
              TAZU_OK);
    // One row is delivered while count below is 2: the count tells how many rows the page held,
    // not how many callbacks ran.
    EXPECT_EQ(outer.rows, 1);
    EXPECT_EQ(outer.closer.calls, 1);
    EXPECT_EQ(outer.closer.version_after_close, -1);
    EXPECT_EQ(count, 2) << "the page was read whole before the first row";
}

}  // namespace
}  // namespace qv::im::store
