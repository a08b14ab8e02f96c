// The pure parts of forwarding and message details: the forward summary and destination rows,
// the merged forward's cards, the location view, the detail links, the sender label and the date
// pill.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "mirvok-session/message_list_view.hpp"
#include "mirvok-window/chat/forward_dialog_rows.hpp"
#include "mirvok-window/message_details/detail_link.hpp"
#include "mirvok-window/message_details/forward_card.hpp"
#include "mirvok-window/message_details/location_view.hpp"
#include "mirvok-window/message_flow/date_separator.hpp"
#include "mirvok-window/message_flow/sender_label.hpp"
#include "mirvok-window/tests/window_fixture.hpp"

namespace mirvok::window::test {
namespace {

// Appends whole copies of the piece, so a multi-byte UTF-8 character is never split; a count of
// zero or below leaves the result empty.
std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Starts from the shared fixture message and replaces only its text, so the summary cases differ
// in nothing but that text.
ChatMessage text_message(std::string text) {
    ChatMessage m = message(kPeer, kOther, 1);
    m.text = std::move(text);
    return m;
}

// The table feeds each kind of source through the same function: one message, a merged selection
// and a contact card. The last two have no first line to cut and take their summary from the count
// and the card's name.
TEST(ForwardSummary, CutsTheFirstLineAndNamesMergedAndCardSources) {
    // The character takes three bytes in UTF-8, so this line is 600 bytes long. The expected 120
    // characters are 360 bytes; a limit counted in bytes would stop after 40 characters and fail
    // the case.
    const std::string long_line = repeated("转", 200);
    struct Case {
        const char* name;
        ForwardSource source;
        std::string summary;
    };
    // Keep the merged row at index 5 and the contact card at index 6, because the checks after the
    // loop pick them by position. New rows belong at the end, or those indexes must move too.
    const Case cases[] = {
        {"first line only", text_message("第一行\n第二行"), "第一行"},
        {"a CR before the LF dropped", text_message("one\r\ntwo"), "one"},
        {"a CR without LF kept", text_message("one\r"), "one\r"},
        {"200 characters cut to 120, no ellipsis", text_message(long_line + "\nrest"),
         repeated("转", 120)},
        {"empty", text_message(""), ""},
        {"merged", std::vector<core::ForwardSelection>(3), "合并转发 3 条消息"},
        {"contact card", SharedContactCard{{"u9", kPersonConversation}, "王芳"}, "王芳"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(forward_summary(c.source), c.summary) << c.name;
    }
    // The contact card counts as sharing a card, while the merged forward next to it in the table
    // does not.
    EXPECT_TRUE(shares_contact_card(cases[6].source));
    EXPECT_FALSE(shares_contact_card(cases[5].source));
}

// Checks the filter, the order and the removal of duplicates together: conversations come first in
// their own order, then contacts that are not already listed.
TEST(ForwardRecipientRows, ListConversationsThenContactsOnceEachOfKindsOneAndTwo) {
    auto summary = [](std::string id, std::uint8_t kind, std::string title) {
        core::ConversationSummary row;
        row.key = {std::move(id), kind};
        row.title = std::move(title);
        return row;
    };
    auto entry = [](std::string id, std::uint8_t kind, std::string name) {
        core::DirectoryEntry e;
        e.key = {std::move(id), kind};
        e.name = std::move(name);
        return e;
    };
    // The row of kind 3 must be dropped, and the second g1 must vanish without replacing the title
    // that the first one gave.
    const std::vector<core::ConversationSummary> conversations{
        summary("g1", 2, "周末小队"), summary("sys", 3, "系统"), summary("u1", 1, "王芳 (会话)"),
        summary("g1", 2, "周末小队 again")};
    // The key u1 is already listed as a conversation, so the contact's shorter name must not win.
    // The entry of kind 0 is dropped, while g2, a group known only from the directory, still gets
    // a row.
    const std::vector<core::DirectoryEntry> contacts{entry("u2", 1, "陈默"), entry("u1", 1, "王芳"),
                                                     entry("x", 0, "nobody"),
                                                     entry("g2", 2, "家人")};
    // Four of the eight inputs survive: g1 and u1 from the conversations, then u2 and g2 from the
    // contacts. Comparing whole vectors checks titles and order as well as keys.
    const std::vector<ForwardRecipient> expected{{{"g1", 2}, "周末小队"},
                                                 {{"u1", 1}, "王芳 (会话)"},
                                                 {{"u2", 1}, "陈默"},
                                                 {{"g2", 2}, "家人"}};
    EXPECT_EQ(collect_forward_recipient_rows(conversations, contacts), expected);
    EXPECT_TRUE(collect_forward_recipient_rows({}, {}).empty());
    // The row id puts the kind before the channel id, so a person and a group with the same id get
    // different rows. An id that holds a hyphen itself, such as u-7, goes in unchanged.
    EXPECT_EQ(forward_row_id({"g1", 2}), "forward-to-2-g1");
    EXPECT_EQ(forward_row_id({"u-7", 1}), "forward-to-1-u-7");
}

// Each item lists sender, time, text, attachment and contact. The expected facts list sender, time
// text, contact button text, contact, text line, caption and the flag for a voice row.
TEST(ForwardCards, ShowSenderTimeContactTextAndCaptionByTheItem) {
    // The expected times are local ones, so the zone is pinned for the test's duration. In POSIX
    // notation the sign is reversed: CST-8 lies eight hours east of UTC.
    ScopedTimeZone zone("CST-8");
    // Only the kind differs between the attachments, so a difference between two cards comes from
    // the kind and not from the path.
    auto attachment = [](std::uint16_t kind) {
        MessageAttachment a;
        a.kind = kind;
        a.path = "media-1";
        return a;
    };
    struct Case {
        const char* name;
        ForwardItem item;
        ForwardCardFacts facts;
    };
    // 2024-03-05 09:05:00 in UTC+8.
    constexpr std::int64_t kMorning = 1709600700;
    // A caption is what follows the separator in the text, as in 0:12 from the video row, and it
    // needs an attachment as well as the prefix. A contact removes the text line, even when the
    // text is not empty. Without a contact, an empty text stays an empty string and does not
    // become an absent one.
    const Case cases[] = {
        {"plain text with a time",
         {"王芳", kMorning, "你好", std::nullopt, std::nullopt},
         {"王芳", "2024-03-05 09:05", std::nullopt, std::nullopt, "你好", std::nullopt, false}},
        {"no time at 0",
         {"王芳", 0, "x", std::nullopt, std::nullopt},
         {"王芳", std::nullopt, std::nullopt, std::nullopt, "x", std::nullopt, false}},
        {"no time when negative",
         {"王芳", -5, "", std::nullopt, std::nullopt},
         {"王芳", std::nullopt, std::nullopt, std::nullopt, "", std::nullopt, false}},
        {"blank contact name shows the uid",
         {"陈默", 0, "名片", std::nullopt, FriendCandidate{"u1", "  ", "v"}},
         {"陈默", std::nullopt, "查看 u1 的名片", FriendCandidate{"u1", "u1", "v"}, std::nullopt,
          std::nullopt, false}},
        {"named contact shown unchanged",
         {"陈默", 0, "", std::nullopt, FriendCandidate{"u2", " 林晓 ", ""}},
         {"陈默", std::nullopt, "查看  林晓  的名片", FriendCandidate{"u2", " 林晓 ", ""},
          std::nullopt, std::nullopt, false}},
        {"contact and attachment: no text line",
         {"陈默", 0, "视频 · 0:12", attachment(5), FriendCandidate{"u3", "甲", ""}},
         {"陈默", std::nullopt, "查看 甲 的名片", FriendCandidate{"u3", "甲", ""}, std::nullopt,
          "0:12", false}},
        {"voice clip: caption, own row, no text line",
         {"王芳", 0, "语音 · 0:07", attachment(kVoiceAttachment), std::nullopt},
         {"王芳", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "0:07", true}},
        {"video named alone has no caption",
         {"王芳", 0, "视频", attachment(5), std::nullopt},
         {"王芳", std::nullopt, std::nullopt, std::nullopt, "视频", std::nullopt, false}},
        {"image text is no caption",
         {"王芳", 0, "[图片]", attachment(2), std::nullopt},
         {"王芳", std::nullopt, std::nullopt, std::nullopt, "[图片]", std::nullopt, false}},
        {"a caption prefix without attachment stays text",
         {"王芳", 0, "视频 · 0:12", std::nullopt, std::nullopt},
         {"王芳", std::nullopt, std::nullopt, std::nullopt, "视频 · 0:12", std::nullopt, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(forward_card_facts(c.item), c.facts) << c.name;
    }
}

// Trimming serves only to decide whether a name or address is blank or a repeat; what is shown
// keeps its spaces, as the first row proves.
TEST(LocationView, TrimsToCompareShowsUntrimmedAndWritesSixDigits) {
    const std::optional<std::string> marker = "https://maps.example.com/marker";
    const std::optional<std::string> system = "gcj02";
    // The last field records only whether a map link exists; the text of the link is not compared.
    struct Case {
        const char* name;
        MessageDetail::Location location;
        std::optional<std::string> shown_name;
        std::optional<std::string> shown_address;
        std::string coordinates;
        bool link;
    };
    // Latitude 91 and longitude -181 lie just outside the ranges of 90 and 180 degrees either way.
    // Such a place loses its link but still shows its coordinates, so the reader sees what was
    // sent.
    const Case cases[] = {
        {"name and address",
         {39.9, 116.4, " 天安门 ", "东城区"},
         " 天安门 ",
         "东城区",
         "39.900000, 116.400000",
         true},
        {"blank name",
         {1, 2, " \t", "某路 1 号"},
         std::nullopt,
         "某路 1 号",
         "1.000000, 2.000000",
         true},
        {"address equal to the name after trimming",
         {1, 2, "公园", " 公园 "},
         "公园",
         std::nullopt,
         "1.000000, 2.000000",
         true},
        {"latitude 91 has no link",
         {91, 116.4, "x", ""},
         "x",
         std::nullopt,
         "91.000000, 116.400000",
         false},
        {"longitude -181 has no link",
         {0, -181, "", ""},
         std::nullopt,
         std::nullopt,
         "0.000000, -181.000000",
         false},
    };
    for (const Case& c : cases) {
        const LocationFacts facts = location_facts(c.location, marker, system);
        EXPECT_EQ(facts.name, c.shown_name) << c.name;
        EXPECT_EQ(facts.address, c.shown_address) << c.name;
        EXPECT_EQ(facts.coordinates, c.coordinates) << c.name;
        EXPECT_EQ(facts.map_link.has_value(), c.link) << c.name;
    }
    // The coordinates 1, 2 are valid and gave a link in the table above, so the absent marker page
    // alone accounts for the missing link here.
    EXPECT_FALSE(location_facts({1, 2, "", ""}, std::nullopt, system).map_link)
        << "no map page in the settings";

    struct LinkCase {
        const char* link;
        bool opens;
    };
    // Only an https address with a host opens. The fourth entry has the right scheme but nothing
    // after it, so a check of the prefix alone would wrongly accept it.
    const LinkCase links[] = {
        {"https://maps.example.com/m?x=1", true},
        {"http://maps.example.com/", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
    };
    for (const LinkCase& c : links) {
        EXPECT_EQ(opens_as_web_link(c.link), c.opens) << c.link;
    }
}

// The first argument is the message's seq, and it ends the link's id. Details other than locations
// and forwards give no link at all.
TEST(DetailLinks, OnlyLocationsAndForwardsByTheirSeq) {
    const MessageDetail location{MessageDetail::Location{1, 2, "a", "b"}};
    const MessageDetail forward{MessageDetail::Forward{2, {}}};
    const MessageDetail card{MessageDetail::ContactCard{}};
    // A seq of 7 next to a second field of 6 shows that this field does not come from the seq.
    EXPECT_EQ(detail_link(7, location), (DetailLink{"message-detail-7", 6, "查看位置"}));
    EXPECT_EQ(detail_link(8, forward), (DetailLink{"message-detail-8", 8, "查看转发详情"}));
    EXPECT_EQ(detail_link(9, card), std::nullopt);
    EXPECT_EQ(detail_link(9, MessageDetail{MessageDetail::RedPacket{}}), std::nullopt);
    // Two messages with the same location must still get separate ids, since the id depends on the
    // seq and not on the detail.
    EXPECT_NE(detail_link(7, location)->id, detail_link(8, location)->id);
}

TEST(SenderLabel, ShowsForOthersInGroupsAndIsPlainWithoutUid) {
    // In a group the title would name the group and not the sender, so a general word stands in;
    // with a single peer the title is used.
    EXPECT_EQ(fallback_sender_name(message(kGroup, kOther, 1), "标题"), "群成员");
    EXPECT_EQ(fallback_sender_name(message(kPeer, kOther, 1), "标题"), "标题");

    struct ShowCase {
        ConversationKey conversation;
        bool own;
        bool joins_previous;
        bool shows;
    };
    // The first row is the only one that shows a label. Each of the others changes one condition
    // from it: own message, joined to the previous one, or not in a group.
    const ShowCase shows[] = {{kGroup, false, false, true},
                              {kGroup, true, false, false},
                              {kGroup, false, true, false},
                              {kPeer, false, false, false}};
    for (const ShowCase& c : shows) {
        EXPECT_EQ(shows_sender_label(message(c.conversation, kOther, 1), c.own, c.joins_previous),
                  c.shows)
            << c.conversation.channel_id << c.own << c.joins_previous;
    }

    // The message is built with 1 but the ids end in 4, so they come from the separate argument
    // and not from the message.
    const SenderLabel button = sender_label(message(kGroup, "u5", 1), "王芳", 4, true);
    EXPECT_EQ(button, (SenderLabel{"王芳", "group-message-sender-4", "sender-name-4",
                                   "查看 王芳 的资料", true}));
    EXPECT_FALSE(sender_label(message(kGroup, "u5", 1), "王芳", 4, false).avatar);
    // Without a uid there is nobody to look up, so the ids and the hint are empty and the avatar
    // is off even though true was passed for it.
    const SenderLabel plain = sender_label(message(kGroup, "", 1), "群成员", 4, true);
    EXPECT_EQ(plain, (SenderLabel{"群成员", "", "", "", false}));
}

// An announcement depends on the messages before it, so the test builds one list and asks about
// each position in turn.
TEST(DatePill, AnnouncesEachNewLocalDaySkippingUntimedMessages) {
    ScopedTimeZone zone("CST-8");
    // 2024-03-05 23:59 and 2024-03-06 00:01 in UTC+8; 07:59 and 08:01 of the 6th cross UTC
    // midnight.
    constexpr std::int64_t k2359 = 1709654340;
    constexpr std::int64_t k0001 = 1709654460;
    constexpr std::int64_t kBeforeUtcMidnight = 1709683140;
    constexpr std::int64_t kAfterUtcMidnight = 1709683260;
    // The time is optional, so the same helper makes both dated and untimed messages.
    auto at = [](std::optional<std::int64_t> t) {
        ChatMessage m = message(kGroup, kOther, 1);
        m.sent_at = t;
        return m;
    };
    // The two messages around UTC midnight fall on one local day, which catches a comparison made
    // in UTC. The largest 64-bit value has no usable calendar date and must count as untimed.
    const std::vector<ChatMessage> list{at(std::nullopt),
                                        at(k2359),
                                        at(std::nullopt),
                                        at(k0001),
                                        at(kBeforeUtcMidnight),
                                        at(kAfterUtcMidnight),
                                        at(std::numeric_limits<std::int64_t>::max())};
    const session::MessageListView view(list);
    // Position 1 announces 5 March as the first dated message. Position 3 is compared with
    // position 1, across the untimed one between them, and announces 6 March. Positions 4 and 5
    // are still on 6 March locally, so they announce nothing.
    const std::optional<CalendarDate> expected[] = {
        std::nullopt, CalendarDate{2024, 3, 5},
        std::nullopt, CalendarDate{2024, 3, 6},
        std::nullopt, std::nullopt,
        std::nullopt,
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(announced_date(view, i), expected[i]) << "position " << i;
    }
    // Month and day are written without a leading zero, so March is 3 and not 03, while two-digit
    // values stay whole.
    EXPECT_EQ(date_pill_text({2024, 3, 5}), "2024年3月5日");
    EXPECT_EQ(date_pill_text({2024, 12, 25}), "2024年12月25日");
}

}  // namespace
}  // namespace mirvok::window::test
