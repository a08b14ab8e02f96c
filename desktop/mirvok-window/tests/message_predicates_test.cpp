// The message predicates as tables: which messages forward, which actions each message state
// offers (own and manager as given), the word-boundary set, and which member name a mention
// highlights.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-window/message_flow/mention_spans.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"
#include "window_fixture.hpp"

namespace mirvok::window {
namespace {

using test::kGroup;
using test::kMe;
using test::kPeer;

// Starting message for most confirmed rows in both tables. Unchanged it must count as forwardable,
// which the first Forwardable row asserts, so a row that expects false fails because of its own
// change and nothing else.
ChatMessage confirmed_text(const ConversationKey& conversation, std::string sender) {
    return test::message(conversation, std::move(sender), 5);
}

TEST(MessagePredicates, Forwardable) {
    struct Case {
        const char* name;
        // Takes the message by reference so the edit lands on the very object that is checked.
        std::function<void(ChatMessage&)> change;
        bool forwardable;
    };
    // The notice numbers probe edges: 1022 is refused while 1023 passes, and 9994 passes although
    // 9989 and 9999 are both refused. A single range test from 9989 to 9999 would therefore break
    // the 9994 row.
    const Case cases[] = {
        {"confirmed text", [](ChatMessage&) {}, true},
        {"seq zero", [](ChatMessage& m) { m.seq = 0; }, false},
        {"empty id", [](ChatMessage& m) { m.id.clear(); }, false},
        {"other conversation kind", [](ChatMessage& m) { m.conversation.kind = 3; }, false},
        {"recalled text",
         [](ChatMessage& m) {
             // A recalled text is recognised here by type 0 together with the recall text, so the
             // row sets both fields.
             m.content_type = 0;
             m.text = std::string(kRecalledText);
         },
         false},
        {"recall notice type", [](ChatMessage& m) { m.content_type = 1006; }, false},
        {"notice 20", [](ChatMessage& m) { m.content_type = 20; }, false},
        {"notice 1022", [](ChatMessage& m) { m.content_type = 1022; }, false},
        {"notice 1201", [](ChatMessage& m) { m.content_type = 1201; }, false},
        {"notice 2000", [](ChatMessage& m) { m.content_type = 2000; }, false},
        {"notice 9989", [](ChatMessage& m) { m.content_type = 9989; }, false},
        {"notice 9999", [](ChatMessage& m) { m.content_type = 9999; }, false},
        {"9994 is no notice", [](ChatMessage& m) { m.content_type = 9994; }, true},
        {"1023 is no notice", [](ChatMessage& m) { m.content_type = 1023; }, true},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so one row's change cannot leak into the next.
        ChatMessage m = confirmed_text(kGroup, "a");
        c.change(m);
        // EXPECT lets the loop go on after a failure, and the streamed name tells which row
        // failed.
        EXPECT_EQ(is_forwardable(m), c.forwardable) << c.name;
    }
}

TEST(MessagePredicates, ContextActionsPerMessageState) {
    using V = std::vector<std::uint8_t>;
    struct Case {
        const char* name;
        std::function<ChatMessage()> make;
        // Handed to context_actions as they stand, not worked out from the sender: the own image
        // row passes own as true although its message comes from "a".
        bool own, manager;
        // Compared as a vector, so order counts as well as content: the failed copy must give 1,
        // 9, 8 and not 1, 8, 9.
        V actions;
    };
    // The text is emptied and an attachment set, so code 1 is not expected while code 2 is. The
    // row lambdas capture this helper by reference, which works because they run inside this same
    // function.
    const auto image = [](const ConversationKey& conversation) {
        ChatMessage m = confirmed_text(conversation, "a");
        m.content_type = 2;
        m.text.clear();
        m.attachment = "photo-key";
        return m;
    };
    // Reading rows against each other isolates each code. Among confirmed messages that offer
    // anything, 6 appears exactly when manager is true, and 4 and 5 appear only for own text, not
    // for an own image.
    const Case cases[] = {
        {"own text, person chat", [] { return confirmed_text(kPeer, kMe); }, true, true,
         V{0, 1, 2, 3, 4, 5, 6, 7}},
        {"own text, group not managed", [] { return confirmed_text(kGroup, kMe); }, true, false,
         V{0, 1, 2, 3, 4, 5, 7}},
        {"own empty text",
         [] {
             ChatMessage m = confirmed_text(kPeer, kMe);
             // Emptying the text removes code 1 and leaves the rest of the first row's list
             // intact.
             m.text.clear();
             return m;
         },
         true, true, V{0, 2, 3, 4, 5, 6, 7}},
        {"received text, managed group", [] { return confirmed_text(kGroup, "a"); }, false, true,
         V{0, 1, 2, 3, 6, 7}},
        {"received image, group not managed", [&] { return image(kGroup); }, false, false,
         V{0, 2, 3, 7}},
        {"own image: no edit, no recall", [&] { return image(kPeer); }, true, true,
         V{0, 2, 3, 6, 7}},
        {"contact card outside the forward types",
         [] {
             ChatMessage m = confirmed_text(kGroup, "a");
             // The text from the helper is still present, yet code 1 is not offered, so the
             // content type matters as well as the text. Code 0 drops out too, while 2 stays.
             m.content_type = 30;
             m.detail = MessageDetail{MessageDetail::ContactCard{"u7", "名片", ""}};
             return m;
         },
         false, false, V{2, 3, 7}},
        {"type 7 without attachment",
         [] {
             ChatMessage m = confirmed_text(kGroup, "a");
             // With no attachment set, both 0 and 2 disappear and only 3 and 7 remain.
             m.content_type = 7;
             return m;
         },
         false, false, V{3, 7}},
        {"notice",
         [] {
             ChatMessage m = confirmed_text(kGroup, kMe);
             // Own and manager are both true here, yet the list is empty: being a notice outweighs
             // both flags.
             m.content_type = 1005;
             return m;
         },
         true, true, V{}},
        {"recalled",
         [] {
             ChatMessage m = confirmed_text(kGroup, kMe);
             m.content_type = 0;
             m.text = std::string(kRecalledText);
             return m;
         },
         true, true, V{}},
        {"own waiting copy", [] { return unsent_outbox_copy(7, kPeer, "hi", 0, kMe); }, true, true,
         V{1, 8}},
        {"own waiting empty copy", [] { return unsent_outbox_copy(7, kPeer, "", 0, kMe); }, true,
         true, V{8}},
        {"own failed copy",
         [] {
             ChatMessage m = unsent_outbox_copy(7, kPeer, "hi", 0, kMe);
             // Failure adds 9 ahead of 8; the same copy while still waiting offers only 1 and 8.
             m.mark_send_failed();
             return m;
         },
         true, true, V{1, 9, 8}},
        {"own copy, result unknown",
         [] {
             ChatMessage m = unsent_outbox_copy(7, kPeer, "hi", 0, kMe);
             m.mark_send_failed();
             // Applied on top of the failed state, this takes away both 9 and 8, so an unknown
             // result leaves just 1.
             m.mark_delivery_uncertain();
             return m;
         },
         true, true, V{1}},
        // Only my own unsent copies can be cancelled or retried; another's copy has nothing to act
        // on.
        {"another's unsent copy", [] { return unsent_outbox_copy(7, kGroup, "hi", 0, "a"); }, false,
         true, V{}},
        {"another's failed copy",
         [] {
             ChatMessage m = unsent_outbox_copy(7, kGroup, "hi", 0, "a");
             m.mark_send_failed();
             return m;
         },
         false, true, V{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(context_actions(c.make(), c.own, c.manager), c.actions) << c.name;
    }
}

TEST(MessagePredicates, WordBoundaryCharacters) {
    // Iterates whole code points, so characters outside ASCII such as U+3000 are tested as one
    // unit, not as separate UTF-8 bytes.
    for (const char32_t c :
         std::u32string_view(U" \t\n\u3000\u00A0\u2028,.!?;:()[]{}，。！？；：（）【】、")) {
        // The cast prints the code point as a number, for example 12289 for the last character in
        // the list.
        EXPECT_TRUE(is_word_boundary_char(c)) << static_cast<std::uint32_t>(c);
    }
    // Not all punctuation ends a word: hyphen, quotes, slash, ellipsis and 《》 do not, although 【】
    // above do.
    for (const char32_t c : std::u32string_view(U"a0_@-'\"/张～…《》")) {
        EXPECT_FALSE(is_word_boundary_char(c)) << static_cast<std::uint32_t>(c);
    }
}

TEST(MessagePredicates, FittingPieceIsTheLongestAndTheLaterOnATie) {
    using Pieces = std::array<std::optional<std::string_view>, 3>;
    struct Case {
        const char* name;
        // Slots run remark, name, uid. An absent candidate is nullopt, and an empty string must be
        // passed over in the same way.
        Pieces pieces;
        std::string_view segment;
        std::optional<std::string> picked;
    };
    // A piece fits when the segment starts with it and then ends or goes on with a boundary
    // character. In "Ann Lee, hi" both "Ann" (before the space) and "Ann Lee" (before the comma)
    // fit, and the longer wins. The empty-candidate row starts its segment with a space because an
    // empty piece would otherwise seem to fit there.
    const Case cases[] = {
        {"name longer than remark", {"Ann", "Ann Lee", "u1"}, "Ann Lee, hi", "Ann Lee"},
        {"only the remark fits", {"Ann", "Ann Lee", "u1"}, "Ann, hi", "Ann"},
        {"equal lengths: the later", {"Bob", "Bob", std::nullopt}, "Bob hi", "Bob"},
        {"equal lengths: uid over name", {std::nullopt, "abc", "abc"}, "abc", "abc"},
        {"end of text", {"张三", std::nullopt, "u1"}, "张三", "张三"},
        {"full-width comma ends the word", {std::nullopt, "张三", "u1"}, "张三，好", "张三"},
        {"another character continues it", {std::nullopt, "张三", "u1"}, "张三丰 好", std::nullopt},
        {"empty candidates skipped", {"", "", std::nullopt}, " hi", std::nullopt},
        {"byte for byte", {std::nullopt, "ann", std::nullopt}, "Ann", std::nullopt},
        {"none given", {std::nullopt, std::nullopt, std::nullopt}, "x", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pick_fitting_piece(c.pieces, c.segment), c.picked) << c.name;
    }
}

// Leaving out the remark gives an empty optional, meaning the member has none.
core::DirectoryEntry named_member(std::string uid, std::string name,
                                  std::optional<std::string> remark = {}) {
    core::DirectoryEntry e;
    e.key = {std::move(uid), kPersonConversation};
    e.name = std::move(name);
    e.remark = std::move(remark);
    return e;
}

TEST(MessagePredicates, MentionHighlightOffersRemarkNameAndUid) {
    // One name is the beginning of another, so the rows can show that 张三 is not highlighted inside
    // 张三丰.
    const std::vector<core::DirectoryEntry> members = {named_member("u1", "Ann Lee", "Ann"),
                                                       named_member("u2", "张三"),
                                                       named_member("u3", "张三丰")};
    struct Case {
        const char* name;
        std::string_view uid, after_at;
        // A pointer, so that a null list can be tested apart from a list that lacks the uid. In
        // both situations the uid itself is the only candidate left.
        const std::vector<core::DirectoryEntry>* members;
        std::optional<std::string> matched;
    };
    // Candidates come only from the member whose uid was mentioned: "u9" followed by 张三 matches
    // nothing, even though u2 bears that name.
    const Case cases[] = {
        {"longest wins over the remark", "u1", "Ann Lee, hi", &members, "Ann Lee"},
        {"remark alone", "u1", "Ann hi", &members, "Ann"},
        {"two-character name", "u2", "张三，你好", &members, "张三"},
        {"the short name inside the longer", "u2", "张三丰 你好", &members, std::nullopt},
        {"the longer name", "u3", "张三丰 你好", &members, "张三丰"},
        {"no member: the uid", "u9", "u9 hi", &members, "u9"},
        {"no member: no name", "u9", "张三 hi", &members, std::nullopt},
        {"no list: the uid", "u1", "u1", nullptr, "u1"},
        {"no list: no remark", "u1", "Ann hi", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mention_highlight_span(c.uid, c.after_at, c.members), c.matched) << c.name;
    }
}

}  // namespace
}  // namespace mirvok::window
