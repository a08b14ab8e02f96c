// The pending draft and unread-clear queues through the exported interface, on real files, plain
// and protected: staging, confirming by value (a value staged meanwhile survives), the growing
// positions, the listing order and the argument checks.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "store_test_support.hpp"

namespace qv::im::store {
namespace {

using testing::StoreFileTest;

using QueueEntry = std::tuple<std::string, int, std::string>;  // channel, type, draft or position

void collect_draft(const char* channel_id, uint8_t channel_type, const char* draft,
                   uint32_t draft_len, void* out) {
    EXPECT_EQ(draft[draft_len], '\0') << "a draft is followed by a NUL";
    static_cast<std::vector<QueueEntry>*>(out)->emplace_back(channel_id, channel_type,
                                                             std::string(draft, draft_len));
}

void collect_clear(const char* channel_id, uint8_t channel_type, uint32_t read_through, void* out) {
    static_cast<std::vector<QueueEntry>*>(out)->emplace_back(channel_id, channel_type,
                                                             std::to_string(read_through));
}

class PendingQueues : public StoreFileTest {
  protected:
    tazu_err put_draft(const std::string& draft, const char* channel = "g", uint8_t type = 2) {
        return tazu_store_put_pending_draft(store(), channel, type, draft.data(),
                                            static_cast<int32_t>(draft.size()));
    }
    tazu_err confirm_draft(const std::string& draft, const char* channel = "g", uint8_t type = 2) {
        return tazu_store_confirm_pending_draft(store(), channel, type, draft.data(),
                                                static_cast<int32_t>(draft.size()));
    }
    std::vector<QueueEntry> drafts() {
        std::vector<QueueEntry> out;
        EXPECT_EQ(tazu_store_list_pending_drafts(store(), collect_draft, &out), TAZU_OK);
        return out;
    }
    std::vector<QueueEntry> clears() {
        std::vector<QueueEntry> out;
        EXPECT_EQ(tazu_store_list_pending_unread_clears(store(), collect_clear, &out), TAZU_OK);
        return out;
    }
};

TEST_P(PendingQueues, ADraftIsConfirmedOnlyByTheValueStillStaged) {
    ASSERT_EQ(put_draft("x"), TAZU_OK);
    ASSERT_EQ(put_draft("y"), TAZU_OK);
    EXPECT_EQ(confirm_draft("x"), TAZU_OK) << "the sent value is outdated";
    EXPECT_EQ(drafts(), (std::vector<QueueEntry>{{"g", 2, "y"}}));
    EXPECT_EQ(confirm_draft("y "), TAZU_OK);
    EXPECT_EQ(confirm_draft("Y"), TAZU_OK);
    EXPECT_EQ(drafts().size(), 1u) << "only the very same bytes confirm";
    EXPECT_EQ(confirm_draft("y"), TAZU_OK);
    EXPECT_TRUE(drafts().empty());
    EXPECT_EQ(confirm_draft("y"), TAZU_OK) << "confirming what is not queued";
}

TEST_P(PendingQueues, DraftsKeepEveryByteAndSurviveReopening) {
    const std::string with_nul("a\0b\xff", 4);
    const std::string long_text(5000, 'z');
    ASSERT_EQ(put_draft("", "empty", 1), TAZU_OK);
    ASSERT_EQ(put_draft(with_nul, "nul", 1), TAZU_OK);
    ASSERT_EQ(put_draft(long_text, "long", 1), TAZU_OK);
    reopen();
    EXPECT_EQ(drafts(), (std::vector<QueueEntry>{
                            {"empty", 1, ""}, {"long", 1, long_text}, {"nul", 1, with_nul}}));
    // Sealed drafts never hold the clear bytes; an empty one stays empty.
    const auto stored = raw().column(
        "SELECT channel_id || ':' || hex(draft) FROM pending_conversation_drafts "
        "ORDER BY channel_id");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], "empty:");
    EXPECT_EQ(stored[2] == "nul:610062FF", !GetParam());

    EXPECT_EQ(confirm_draft(std::string("a", 1), "nul", 1), TAZU_OK);
    EXPECT_EQ(drafts().size(), 3u) << "a prefix up to the NUL is another draft";
    EXPECT_EQ(confirm_draft(with_nul, "nul", 1), TAZU_OK);
    EXPECT_EQ(confirm_draft("", "empty", 1), TAZU_OK);
    EXPECT_EQ(drafts(), (std::vector<QueueEntry>{{"long", 1, long_text}}));
}

TEST_P(PendingQueues, UnreadClearPositionsOnlyGrowAndConfirmUpToThemselves) {
    ASSERT_EQ(tazu_store_put_pending_unread_clear(store(), "g", 2, 10), TAZU_OK);
    ASSERT_EQ(tazu_store_put_pending_unread_clear(store(), "g", 2, 7), TAZU_OK)
        << "an older position is ignored without error";
    EXPECT_EQ(clears(), (std::vector<QueueEntry>{{"g", 2, "10"}}));
    EXPECT_EQ(tazu_store_confirm_pending_unread_clear(store(), "g", 2, 9), TAZU_OK);
    EXPECT_EQ(clears(), (std::vector<QueueEntry>{{"g", 2, "10"}})) << "raised after it was sent";
    ASSERT_EQ(tazu_store_put_pending_unread_clear(store(), "g", 2, 4294967295u), TAZU_OK);
    reopen();
    EXPECT_EQ(clears(), (std::vector<QueueEntry>{{"g", 2, "4294967295"}}));
    EXPECT_EQ(tazu_store_confirm_pending_unread_clear(store(), "g", 2, 4294967295u), TAZU_OK);
    EXPECT_TRUE(clears().empty());
    ASSERT_EQ(tazu_store_put_pending_unread_clear(store(), "g", 2, 10), TAZU_OK);
    EXPECT_EQ(tazu_store_confirm_pending_unread_clear(store(), "g", 2, 12), TAZU_OK);
    EXPECT_TRUE(clears().empty());
    EXPECT_EQ(tazu_store_confirm_pending_unread_clear(store(), "absent", 1, 3), TAZU_OK);
}

TEST_P(PendingQueues, ListsByChannelIdThenTypeWhateverThePutOrder) {
    const std::vector<std::tuple<const char*, uint8_t>> keys = {{"b", 2}, {"a", 2}, {"b", 1},
                                                                {"B", 1}, {"a", 1}, {"ab", 1}};
    for (const auto& [channel, type] : keys) {
        ASSERT_EQ(put_draft(std::string(channel) + "-draft", channel, type), TAZU_OK);
        ASSERT_EQ(tazu_store_put_pending_unread_clear(store(), channel, type, type * 100u),
                  TAZU_OK);
    }
    EXPECT_EQ(drafts(), (std::vector<QueueEntry>{{"B", 1, "B-draft"},
                                                 {"a", 1, "a-draft"},
                                                 {"a", 2, "a-draft"},
                                                 {"ab", 1, "ab-draft"},
                                                 {"b", 1, "b-draft"},
                                                 {"b", 2, "b-draft"}}));
    EXPECT_EQ(clears(), (std::vector<QueueEntry>{{"B", 1, "100"},
                                                 {"a", 1, "100"},
                                                 {"a", 2, "200"},
                                                 {"ab", 1, "100"},
                                                 {"b", 1, "100"},
                                                 {"b", 2, "200"}}));
}

TEST_P(PendingQueues, RejectsInvalidArgumentsAndChangesNothing) {
    const char* draft = "d";
    auto any_draft = [](const char*, uint8_t, const char*, uint32_t, void*) {};
    auto any_clear = [](const char*, uint8_t, uint32_t, void*) {};
    for (auto* write : {tazu_store_put_pending_draft, tazu_store_confirm_pending_draft}) {
        EXPECT_EQ(write(nullptr, "g", 2, draft, 1), TAZU_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(write(store(), nullptr, 2, draft, 1), TAZU_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(write(store(), "", 2, draft, 1), TAZU_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(write(store(), "g", 0, draft, 1), TAZU_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(write(store(), "g", 2, nullptr, 0), TAZU_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(write(store(), "g", 2, draft, -1), TAZU_ERR_INVALID_ARGUMENT);
    }
    for (auto* write :
         {tazu_store_put_pending_unread_clear, tazu_store_confirm_pending_unread_clear}) {
        EXPECT_EQ(write(nullptr, "g", 2, 5), TAZU_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(write(store(), nullptr, 2, 5), TAZU_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(write(store(), "", 2, 5), TAZU_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(write(store(), "g", 0, 5), TAZU_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(write(store(), "g", 2, 0), TAZU_ERR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(tazu_store_list_pending_drafts(nullptr, any_draft, nullptr),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_list_pending_drafts(store(), nullptr, nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_list_pending_unread_clears(nullptr, any_clear, nullptr),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_list_pending_unread_clears(store(), nullptr, nullptr),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(raw().number("SELECT (SELECT count(*) FROM pending_conversation_drafts) + "
                           "(SELECT count(*) FROM pending_unread_clears)"),
              0);
}

// Only a protected store can hold a value it cannot read.
class SealedPendingDrafts : public PendingQueues {};

// A sealed draft that cannot be opened fails the listing before any callback, and a confirm
// that would have to open it changes nothing.
TEST_P(SealedPendingDrafts, AnUnreadableDraftFailsWithoutCallbacks) {
    ASSERT_EQ(put_draft("first", "a", 1), TAZU_OK);
    ASSERT_EQ(put_draft("second", "b", 1), TAZU_OK);
    raw().must("UPDATE pending_conversation_drafts SET draft = x'00112233' WHERE channel_id = 'b'");
    int calls = 0;
    EXPECT_EQ(
        tazu_store_list_pending_drafts(
            store(),
            [](const char*, uint8_t, const char*, uint32_t, void* n) { ++*static_cast<int*>(n); },
            &calls),
        TAZU_ERR_FAILED);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(confirm_draft("second", "b", 1), TAZU_ERR_FAILED);
    EXPECT_EQ(raw().number("SELECT count(*) FROM pending_conversation_drafts"), 2);
    EXPECT_EQ(put_draft("again", "b", 1), TAZU_OK) << "a put replaces it without opening it";
    EXPECT_EQ(drafts().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Modes, PendingQueues, ::testing::Bool(), testing::mode_name);
INSTANTIATE_TEST_SUITE_P(Modes, SealedPendingDrafts, ::testing::Values(true), testing::mode_name);

}  // namespace
}  // namespace qv::im::store
