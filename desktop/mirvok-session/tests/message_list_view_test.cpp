/*
 * Checks how a conversation's stored messages and its pending ones merge into one ordered view.
 * The fixture writes straight into the model's tables, and each test then calls
 * conversation_messages, which places new pending messages by sequence and lets a pending edit
 * stand in for the stored message it matches. The view reads the stored list in place, so the
 * model is fully arranged before a view is taken.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.hpp"
#include "mirvok-session/message_list_view.hpp"
#include "mirvok-session/session_model.hpp"

namespace mirvok::session {
namespace {

using namespace test;

// The view's ids in order.
std::vector<std::string> view_ids(const MessageListView& view) {
    std::vector<std::string> out;
    for (const ChatMessage& m : view) {
        out.push_back(m.id);
    }
    return out;
}

// Members are public because the arrange lambdas reach them through a MessageListViewTest
// reference, which protected access would refuse.
class MessageListViewTest : public ::testing::Test {
  public:
    // Stored sequences 10, 20, ..., n*10 with ids "b0".."b{n-1}".
    void store(std::size_t n) {
        // Appends without clearing, so the table tests assign a fresh model before each call.
        auto& list = model.stored_messages[kA];
        for (std::size_t i = 0; i < n; ++i) {
            list.push_back(message(kA, "b" + std::to_string(i), (i + 1) * 10));
        }
    }
    // Keyed by id, so pending the same id again replaces the first entry. `base` is the text an
    // edit started from; it is compared with the stored text.
    void pend(std::string id, std::uint64_t seq, std::string text = "pending",
              std::string base = {}) {
        ChatMessage m = message(kA, id, seq, "me");
        m.text = std::move(text);
        model.pending_messages[kA][id] = {std::move(m), std::move(base)};
    }
    SessionModel model;
};

TEST_F(MessageListViewTest, EmptyConversation) {
    const MessageListView view = model.conversation_messages(kA);
    // The pair holds emptiness first and length second, the reverse of the order in the name.
    EXPECT_EQ(view.len_and_is_empty(), std::make_pair(true, std::uint64_t{0}));
    EXPECT_EQ(view.get(0), nullptr);
    EXPECT_EQ(view.begin(), view.end());
    EXPECT_FALSE(view.has_patches());
}

TEST_F(MessageListViewTest, TheBaseIsBorrowedNotCopied) {
    store(3);
    const MessageListView view = model.conversation_messages(kA);
    // Equal addresses prove that the view points into the stored list, so changing that list can
    // invalidate a live view.
    EXPECT_EQ(view.get(1), &model.stored_messages[kA][1]);
}

TEST_F(MessageListViewTest, InsertedPatchesShiftTheBase) {
    store(8);
    pend("p1", 25);  // after b0, b1: base position 2
    pend("p2", 55);  // after b0..b4: base position 5
    const MessageListView view = model.conversation_messages(kA);
    ASSERT_EQ(view.len(), 10u);
    const auto patches = view.patches();
    ASSERT_EQ(patches.size(), 2u);
    // Positions count in the merged view, not in the base: p1 goes before base item 2 and stays at
    // 2, while p2 goes before base item 5 and lands at 5 + 1 = 6.
    EXPECT_EQ(patches[0].position, 2u);
    EXPECT_EQ(patches[1].position, 6u);
    EXPECT_EQ(view.index(2).id, "p1");
    EXPECT_EQ(view.index(6).id, "p2");
    EXPECT_EQ(view.index(7).id, "b5");
    EXPECT_EQ(view_ids(view), (std::vector<std::string>{"b0", "b1", "p1", "b2", "b3", "b4", "p2",
                                                        "b5", "b6", "b7"}));
    EXPECT_EQ(view.get(10), nullptr);
}

TEST_F(MessageListViewTest, PlacementAndHiding) {
    struct Case {
        const char* name;
        std::function<void(MessageListViewTest&)> arrange;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"sequence 0 after every sequenced stored message",
         [](MessageListViewTest& t) { t.pend("p", 0); },
         {"b0", "b1", "p"}},
        {"a stored message without sequence already holds sequence 0",
         [](MessageListViewTest& t) {
             t.model.stored_messages[kA].push_back(outbox_copy(kA, 1));
             t.model.stored_messages[kA].back().id = "o";
             t.pend("p", 0);
         },
         {"b0", "b1", "o"}},
        {"sequence held by another stored message",
         [](MessageListViewTest& t) { t.pend("p", 20); },
         {"b0", "b1"}},
        {"same sequence twice: the smaller id shows",
         [](MessageListViewTest& t) {
             // The larger id is added first, so arrival order cannot be what makes p win.
             t.pend("q", 15);
             t.pend("p", 15);
         },
         {"b0", "p", "b1"}},
        {"every pending message invisible",
         [](MessageListViewTest& t) {
             t.model.hidden_message_ids[kA].insert("p");
             t.pend("p", 15);
             // A clear cursor hides a pending message with sequence 0, which would otherwise show
             // at the end as in the first case.
             t.model.clear_cursors[kA] = 5;
             t.pend("q", 0);
         },
         {"b0", "b1"}},
        {"an index without the id skips the scan",
         [](MessageListViewTest& t) {
             // The index lists b0 alone, and its word is taken over the stored list. The pending
             // b1 is therefore not recognised as an edit and is added as a third item.
             t.model.message_index[kA].ids.insert("b0");
             t.pend("b1", 0, "edited", "text of b1");
         },
         {"b0", "b1", "b1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model = SessionModel{};
        store(2);
        c.arrange(*this);
        const MessageListView view = model.conversation_messages(kA);
        // True even in the cases where no pending message shows, so it does not mean that the view
        // differs from the stored list.
        EXPECT_TRUE(view.has_patches());
        EXPECT_EQ(view_ids(view), c.shown);
    }
}

TEST_F(MessageListViewTest, EditsReplaceOnlyAnUneditedTextWithTheBaseText) {
    struct Case {
        const char* name;
        std::uint16_t content_type;
        bool edited;
        std::string base_text;
        bool replaced;
    };
    const Case cases[] = {
        {"matching text", 1, false, "text of b1", true},
        {"edited meanwhile", 1, true, "text of b1", false},
        {"text changed meanwhile", 1, false, "older text", false},
        {"not a text message", 2, false, "text of b1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model = SessionModel{};
        store(3);
        auto& stored = model.stored_messages[kA][1];
        stored.content_type = c.content_type;
        stored.edited = c.edited;
        // The pending copy is sent by "me", so finding "author" later shows that an edit takes
        // over the text and keeps the stored sender.
        stored.sender = "author";
        // Found by sequence, and with sequence 0 by the id scan.
        for (std::uint64_t seq : {std::uint64_t{20}, std::uint64_t{0}}) {
            model.pending_messages.clear();
            pend("b1", seq, "new text", c.base_text);
            const MessageListView view = model.conversation_messages(kA);
            ASSERT_EQ(view.len(), 3u);
            const ChatMessage& shown = view.index(1);
            EXPECT_EQ(shown.text, c.replaced ? "new text" : stored.text);
            EXPECT_EQ(shown.sender, "author");
            EXPECT_FALSE(shown.edited && c.replaced);
            // A rejected edit leaves no patch at all, and the length stays 3 either way because an
            // edit never adds an item.
            EXPECT_EQ(view.patches().size(), c.replaced ? 1u : 0u);
        }
    }
}

TEST_F(MessageListViewTest, RangesClampToTheLength) {
    store(10);
    const MessageListView view = model.conversation_messages(kA);
    std::vector<std::string> got;
    for (const ChatMessage& m : view.range(3, 100))
        got.push_back(m.id);
    EXPECT_EQ(got, (std::vector<std::string>{"b3", "b4", "b5", "b6", "b7", "b8", "b9"}));
    // A start beyond the end and a start after the stop both give an empty range instead of
    // failing.
    const auto empty = view.range(12, 20);
    EXPECT_EQ(empty.begin(), empty.end());
    const auto backwards = view.range(5, 2);
    EXPECT_EQ(backwards.begin(), backwards.end());
}

TEST_F(MessageListViewTest, TakePatchesMovesOwnedAndCopiesShared) {
    store(2);
    pend("p", 15);
    MessageListView owned = model.conversation_messages(kA);
    const auto taken = owned.take_patches();
    ASSERT_EQ(taken.size(), 1u);
    // Taking the patches strips them from the view, whose length falls from 3 to the 2 stored
    // messages.
    EXPECT_EQ(owned.len(), 2u);

    // Built on a span, this view borrows the patches, so `taken` has to outlive it and must still
    // be intact after the take below.
    MessageListView shared(model.stored_messages[kA], std::span<const MessageListPatch>(taken));
    EXPECT_EQ(shared.len(), 3u);
    EXPECT_EQ(shared.take_patches(), taken);
    EXPECT_TRUE(MessageListView(model.stored_messages[kA]).take_patches().empty());
}

TEST_F(MessageListViewTest, IndexPastTheEndStopsTheProgram) {
    store(1);
    const MessageListView view = model.conversation_messages(kA);
    // The death check runs the call in a child process and matches the text on its error output.
    // Where get answers null, index ends the program.
    EXPECT_DEATH((void)view.index(1), "message index");
}

}  // namespace
}  // namespace mirvok::session
