// The scans over shown messages: which red packet's status to ask next, which video in view still
// needs a thumbnail and which one of several comes first, the newest sequence over lists, the
// merged forward's copies with sender names; and the member role check of the role confirmation.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-window/groups/member_rules.hpp"
#include "mirvok-window/message_flow/message_scans.hpp"
#include "window_fixture.hpp"

namespace mirvok::window {
namespace {

using namespace std::chrono_literals;
using test::kGroup;
using test::kMe;
using test::kOther;
using test::kPeer;

// Tests the choices made while scanning message lists, with small tables of facts in place of the
// real caches and clocks. The scans get their outside knowledge as callbacks or maps: packet
// labels and ask times, thumbnail cache answers, recorded row bounds. The tests build these from
// local variables, which must outlive the call. Results may point at the message that was passed
// in, so the lists stay unchanged while a result is in use. The name tests fill a SessionModel
// with competing names for one user to show which source wins.
ChatMessage red_packet(std::uint64_t seq, std::string packet) {
    ChatMessage m = test::message(kGroup, kOther, seq);
    m.content_type = 9;
    m.detail = MessageDetail{MessageDetail::RedPacket{std::move(packet), "", "", {}, {}}};
    return m;
}

TEST(MessageScans, OpenRedPacketToAskNext) {
    // A fixed time instead of the real clock makes the 29 and 30 second cases exact. The hour on
    // top keeps every ask time after the clock's zero point, as the longest wait in the table is
    // 300 s.
    const ScanClock::time_point now = ScanClock::time_point{} + 1h;
    struct Packet {
        std::optional<std::string> label;
        std::optional<std::chrono::seconds> asked_ago;
        // Only 0 has a meaning here, a message without a sequence yet. Any other value is replaced
        // in the loop by 10 plus the index.
        std::uint64_t seq = 1;
    };
    struct Case {
        const char* name;
        std::vector<Packet> packets;
        // An index into packets, not into the list being scanned, which has an extra message in
        // it.
        std::optional<std::size_t> chosen;
    };
    // Packets never asked go first, then the one whose last ask is oldest: 300 s ago beats 60 s
    // ago. An ask less than 30 s old rules a packet out for now, as does one of the three finished
    // texts. Among equals the lower position wins.
    const Case cases[] = {
        {"finished, asked recently, asked long ago: the last",
         {{"已领完", std::nullopt}, {std::nullopt, 10s}, {std::nullopt, 120s}},
         2},
        {"a never asked one comes first",
         {{"已领完", std::nullopt}, {std::nullopt, 10s}, {std::nullopt, 120s}, {}},
         3},
        {"two never asked: the lower position", {{}, {}}, 0},
        {"the earlier ask before the later", {{std::nullopt, 60s}, {std::nullopt, 300s}}, 1},
        {"each finished text and one asked 29 s ago",
         {{"已领取", std::nullopt}, {"已过期", std::nullopt}, {std::nullopt, 29s}},
         std::nullopt},
        {"another status text does not finish it", {{"待领取", std::nullopt}}, 0},
        {"asked exactly 30 s ago is due again", {{std::nullopt, 30s}}, 0},
        {"no sequence yet", {{std::nullopt, std::nullopt, 0}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ChatMessage> list;
        std::map<std::string, std::string> labels;
        std::map<std::uint64_t, ScanClock::time_point> asked;
        for (std::size_t i = 0; i < c.packets.size(); ++i) {
            const Packet& p = c.packets[i];
            // Ask times are stored by sequence, so the numbers must differ within a case or two
            // packets would share one ask time.
            const std::uint64_t seq = p.seq == 0 ? 0 : 10 + i;
            list.push_back(red_packet(seq, "packet-" + std::to_string(i)));
            if (p.label) {
                labels["packet-" + std::to_string(i)] = *p.label;
            }
            if (p.asked_ago) {
                asked[seq] = now - *p.asked_ago;
            }
        }
        // A text between them is never a candidate.
        list.insert(list.begin() + 1, test::message(kGroup, kOther, 5));
        const RedPacketStatusBook book{
            [&](const std::string& id) -> std::optional<std::string> {
                const auto found = labels.find(id);
                return found == labels.end() ? std::nullopt : std::optional(found->second);
            },
            [&](const ChatMessage& m) -> std::optional<ScanClock::time_point> {
                const auto found = asked.find(m.seq);
                return found == asked.end() ? std::nullopt : std::optional(found->second);
            }};
        // Built after the last insertion, since inserting may move the messages in memory.
        const session::MessageListView view(list);
        const ChatMessage* found = find_open_red_packet(view, 0, view.len(), book, now);
        if (!c.chosen) {
            EXPECT_EQ(found, nullptr);
            // Ends this case here, as the lines below dereference the result.
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::get<MessageDetail::RedPacket>(found->detail->value).id,
                  "packet-" + std::to_string(*c.chosen));
    }
}

// A key of nullopt gives a video without an attachment, for which no thumbnail can be asked.
ChatMessage video(std::uint64_t seq, const std::string& sender, std::optional<std::string> key) {
    ChatMessage m = test::message(kPeer, sender, seq);
    m.content_type = 5;
    m.attachment = std::move(key);
    return m;
}

struct CacheFacts {
    std::vector<std::string> finished, failed;
    std::optional<std::string> latest;
    // The lambdas capture this, so the CacheFacts object must outlive the questions made from it.
    // An empty latest compares unequal to any key and so needs no check of its own.
    ThumbnailQuestions questions() const {
        return {[this](const std::string& k) { return std::ranges::count(finished, k) > 0; },
                [this](const std::string& k) { return std::ranges::count(failed, k) > 0; },
                [this](const std::string& k) { return latest == k; }};
    }
};

TEST(MessageScans, ThumbnailStillNeeded) {
    struct Case {
        const char* name;
        ChatMessage m;
        CacheFacts cache;
        bool needed;
    };
    // A failed key is tried again only when its own bytes are the latest kept: with "v2" kept,
    // "v1" stays out. A finished key is out in any case, so that check has to come before the
    // exception for failed ones.
    const Case cases[] = {
        {"a video with a key", video(1, kOther, "v1"), {}, true},
        {"no key", video(1, kOther, std::nullopt), {}, false},
        {"recently finished", video(1, kOther, "v1"), {{"v1"}, {}, std::nullopt}, false},
        {"failed, other bytes kept", video(1, kOther, "v1"), {{}, {"v1"}, "v2"}, false},
        {"failed, its bytes the latest kept", video(1, kOther, "v1"), {{}, {"v1"}, "v1"}, true},
        {"finished wins over the latest bytes",
         video(1, kOther, "v1"),
         {{"v1"}, {"v1"}, "v1"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PendingThumbnail> got =
            thumbnail_still_needed(c.m, c.cache.questions());
        EXPECT_EQ(got.has_value(), c.needed);
        if (got) {
            EXPECT_EQ(got->media_key, *c.m.attachment);
            // Compares addresses: the result refers to the message passed in and does not copy it,
            // so it is valid only as long as that message.
            EXPECT_EQ(got->message, &c.m);
        }
    }
}

TEST(MessageScans, PendingThumbnailInViewAndTheFoldOverTheVisibleRows) {
    const CacheFacts cache;
    const ViewportExtent viewport{0, 400};
    // Item k shows position k - 1.
    const std::vector<ChatMessage> list = {test::message(kPeer, kOther, 1), video(2, kOther, "a"),
                                           video(3, kMe, "b"), video(4, kOther, "c"),
                                           video(5, kMe, "d")};
    const session::MessageListView view(list);
    struct Case {
        const char* name;
        std::map<std::uint64_t, RowBounds> bounds;
        std::uint64_t item;
        std::optional<std::string> key;
    };
    // Bounds are x, y, width and height. A row counts as visible when it overlaps the viewport by
    // more than an edge: y -80 with height 80 ends exactly at 0 and is out, y -79 ends at 1 and is
    // in. Missing bounds or an item past the list end give no result instead of an error.
    const Case single[] = {
        {"inside", {{2, {0, 100, 300, 80}}}, 2, "a"},
        {"bottom equals the viewport top", {{2, {0, -80, 300, 80}}}, 2, std::nullopt},
        {"one pixel into the top", {{2, {0, -79, 300, 80}}}, 2, "a"},
        {"top equals the viewport bottom", {{2, {0, 400, 300, 80}}}, 2, std::nullopt},
        {"horizontal extent not tested", {{2, {-900, 10, 10, 80}}}, 2, "a"},
        {"no recorded bounds", {{3, {0, 100, 300, 80}}}, 2, std::nullopt},
        {"not a video", {{1, {0, 100, 300, 80}}}, 1, std::nullopt},
        {"past the list", {{9, {0, 100, 300, 80}}}, 9, std::nullopt},
    };
    for (const Case& c : single) {
        SCOPED_TRACE(c.name);
        const auto got =
            pending_thumbnail_at_seq(c.item, c.bounds, viewport, view, cache.questions());
        EXPECT_EQ(got ? std::optional(got->media_key) : std::nullopt, c.key);
    }

    struct FoldCase {
        const char* name;
        std::vector<std::uint64_t> items;  // visible and in view, in order
        std::string key;
    };
    // A later video replaces an earlier one, except that an own video never displaces another
    // person's. For items 3, 4 and 5 the choice goes from b to c and stays there, as d is the own
    // user's.
    const FoldCase folds[] = {
        {"another's then my own: the other's", {2, 3}, "a"},
        {"two of others: the second", {2, 4}, "c"},
        {"only my own: the last of them", {3, 5}, "d"},
        {"mine, another's, mine: the other's", {3, 4, 5}, "c"},
    };
    for (const FoldCase& c : folds) {
        SCOPED_TRACE(c.name);
        std::map<std::uint64_t, RowBounds> bounds;
        for (std::uint64_t item : c.items) {
            // At 60 per item with height 50 the lowest row, item 5, ends at 350, inside the
            // viewport of 400. Only the missing bounds keep the other items out.
            bounds[item] = {0, static_cast<float>(item) * 60, 300, 50};
        }
        std::optional<PendingThumbnail> best;
        // Walks over all five items, also those without bounds, to show that an item that does not
        // qualify leaves the earlier choice untouched.
        for (std::uint64_t item = 1; item <= 5; ++item) {
            best = fold_pending_thumbnail_at_seq(best, item, bounds, viewport, view,
                                                 cache.questions(), kMe);
        }
        ASSERT_TRUE(best);
        EXPECT_EQ(best->media_key, c.key);
    }
}

TEST(MessageScans, NewestSequenceOverLists) {
    const std::vector<ChatMessage> a = {test::message(kPeer, kOther, 3),
                                        test::message(kPeer, kOther, 9)};
    const std::vector<ChatMessage> b = {test::message(kPeer, kOther, 4)};
    const std::vector<ChatMessage> unsent = {test::message(kPeer, kMe, 0)};
    const std::vector<ChatMessage> none;
    struct Case {
        const char* name;
        std::optional<std::uint64_t> got, want;
    };
    // An empty result and 0 mean different things: nullopt says there was no message at all, 0
    // that there were only copies without a sequence. Empty lists before, between or after the
    // others do not affect the maximum.
    const Case cases[] = {
        {"all empty", max_message_seq({none, none, none}), std::nullopt},
        {"no lists", max_message_seq({}), std::nullopt},
        {"leading only", max_message_seq({a, none, none}), 9},
        {"trailing beats the middle", max_message_seq({b, none, a}), 9},
        {"only unsent copies", max_message_seq({unsent}), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.name;
    }
}

TEST(MessageScans, ForwardSelectionCopiesInOrderWithSenderNames) {
    session::SessionModel session;
    session.own_user_id = kMe;
    session.own_name = "我";
    core::ConversationSummary peer_row;
    peer_row.key = kPeer;
    peer_row.title = "小王";
    session.conversation_rows.push_back(peer_row);
    core::DirectoryEntry nickname;
    nickname.key = {"g-member", kPersonConversation};
    nickname.name = "群昵称";
    // The same user gets a different name in the directory below, so the result shows that the
    // group nickname is preferred to the contact name.
    session.group_members[kGroup] = {nickname};
    core::DirectoryEntry contact;
    contact.key = {"g-member", kPersonConversation};
    contact.name = "通讯录名";
    core::DirectoryEntry friend_entry;
    friend_entry.key = {"friend", kPersonConversation};
    friend_entry.name = "好友";
    session.directory_entries = {contact, friend_entry};

    // Detail and keyboard are filled so that the comparison of whole messages further down would
    // notice a copy that loses either.
    ChatMessage with_detail = test::message(kGroup, "g-member", 4);
    with_detail.detail = MessageDetail{MessageDetail::ContactCard{}};
    with_detail.bot_keyboard =
        BotKeyboardRows(std::vector<std::vector<BotButton>>{{BotButton{"b", "按钮", {}}}});
    // The sequences 7, 4, 2, 3, 5 are deliberately unsorted: the selection must keep the order it
    // is given. Each sender gets its name from a different source, with the user id as last resort
    // for "stranger".
    const std::vector<ChatMessage> chosen = {
        test::message(kGroup, "friend", 7), with_detail, test::message(kGroup, kMe, 2),
        test::message(kGroup, "stranger", 3), test::message(kPeer, kPeer.channel_id, 5)};
    const std::vector<core::ForwardSelection> got = collect_forward_selection(chosen, session);
    ASSERT_EQ(got.size(), chosen.size());
    const char* names[] = {"好友", "群昵称", "我", "stranger", "小王"};
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].message, chosen[i]) << i << ": a full copy, in the given order";
        EXPECT_EQ(got[i].sender_name, names[i]) << i;
    }
    EXPECT_TRUE(collect_forward_selection({}, session).empty());
}

TEST(SenderNames, TheChainOfNamesEndsInTheUserIdAndARowSaysGroupMember) {
    session::SessionModel session;
    session.own_user_id = kMe;
    session.own_name = "我";
    // The kind defaults to a person. Passing 2 makes an entry that shares an id with a user
    // without being one.
    const auto person = [](std::string uid, std::string name, std::uint8_t kind = 1) {
        core::DirectoryEntry e;
        e.key = {std::move(uid), kind};
        e.name = std::move(name);
        return e;
    };
    // "blank" has an empty member name, "grouped" only a group entry of its id in the member list.
    session.group_members[kGroup] = {person("member", "群昵称"), person("blank", ""),
                                     person("grouped", "某群", 2)};
    session.directory_entries = {person("member", "通讯录名"), person("blank", "好友名"),
                                 person("titled", "")};
    // "titled" has a directory entry with an empty name, so the search has to go on past it to
    // this conversation title.
    core::ConversationSummary row;
    row.key = {"titled", kPersonConversation};
    row.title = "会话标题";
    session.conversation_rows.push_back(row);
    // This row shares its id with the sender "grouped" but is a group conversation, so its title
    // must not be taken for the person's name.
    core::ConversationSummary group_row;
    group_row.key = {"grouped", kGroupConversation};
    group_row.title = "群会话";
    session.conversation_rows.push_back(group_row);

    struct Case {
        const char* sender;
        const char* shown;
        const char* row;  // in the group's timeline
    };
    // The two columns part where only weaker sources are left. For "titled" the general name uses
    // the conversation title, while a group row already says "group member"; for "grouped" and
    // "nobody" the general name ends in the raw id, which a group row does not show.
    const Case cases[] = {
        {kMe, "我", "我"},
        {"member", "群昵称", "群昵称"},
        {"blank", "好友名", "好友名"},
        {"titled", "会话标题", "群成员"},
        {"grouped", "grouped", "群成员"},
        {"nobody", "nobody", "群成员"},
    };
    for (const Case& c : cases) {
        const ChatMessage m = test::message(kGroup, c.sender, 1);
        EXPECT_EQ(sender_display_name(session, m), c.shown) << c.sender;
        EXPECT_EQ(row_sender_name(session, m, "群标题"), c.row) << c.sender;
    }
    // A one-to-one row names an unknown sender by the conversation's title.
    EXPECT_EQ(row_sender_name(session, test::message(kPeer, "nobody", 1), "小王"), "小王");
}

TEST(MemberRules, RoleChangeAllowedByTheMembersCurrentRole) {
    const auto member = [](std::string uid, std::uint8_t role, bool blacklisted = false) {
        core::DirectoryEntry e;
        e.key = {std::move(uid), kPersonConversation};
        e.role = role;
        // The blacklist is kept in the entry's suspended flag, separate from the role, so "banned"
        // can be an administrator and still be refused.
        e.suspended = blacklisted;
        return e;
    };
    const std::vector<core::DirectoryEntry> members = {
        member("owner", core::kGroupRoleOwner), member("admin", core::kGroupRoleAdministrator),
        member("plain", core::kGroupRoleMember),
        member("banned", core::kGroupRoleAdministrator, true),
        // A blacklisted entry is passed over; a later entry of the same user still counts.
        member("twice", core::kGroupRoleMember, true), member("twice", core::kGroupRoleMember)};
    struct Case {
        const char* uid;
        std::uint8_t change;
        bool allowed;
    };
    // Ownership can go to a member or an administrator but not to the present owner. Making an
    // administrator needs a plain member, revoking needs an administrator. An unlisted user and
    // the unknown change 3 are refused.
    const Case cases[] = {
        {"plain", kTransferOwnership, true},   {"admin", kTransferOwnership, true},
        {"owner", kTransferOwnership, false},  {"plain", kMakeAdmin, true},
        {"admin", kMakeAdmin, false},          {"admin", kRevokeAdmin, true},
        {"plain", kRevokeAdmin, false},        {"banned", kRevokeAdmin, false},
        {"banned", kTransferOwnership, false}, {"plain", 3, false},
        {"nobody", kTransferOwnership, false}, {"twice", kMakeAdmin, true},
    };
    for (const Case& c : cases) {
        // The cast to int makes the output show a number, as a std::uint8_t would be printed as a
        // character.
        EXPECT_EQ(member_role_change_allowed(members, c.uid, c.change), c.allowed)
            << c.uid << " change " << int(c.change);
    }

    // Managing needs a strictly higher rank, so equals are refused even between two owners. An
    // unknown own role manages nobody, not even a plain member.
    const struct {
        std::uint8_t mine, theirs;
        bool may;
    } roles[] = {
        {core::kGroupRoleOwner, core::kGroupRoleAdministrator, true},
        {core::kGroupRoleOwner, core::kGroupRoleMember, true},
        {core::kGroupRoleOwner, core::kGroupRoleOwner, false},
        {core::kGroupRoleAdministrator, core::kGroupRoleMember, true},
        {core::kGroupRoleAdministrator, core::kGroupRoleAdministrator, false},
        {core::kGroupRoleAdministrator, core::kGroupRoleOwner, false},
        {core::kGroupRoleMember, core::kGroupRoleMember, false},
        {core::kGroupRoleUnknown, core::kGroupRoleMember, false},
    };
    for (const auto& r : roles) {
        EXPECT_EQ(role_may_manage(r.mine, r.theirs), r.may)
            << int(r.mine) << " on " << int(r.theirs);
    }
}

}  // namespace
}  // namespace mirvok::window
