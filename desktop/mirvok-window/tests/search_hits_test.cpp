// The search hit list on its own: which delivered hits show (closed conversations, hidden
// messages, a history clear that spares hits without a sequence, the text changes seen while the
// search ran, with and without the term check), the row's snippet, and the removals that follow
// later recalls, edits, clears and left groups, keeping the order of the other hits.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mirvok-window/search/search_hits.hpp"

namespace mirvok::window::test::search_hits {
namespace {

// A person and a group conversation. Tests aim a change at one and use the other as the bystander
// whose hits must survive.
const ConversationKey kChat{"chat-a", kPersonConversation};
const ConversationKey kTeam{"team-b", kGroupConversation};

// Title and sender are fixed because no test here depends on them. The default text contains
// "camera" once ASCII case is folded, and a `seq` of 0 makes a hit without a sequence.
SearchHit hit(const ConversationKey& conversation, std::string id, std::uint64_t seq,
              std::string text = "Camera bag") {
    return SearchHit{conversation, std::move(id), "title", "sender", std::move(text), seq};
}

// Reduces a list to its ids, so one comparison checks both which hits are left and their order.
std::vector<std::string> ids(const std::vector<SearchHit>& hits) {
    std::vector<std::string> out;
    for (const SearchHit& h : hits) {
        out.push_back(h.message_id);
    }
    return out;
}

// "É" and "é" lie outside ASCII and so stay different, while the Chinese term matches as it
// stands. The "ab" / "abc" row covers a term longer than the text.
TEST(SearchHits, TermsCompareWithOnlyAsciiLettersFolded) {
    struct Case {
        const char* text;
        const char* term;
        bool found;
    } cases[] = {
        {"Camera bag", "camera", true},  {"camera bag", "CAMERA", true},
        {"new 相机 here", "相机", true}, {"Élan", "élan", false},
        {"abc", "abd", false},           {"ab", "abc", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contains_ascii_folded(c.text, c.term), c.found) << c.text << " / " << c.term;
    }
}

TEST(SearchHits, TheFilterDropsClosedHiddenClearedAndChangedHits) {
    using Change = std::optional<std::optional<std::string>>;
    // `Change` nests two optionals. `std::nullopt` leaves the outer one empty, meaning no entry;
    // `Change(std::in_place)` makes an entry whose text is empty, a recall; `Change{"lens"}` is an
    // edit. Passing `std::nullopt` for a recall would silently test the unchanged case.
    struct Case {
        const char* name;
        std::uint64_t seq;
        bool closed;
        bool hidden;
        std::optional<std::uint64_t> clear;
        Change change;  // none: no entry; an entry without text: the message is gone
        bool check;
        std::optional<std::string> shown_text;  // none: dropped
    } cases[] = {
        {"plain", 4, false, false, std::nullopt, std::nullopt, true, "Camera bag"},
        {"closed group", 4, true, false, std::nullopt, std::nullopt, true, std::nullopt},
        {"hidden here", 4, false, true, std::nullopt, std::nullopt, true, std::nullopt},
        {"cleared through it", 10, false, false, 10, std::nullopt, true, std::nullopt},
        {"one above the clear", 11, false, false, 10, std::nullopt, true, "Camera bag"},
        {"no sequence at a clear", 0, false, false, 10, std::nullopt, true, "Camera bag"},
        {"recalled meanwhile", 4, false, false, std::nullopt, Change(std::in_place), false,
         std::nullopt},
        {"edited away, checked", 4, false, false, std::nullopt, Change{"lens"}, true, std::nullopt},
        {"edited away, unchecked", 4, false, false, std::nullopt, Change{"lens"}, false, "lens"},
        {"edited, still holds it", 4, false, false, std::nullopt, Change{"new CAMERA"}, true,
         "new CAMERA"},
    };
    for (const Case& c : cases) {
        session::SessionModel session;
        if (c.closed) {
            session.disbanded_groups.insert(kTeam);
        }
        if (c.hidden) {
            session.hidden_message_ids[kTeam].insert("m");
        }
        if (c.clear) {
            // The bound is inclusive: with a cursor of 10, sequence 10 is dropped and 11 stays.
            // Sequence 0 stays too, although it is numerically below the cursor.
            session.clear_cursors[kTeam] = *c.clear;
        }
        SearchTextChanges changes;
        if (c.change) {
            // Changes are keyed by conversation and then by message id. Assigning the inner
            // optional creates the entry even when it holds no text, and that is what marks the
            // message as gone.
            changes[kTeam]["m"] = *c.change;
        }
        // Another conversation's hit around it is never touched.
        const std::vector<SearchHit> candidates = {hit(kChat, "a", 1), hit(kTeam, "m", c.seq),
                                                   hit(kChat, "b", 2)};
        // With the check on, an edit to "lens" loses the hit because "camera" is no longer in it,
        // while "new CAMERA" passes by folding. With the check off, the hit stays and carries the
        // new text.
        const auto shown = collect_search_hits(candidates, {session, changes, "camera", c.check});
        if (c.shown_text) {
            // Fatal, because the next line indexes the middle hit.
            ASSERT_EQ(ids(shown), (std::vector<std::string>{"a", "m", "b"})) << c.name;
            EXPECT_EQ(shown[1].text, *c.shown_text) << c.name;
        } else {
            EXPECT_EQ(ids(shown), (std::vector<std::string>{"a", "b"})) << c.name;
        }
    }
}

// `next` is both input and output. From 0, the hidden "a" is skipped and "b" at index 1 is
// returned, leaving 2, one past the hit. The second call starts there, finds the list used up and
// returns nothing. The term "x" occurs in neither text, which does not matter with the check off.
TEST(SearchHits, TheNextVisibleHitStepsPastDroppedOnes) {
    session::SessionModel session;
    session.hidden_message_ids[kChat].insert("a");
    const SearchTextChanges changes;
    const std::vector<SearchHit> candidates = {hit(kChat, "a", 1), hit(kChat, "b", 2)};
    std::size_t next = 0;
    const auto first = next_visible_search_hit(candidates, next, {session, changes, "x", false});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message_id, "b");
    EXPECT_EQ(next, 2u);
    EXPECT_FALSE(next_visible_search_hit(candidates, next, {session, changes, "x", false}));
}

// No new text means a recall, which removes the hit whether or not terms are checked. An edit
// removes it only when the check is on and the term is gone; otherwise the row stays in place with
// the new text.
TEST(SearchHits, ChangesOfOneMessageRemoveOrRewriteItsHits) {
    struct Case {
        const char* name;
        std::optional<std::string> new_text;
        bool check;
        std::vector<std::string> kept;
        std::string text_of_m;
    } cases[] = {
        {"recall, checked", std::nullopt, true, {"a", "b"}, ""},
        {"recall, unchecked", std::nullopt, false, {"a", "b"}, ""},
        {"edit away, checked", "lens", true, {"a", "b"}, ""},
        {"edit away, unchecked", "lens", false, {"a", "m", "b"}, "lens"},
        {"edit keeps it, checked", "CAMERA strap", true, {"a", "m", "b"}, "CAMERA strap"},
    };
    for (const Case& c : cases) {
        // The same id in another conversation stays as it was.
        std::vector<SearchHit> hits = {hit(kChat, "a", 1), hit(kTeam, "m", 2), hit(kChat, "m", 3)};
        hits[2].message_id = "b";
        std::vector<SearchHit> other = {hit(kChat, "m", 9)};
        // The same call runs on `other`, whose hit has the id "m" in a different conversation: a
        // match needs conversation and id together.
        drop_stale_search_hits(hits, kTeam, "m", c.new_text, "camera", c.check);
        drop_stale_search_hits(other, kTeam, "m", c.new_text, "camera", c.check);
        EXPECT_EQ(ids(hits), c.kept) << c.name;
        // An empty `text_of_m` marks the rows where the hit is gone, so there is no text to
        // compare.
        if (!c.text_of_m.empty()) {
            EXPECT_EQ(hits[1].text, c.text_of_m) << c.name;
        }
        EXPECT_EQ(other[0].text, "Camera bag") << c.name;
    }
}

TEST(SearchHits, AClearRemovesOnlyItsConversationsSequencesFromOneToTheBound) {
    std::vector<SearchHit> hits = {hit(kTeam, "s10", 10), hit(kChat, "other5", 5),
                                   hit(kTeam, "s11", 11), hit(kTeam, "s0", 0), hit(kTeam, "s1", 1)};
    // With a bound of 10, "s10" and "s1" go. "s11" lies above the bound, "s0" below the range's
    // start of one, and "other5" is in range but belongs to another conversation.
    drop_search_hits_up_to_seq(hits, kTeam, 10);
    EXPECT_EQ(ids(hits), (std::vector<std::string>{"other5", "s11", "s0"}));
}

// The group's hits sit between the others, so a removal that reordered the remaining ones would
// show.
TEST(SearchHits, ALeftGroupLosesAllItsHitsAndTheOthersKeepTheirOrder) {
    std::vector<SearchHit> hits = {hit(kChat, "a", 1), hit(kTeam, "t1", 2), hit(kChat, "b", 3),
                                   hit(kTeam, "t2", 4), hit(kChat, "c", 5)};
    drop_conversation_search_hits(hits, kTeam);
    EXPECT_EQ(ids(hits), (std::vector<std::string>{"a", "b", "c"}));
}

// A "\r" is cut only as part of "\r\n"; alone at the end it stays. A text that begins with a break
// gives an empty snippet, not its second line.
TEST(SearchHits, TheSnippetIsTheFirstLineWithoutItsBreak) {
    struct Case {
        const char* text;
        const char* snippet;
    } cases[] = {
        {"one line", "one line"},
        {"first\r\nsecond", "first"},
        {"first\nsecond", "first"},
        {"\nafter a break", ""},
        {"", ""},
        {"ends in \r", "ends in \r"},
        {"\r\nsecond", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search_hit_snippet(c.text), c.snippet) << c.text;
    }
}

TEST(SearchHits, LocalAnswersTakeTheirTitlesFromTheRowsElseTheChannelId) {
    core::ConversationSummary listed;
    listed.key = kTeam;
    listed.title = "项目群";
    ChatMessage in_list;
    in_list.conversation = kTeam;
    in_list.id = "1";
    in_list.text = "相机";
    in_list.seq = 7;
    // A copy that differs only in conversation and id, so the title can differ only because `rows`
    // has no entry for `kChat`.
    ChatMessage unlisted = in_list;
    unlisted.conversation = kChat;
    unlisted.id = "2";
    const std::vector<core::ConversationSummary> rows = {listed};
    const auto hits = hits_from_messages({in_list, unlisted}, rows);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].title, "项目群");
    EXPECT_EQ(hits[0].message_seq, 7u);
    EXPECT_EQ(hits[0].text, "相机");
    // With no row to take a title from, the conversation's own id is used.
    EXPECT_EQ(hits[1].title, "chat-a");
}

}  // namespace
}  // namespace mirvok::window::test::search_hits
