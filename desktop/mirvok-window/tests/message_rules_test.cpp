// The row rules as tables: grouping, notices, widths, body texts, actions, delivery and
// receipts, mention passes, quotes and the row time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>

#include "mirvok-session/message_list_view.hpp"
#include "mirvok-window/message_flow/bot_keyboard.hpp"
#include "mirvok-window/message_flow/delivery_state.hpp"
#include "mirvok-window/message_flow/mention_spans.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok-window/message_flow/reaction_chips.hpp"
#include "window_fixture.hpp"

namespace mirvok::window {
namespace {

using test::kGroup;
using test::kMe;
using test::kPeer;
using test::message;

// Checks how a message turns into a chat row: hand-built messages go into the rule functions, and
// the resulting text, flags, actions and colours are compared with expected values. Messages come
// from the shared fixture or from unsent_outbox_copy and then get the few fields a case needs.
// Pure rules run over local tables. The delivery and reaction tests instead change one
// SessionModel step by step, so a later expectation depends on the state left by earlier lines.
// The send-settled test drives the model with worker events before it asks the same rules.
ChatMessage at(std::uint64_t seq, std::int64_t time, std::string sender = "a") {
    ChatMessage m = message(kGroup, std::move(sender), seq);
    m.sent_at = time;
    return m;
}

// Times are in seconds and the minute is the unit: 60 and 119 both fall in minute 1 and join,
// while 120 starts minute 2 and does not. The order of the pair counts too, since 61 followed by
// 60 is refused although both lie in minute 1.
TEST(MessageRules, GroupingNeedsConsecutiveSeqSameSenderSameMinute) {
    struct Case {
        const char* name;
        ChatMessage a, b;
        bool joins;
    };
    // This copy and the three after it start from a pair that would join, seq 2 at 61 after seq 1
    // at 60, and differ from it in a single field. A refusal can therefore come only from that
    // field.
    ChatMessage other_conv = at(2, 61);
    other_conv.conversation = kPeer;
    ChatMessage failed = at(2, 61);
    failed.send_failed = true;
    ChatMessage notice = at(2, 61);
    notice.content_type = 1001;
    ChatMessage untimed = at(2, 61);
    untimed.sent_at.reset();
    // The last two rows guard sequence 0. 0 followed by 1 is numerically consecutive and still
    // must not join. UINT64_MAX + 1 wraps to 0 in unsigned arithmetic, so a bare a.seq + 1 ==
    // b.seq would join the largest sequence with an unnumbered copy.
    const Case cases[] = {
        {"same minute", at(1, 60), at(2, 119), true},
        {"next minute", at(1, 60), at(2, 120), false},
        {"gap in seq", at(1, 60), at(3, 61), false},
        {"other sender", at(1, 60), at(2, 61, "b"), false},
        {"earlier time", at(1, 61), at(2, 60), false},
        {"other conversation", at(1, 60), other_conv, false},
        {"failed copy", at(1, 60), failed, false},
        {"notice", at(1, 60), notice, false},
        {"untimed", at(1, 60), untimed, false},
        {"seq zero", at(0, 60), at(1, 60), false},
        {"largest seq", at(UINT64_MAX, 60), at(0, 60), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(groups_with(c.a, c.b), c.joins) << c.name;
    }
}

// Whether a row is a notice depends on its type, not on brackets in the text: type 1 with
// "[hello]" stays an ordinary message, and type 2000 is a notice without brackets.
TEST(MessageRules, NoticeKindsAndTexts) {
    struct Case {
        std::uint16_t type;
        const char* text;
        std::optional<std::string> notice;
    };
    // The types sit on the edges of the accepted ranges: 1022 is a notice and 1023 is not, and
    // 9994 is ordinary between the notices 9993 and 9995. Surrounding brackets are stripped
    // repeatedly, so "[[a]]" becomes "a". A nullopt expectation means "no notice row", which
    // differs from a notice with empty text.
    const Case cases[] = {
        {0, "[消息已撤回]", "消息已撤回"},
        {1000, "[群名已修改]", "群名已修改"},
        {1022, "[x]", "x"},
        {1023, "[x]", std::nullopt},
        {1202, "[[a]]", "a"},
        {2000, "通话", "通话"},
        {9993, "n", "n"},
        {9994, "ordinary", std::nullopt},
        {9995, "n", "n"},
        {1, "[hello]", std::nullopt},
    };
    for (const Case& c : cases) {
        ChatMessage m = message(kGroup, "a", 1);
        m.content_type = c.type;
        m.text = c.text;
        EXPECT_EQ(notice_row_text(m, std::nullopt), c.notice) << c.type;
    }
    // An own screenshot ignores both names. For someone else's, the first name that is not blank
    // wins after trimming, so "  " gives way to " Ann ", shown as "Ann"; with no usable name the
    // generic word for the other party stands in.
    EXPECT_EQ(screenshot_notice_text(true, "Bob", ""), "你在聊天中截屏了");
    EXPECT_EQ(screenshot_notice_text(false, "Bob", "x"), "Bob在聊天中截屏了");
    EXPECT_EQ(screenshot_notice_text(false, "  ", " Ann "), "Ann在聊天中截屏了");
    EXPECT_EQ(screenshot_notice_text(false, std::nullopt, " "), "对方在聊天中截屏了");
    ChatMessage shot = message(kGroup, "a", 1);
    shot.content_type = 20;
    // Without a detail the name is cut out of the text after the " · " separator and the actor is
    // the message's sender. Once the detail is set below, both answers come from it, although the
    // text still carries the old name.
    shot.text = "聊天截图 · 小明";
    EXPECT_EQ(screenshot_fallback_name(shot), "小明");
    EXPECT_EQ(screenshot_actor_uid(shot), "a");
    shot.detail = MessageDetail{MessageDetail::Screenshot{"u9", "阿九"}};
    EXPECT_EQ(screenshot_fallback_name(shot), "阿九");
    EXPECT_EQ(screenshot_actor_uid(shot), "u9");
}

// The limit is not monotonic in the window width, because a side column takes its share at each
// step: 539 gives 443 * 0.82 = 363.26, but 540 gives 228 * 0.82 = 186.96. At 100 the formula
// yields only 4 * 0.82 = 3.28 and at 0 it turns negative, so the floor of 32 applies to both.
TEST(MessageRules, WidthLimitStepsBySideColumn) {
    struct Case {
        double width;
        double limit;
    };
    // rem 16: (W - 96 - side) * 0.82, side 0 / 216 / 264.
    const Case cases[] = {
        {539, (539 - 96) * 0.82},
        {540, (540 - 96 - 216) * 0.82},
        {879, (879 - 96 - 216) * 0.82},
        {880, (880 - 96 - 264) * 0.82},
        {100, 32},
        {0, 32},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(message_width_limit(c.width, 16), c.limit) << c.width;
    }
}

// The text and the bare flag are separate answers. A voice message has an empty body but is not
// bare, while a captioned image keeps its text and is bare. A bot photo with a caption is not
// bare, unlike the captioned plain image.
TEST(MessageRules, BodyTextAndBareFlag) {
    struct Case {
        const char* name;
        std::uint16_t type;
        const char* text;
        bool attachment;
        std::optional<MessageDetail> detail;
        bool bot;
        std::string body;
        bool bare;
    };
    const std::string bot = "bot_0123456789abcdef0123";
    // Placeholders such as "[图片]" are dropped for media, whereas a file keeps its name as body
    // text. Type 0 with the non-text placeholder is replaced by a line saying that the content is
    // still to be synced. For a bot photo the caption comes from the detail, not from the message
    // text.
    const Case cases[] = {
        {"text", 1, "hi", false, std::nullopt, false, "hi", false},
        {"image placeholder", 2, "[图片]", true, std::nullopt, false, "", true},
        {"image caption", 2, "看这个", true, std::nullopt, false, "看这个", true},
        {"gif placeholder", 3, "动图", true, std::nullopt, false, "", true},
        {"voice", 4, "[语音]", true, std::nullopt, false, "", false},
        {"video", 5, "[视频]", true, std::nullopt, false, "", true},
        {"red packet", 9, "[红包]", false, std::nullopt, false, "", true},
        {"contact card", 1, "card", false, MessageDetail{MessageDetail::ContactCard{"u", "n", ""}},
         false, "", true},
        {"unsynced", 0, "[非文本消息]", false, std::nullopt, false, "等待同步消息内容", false},
        {"bot photo caption", 2, "[图片]", true,
         MessageDetail{MessageDetail::BotPhoto{"说明", {}, {}, {}}}, true, "说明", false},
        {"bot photo bare", 2, "[图片]", true,
         MessageDetail{MessageDetail::BotPhoto{"", {}, {}, {}}}, true, "", true},
        {"bot table", 1, "t", false, MessageDetail{MessageDetail::BotTable{}}, true, "", false},
        {"file", 8, "a.pdf", true, std::nullopt, false, "a.pdf", false},
    };
    for (const Case& c : cases) {
        // The sender id and the flag passed to body_text both follow c.bot, so a case cannot pair
        // a bot id with a false flag or the reverse.
        ChatMessage m = message(kGroup, c.bot ? bot : "a", 1);
        m.content_type = c.type;
        m.text = c.text;
        // The attachment is set only when the case asks for it, because is_media_message below
        // judges the finished message. It has to run after type, text, attachment and detail are
        // all in place.
        if (c.attachment) {
            m.attachment = "key";
        }
        m.detail = c.detail;
        const BodyText body = body_text(m, is_media_message(m), c.bot);
        EXPECT_EQ(body.text, c.body) << c.name;
        EXPECT_EQ(body.bare, c.bare) << c.name;
    }
}

TEST(MessageRules, ContextActionsAndFilter) {
    using V = std::vector<std::uint8_t>;
    ChatMessage text = message(kGroup, "a", 3);
    // The two flags add entries 4, 5 and 6 and leave the rest alone. The result is compared as an
    // ordered list, so a change in menu order fails here as well.
    EXPECT_EQ(context_actions(text, false, false), (V{0, 1, 2, 3, 7}));
    EXPECT_EQ(context_actions(text, true, true), (V{0, 1, 2, 3, 4, 5, 6, 7}));
    ChatMessage notice = text;
    notice.content_type = 1005;
    EXPECT_TRUE(context_actions(notice, true, true).empty());
    // A recalled message is recognised by type 0 together with the recall text, and like a notice
    // it offers no actions even with both flags set.
    ChatMessage recalled = text;
    recalled.content_type = 0;
    recalled.text = std::string(kRecalledText);
    EXPECT_TRUE(context_actions(recalled, true, true).empty());
    // One outbox copy walks through its states. While waiting it offers 1 and 8, after a failure 9
    // is added between them, and with an uncertain outcome only 1 remains, so neither 9 nor 8 is
    // offered while the result is unknown.
    ChatMessage pending = unsent_outbox_copy(7, kGroup, "hi", 0, kMe);
    EXPECT_EQ(context_actions(pending, true, false), (V{1, 8}));
    pending.mark_send_failed();
    EXPECT_EQ(context_actions(pending, true, false), (V{1, 9, 8}));
    pending.mark_delivery_uncertain();
    EXPECT_EQ(context_actions(pending, true, false), (V{1}));
    // The filter removes entries and keeps the order of the others. The first flag drops 8, the
    // second drops both 9 and 8, and the third drops only 9.
    EXPECT_EQ(filter_message_actions({1, 9, 8}, false, false, false), (V{1, 9, 8}));
    EXPECT_EQ(filter_message_actions({1, 9, 8}, true, false, false), (V{1, 9}));
    EXPECT_EQ(filter_message_actions({1, 9, 8}, false, true, false), (V{1}));
    EXPECT_EQ(filter_message_actions({1, 9, 8}, false, false, true), (V{1, 8}));
}

TEST(MessageRules, DeliveryLabelReceiptAndElement) {
    session::SessionModel s;
    s.own_user_id = kMe;
    // The outbox id 5 ties this copy to the session: the in-flight and retrying sets below are
    // keyed by it.
    ChatMessage copy = unsent_outbox_copy(5, kPeer, "hi", 0, kMe);
    // The states pile up and are not reset, so each new label also shows which fact outranks the
    // earlier ones. Id 5 stays in outbox_in_flight when the copy is marked failed, yet the failure
    // label wins; the uncertain label then replaces it, and a running retry outranks them all.
    s.connection_state = 2;
    EXPECT_EQ(delivery_label(copy, s), "等待连接");
    s.connection_state = session::kConnected;
    EXPECT_EQ(delivery_label(copy, s), "等待发送");
    s.outbox_in_flight.insert(5);
    EXPECT_EQ(delivery_label(copy, s), "待确认");
    copy.mark_send_failed();
    EXPECT_EQ(delivery_label(copy, s), "发送失败");
    copy.mark_delivery_uncertain();
    EXPECT_EQ(delivery_label(copy, s), "发送结果未知");
    s.retrying_outbox_ids.insert(5);
    EXPECT_EQ(delivery_label(copy, s), "正在重试");

    struct Case {
        const char* name;
        bool failed, unknown, retrying, blocked, media;
        DeliveryElement element;
    };
    // Blocking turns a failed copy from Retry into NotSent. The media flag matters only once the
    // outcome is unknown, where it selects the badge over the text; a media message that plainly
    // failed still gets Retry.
    const Case cases[] = {
        {"waiting", false, false, false, false, false, DeliveryElement::Pending},
        {"retried", false, false, true, false, false, DeliveryElement::Pending},
        {"failed", true, false, false, false, false, DeliveryElement::Retry},
        {"failed blocked", true, false, false, true, false, DeliveryElement::NotSent},
        {"failed unknown", true, true, false, false, false, DeliveryElement::Text},
        {"failed unknown media", true, true, false, false, true, DeliveryElement::MediaBadge},
        {"failed media", true, false, false, false, true, DeliveryElement::Retry},
    };
    for (const Case& c : cases) {
        ChatMessage m = unsent_outbox_copy(9, kPeer, "x", 0, kMe);
        // The flags are set directly instead of through the mark_ methods, so that a row can state
        // its exact combination, including failed and unknown together.
        m.send_failed = c.failed;
        m.send_uncertain = c.unknown;
        // The argument order differs from the field order of Case: media comes before retrying and
        // blocked. All of them are bool, so the compiler would not notice a swap.
        EXPECT_EQ(delivery_element(m, true, c.media, c.retrying, c.blocked, "l"), c.element)
            << c.name;
    }

    ChatMessage sent = message(kPeer, kMe, 4);
    // A conversation without an entry in read_receipt_enabled shows no receipt at all, which
    // differs from showing "unread".
    EXPECT_FALSE(read_receipt(sent, true, s)) << "switch not reported";
    s.read_receipt_enabled[kPeer] = 1;
    // ASSERT rather than EXPECT, because the following lines dereference the optional and must not
    // run when it is empty.
    ASSERT_TRUE(read_receipt(sent, true, s));
    EXPECT_EQ(read_receipt(sent, true, s)->mark, "✓");
    EXPECT_EQ(read_receipt(sent, true, s)->text, "已发送，未读");
    // Counts are looked up by conversation and message id, here "m4" for the message with sequence
    // 4. A missing count and a count of 0 both mean unread; a count of 1 switches to the double
    // tick.
    s.read_counts[kPeer]["m4"] = 0;
    EXPECT_FALSE(read_receipt(sent, true, s)->read);
    s.read_counts[kPeer]["m4"] = 1;
    EXPECT_EQ(read_receipt(sent, true, s)->mark, "✓✓");
    EXPECT_EQ(read_receipt(sent, true, s)->text, "已读");
    EXPECT_FALSE(read_receipt(sent, false, s)) << "not own";
    // The switch is turned on for the group first, so the missing receipt can only be due to the
    // conversation being a group.
    ChatMessage in_group = message(kGroup, kMe, 4);
    s.read_receipt_enabled[kGroup] = 1;
    EXPECT_FALSE(read_receipt(in_group, true, s)) << "groups never";
    EXPECT_EQ(delivery_status_color(false, true), QColor(0x43, 0x6B, 0x44));
    EXPECT_EQ(delivery_status_color(true, false), QColor(0xA7, 0xB8, 0xCA));
    EXPECT_EQ(read_mark_color(false), QColor(0x00, 0x65, 0xD1));
    EXPECT_EQ(read_mark_color(true), QColor(0x8D, 0xC5, 0xFF));
}

// An own text whose connection was lost under it reads "delivery unknown" until the sync after
// the reconnection settles it; refused then, it offers the retry as any failed copy does, also
// when a restart listed it from the outbox as in flight.
TEST(MessageRules, ASendTheSyncSettledAsFailedOffersTheRetry) {
    using core::WorkerEvent;
    using V = std::vector<std::uint8_t>;
    // Static storage lets the lambdas below use kId without capturing it. They have to stay free
    // of captures, as only such a lambda converts to the plain function pointer held in Case.
    static constexpr std::uint32_t kId = 7;
    struct Case {
        const char* name;
        // A function instead of a ready list, because the events are moved into the model one by
        // one. The table is const, and nothing could be moved out of lists stored in it.
        std::vector<core::EventPtr> (*unknown)();  // the events up to "delivery unknown"
    };
    const Case cases[] = {
        {"lost with the connection",
         [] {
             std::vector<core::EventPtr> events;
             events.push_back(std::make_unique<WorkerEvent::MessageQueued>(
                 unsent_outbox_copy(kId, kPeer, "hi", 0, kMe)));
             events.push_back(std::make_unique<WorkerEvent::OutboxListChanged>(kId));
             events.push_back(std::make_unique<WorkerEvent::DeliveryFlags>(kId));
             return events;
         }},
        {"in flight at a restart",
         [] {
             std::vector<core::EventPtr> events;
             // This path needs a single event. The stored copy is built with 1 as fourth argument
             // where the queued copy above has 0, and that alone must lead to the same "delivery
             // unknown" state.
             events.push_back(std::make_unique<WorkerEvent::MessagesStored>(
                 std::vector<ChatMessage>{unsent_outbox_copy(kId, kPeer, "hi", 1, kMe)}));
             return events;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session::SessionModel s;
        s.own_user_id = kMe;
        s.connection_state = session::kConnected;
        for (core::EventPtr& event : c.unknown()) {
            s.apply_event(std::move(event), true);
        }
        // The copy is looked up again on each call, so no reference is kept across apply_event,
        // which may change the list. EXPECT_NE is used since gtest's ASSERT macros need a function
        // returning void.
        const auto copy = [&]() -> const ChatMessage& {
            const auto& list = s.stored_messages[kPeer];
            const auto found = std::ranges::find(list, std::optional(kId), &ChatMessage::outbox_id);
            EXPECT_NE(found, list.end());
            return found != list.end() ? *found : list.front();
        };
        // Guards the fallback in the lambda above: list.front() on an empty vector would be
        // undefined behaviour.
        ASSERT_FALSE(s.stored_messages[kPeer].empty());
        EXPECT_EQ(delivery_label(copy(), s), kDeliveryUnknownText);
        // Retry and cancel must still be missing here; otherwise the final check could pass
        // without the settling event having changed anything.
        EXPECT_EQ(context_actions(copy(), true, false), (V{action::kCopy}));

        // The event names the outbox copy by kId and reports false. It has to turn "unknown" into
        // "failed", so the uncertain mark must be gone afterwards, or the label and the actions
        // would stay as they were.
        s.apply_event(std::make_unique<WorkerEvent::MessageSent>(0, kId, 0, false), true);
        const auto label = delivery_label(copy(), s);
        EXPECT_EQ(label, kDeliveryFailedText);
        EXPECT_EQ(delivery_element(copy(), true, false, false, false, label),
                  DeliveryElement::Retry);
        // With all three filter flags off nothing is removed, so the list is exactly what a failed
        // copy offers.
        EXPECT_EQ(filter_message_actions(context_actions(copy(), true, false), false, false, false),
                  (V{action::kCopy, action::kRetry, action::kCancelSend}));
    }
}

TEST(MessageRules, ReactionCountsWithPendingToggles) {
    session::SessionModel s;
    s.own_user_id = kMe;
    const ChatMessage m = message(kGroup, "a", 3);
    EXPECT_TRUE(reaction_counts(m, s).empty()) << "no reaction table";
    session::ReactionState& state = s.reaction_states[kGroup];
    // Reactions are held per user, and the counts are derived from them: 👍 from u1 and u2, 😂 from
    // u3 and the own user. The bool in each result says whether the own user is among them.
    state.by_message["m3"] = {{"u1", "👍"}, {"u2", "👍"}, {"u3", "😂"}, {kMe, "😂"}};
    using V = std::vector<ReactionCount>;
    EXPECT_EQ(reaction_counts(m, s), (V{{"👍", 2, false}, {"😂", 2, true}}));
    // An entry holding nullopt means a removal under way, while no entry means nothing is pending.
    // The own 😂 is taken out before the server confirms, so 2 becomes 1 and the own mark goes.
    state.pending_toggles["m3"] = std::nullopt;  // my removal still pending
    EXPECT_EQ(reaction_counts(m, s), (V{{"👍", 2, false}, {"😂", 1, false}}));
    // A pending emoji replaces the stored one instead of adding to it: 😂 drops to 1 and ❤ appears
    // with 1. ❤ comes before 👍 although its count is lower, so the order does not follow the
    // counts.
    state.pending_toggles["m3"] = "❤";
    EXPECT_EQ(reaction_counts(m, s), (V{{"❤", 1, true}, {"👍", 2, false}, {"😂", 1, false}}));
    ChatMessage pending = unsent_outbox_copy(4, kGroup, "x", 0, kMe);
    EXPECT_TRUE(reaction_counts(pending, s).empty()) << "unconfirmed";
}

TEST(MessageRules, BotKeyboardOnlyUnderABotsConfirmedMessage) {
    const std::string bot = "bot_0123456789abcdef0123";
    ChatMessage m = message(kGroup, bot, 5);
    EXPECT_FALSE(bot_keyboard_rows(m));
    // An empty row list counts as no keyboard, so a caller that gets a value can rely on there
    // being at least one row.
    m.detail = MessageDetail{MessageDetail::BotKeyboard{{}}};
    EXPECT_FALSE(bot_keyboard_rows(m)) << "a keyboard without rows";
    // The rows may also come from a bot reply's detail. This message stays the base of the table
    // below, where a row breaks one condition at a time.
    m.detail = MessageDetail{MessageDetail::BotReply{{}, {{BotButton{"b1", "确定", {}}}}}};
    ASSERT_TRUE(bot_keyboard_rows(m));
    EXPECT_EQ((*bot_keyboard_rows(m))[0][0].id, "b1");
    struct Case {
        const char* name;
        std::function<void(ChatMessage&)> change;
        bool own, bot, shown;
    };
    const Case cases[] = {
        {"bot message", [](ChatMessage&) {}, false, true, true},
        {"own", [](ChatMessage&) {}, true, true, false},
        {"not a bot", [](ChatMessage&) {}, false, false, false},
        {"unconfirmed", [](ChatMessage& c) { c.seq = 0; }, false, true, false},
        {"no server id", [](ChatMessage& c) { c.id.clear(); }, false, true, false},
        {"other kind", [](ChatMessage& c) { c.conversation.kind = 3; }, false, true, false},
    };
    for (const Case& c : cases) {
        // Each case changes its own copy; otherwise the cleared sequence or id would leak into the
        // cases after it.
        ChatMessage copy = m;
        c.change(copy);
        EXPECT_EQ(shows_bot_keyboard(copy, c.own, c.bot), c.shown) << c.name;
    }
}

// The uids and names are matched by position. The names may be fewer than the uids, as in the case
// that passes no names at all.
ChatMessage mentioning(std::string text, std::vector<std::string> uids,
                       std::vector<std::string> names) {
    ChatMessage m = message(kGroup, "a", 1);
    m.text = std::move(text);
    m.detail =
        MessageDetail{MessageDetail::Mentions{std::move(uids), std::move(names), std::nullopt}};
    return m;
}

core::DirectoryEntry member(std::string uid, std::string name,
                            std::optional<std::string> alias = {}) {
    core::DirectoryEntry e;
    e.key = {std::move(uid), kPersonConversation};
    e.name = std::move(name);
    e.remark = std::move(alias);
    return e;
}

TEST(MentionSpans, LeadingPassScanAndRefusals) {
    // u2 can be found by name or by alias. u3 and u4 share the name "Al" on purpose, to create a
    // tie that nothing in the text can settle.
    const std::vector<core::DirectoryEntry> members = {
        member("u1", "张三"), member("u2", "李四", "小李"), member("u3", "Al"), member("u4", "Al")};
    struct Case {
        const char* name;
        ChatMessage m;
        std::vector<std::pair<std::size_t, std::size_t>> spans;
    };
    ChatMessage edited = mentioning("@张三 hi", {"u1"}, {"张三"});
    edited.edited = true;
    ChatMessage one_to_one = mentioning("@张三 hi", {"u1"}, {"张三"});
    one_to_one.conversation = kPeer;
    const std::string lead = "@张三 @小李 好";
    // Offsets are UTF-8 bytes with an exclusive end. In the lead text "@张三" takes 1 + 2 * 3 = 7
    // bytes, giving 0 to 7; the space is byte 7, and "@小李" runs from 8 to 15. Where the listed
    // name "x" does not fit the text, the members' names and aliases are searched instead, and a
    // match needs a boundary on both sides. An ambiguous match yields no span rather than a guess.
    const Case cases[] = {
        {"leading pass", mentioning(lead, {"u1", "u2"}, {"张三", "小李"}), {{0, 7}, {8, 15}}},
        {"edited", edited, {}},
        {"one-to-one", one_to_one, {}},
        {"name followed by letter", mentioning("@张三x", {"u1"}, {"张三"}), {}},
        {"scan by alias", mentioning("hi @小李，", {"u2"}, {"x"}), {{3, 10}}},
        {"scan needs boundary before", mentioning("a@小李 ", {"u2"}, {"x"}), {}},
        {"equal length tie", mentioning("@Al ok", {"u3", "u4"}, {"x", "y"}), {}},
        {"all never", mentioning("@所有人 hi", {"所有人"}, {"x"}), {}},
        {"uid without list", mentioning("@u9 hi", {"u9"}, {}), {{0, 3}}},
    };
    for (const Case& c : cases) {
        const std::vector<MentionSpan> spans = message_mention_spans(c.m, &members);
        // The sizes must agree before the loop indexes both lists with the same i.
        ASSERT_EQ(spans.size(), c.spans.size()) << c.name;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i].start, c.spans[i].first) << c.name;
            EXPECT_EQ(spans[i].end, c.spans[i].second) << c.name;
        }
    }
    // Positions alone would not show a mix-up of people, so the second span is also checked for
    // the user it stands for.
    EXPECT_EQ(message_mention_spans(mentioning(lead, {"u1", "u2"}, {"张三", "小李"}), &members)[1]
                  .person.uid,
              "u2");
}

TEST(MessageRules, QuoteLineFallsBackToOwnTextAndCuts) {
    std::vector<ChatMessage> stored = {message(kGroup, "a", 1)};
    stored[0].id = "q1";
    stored[0].text = "loaded text\r\nsecond";
    // The view is built over a span and does not own the messages, so stored has to outlive it and
    // must not be resized while it is in use.
    const session::MessageListView view{std::span<const ChatMessage>(stored)};
    ChatMessage reply = message(kGroup, "b", 2);
    // The quote carries its own text and sequence 0, but q1 is loaded, so text and sequence both
    // come from the loaded message. Only the first line is kept, and the "\r" of the line break
    // goes too. The empty sender name is replaced by a generic label.
    reply.detail =
        MessageDetail{MessageDetail::Reply{ReplyQuote{"q1", 0, "a", "", "own text", {}}}};
    auto line = quote_line(reply, view);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->line, "loaded text");
    EXPECT_EQ(line->seq, 1u);
    EXPECT_EQ(line->sender, "引用消息");
    std::string long_text(200, 'x');
    // No loaded message has this id, so the quote's own text is used and cut from 200 to 160
    // characters. Sequence 0 then tells the caller that there is nothing to jump to.
    reply.detail = MessageDetail{
        MessageDetail::Reply{ReplyQuote{"gone", 0, "a", "Ann", long_text + "\nz", {}}}};
    line = quote_line(reply, view);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->line, std::string(160, 'x'));
    EXPECT_EQ(line->seq, 0u) << "not locatable";
    EXPECT_EQ(line->sender, "Ann");
    EXPECT_FALSE(quote_line(message(kGroup, "b", 3), view));
}

TEST(MessageRules, RegularMessagesForGrouping) {
    struct Case {
        std::uint16_t type;
        const char* text;
        bool unsent, failed, uncertain;
        bool regular;
    };
    // Type 0 counts as recalled only together with the recall text, and the same text under type 1
    // is an ordinary message. An outbox id, a failure or an uncertain outcome is each enough on
    // its own to exclude a message.
    const Case cases[] = {
        {1, "hi", false, false, false, true},
        {9994, "x", false, false, false, true},
        {9993, "x", false, false, false, false},
        {9995, "x", false, false, false, false},
        {20, "x", false, false, false, false},
        {2000, "x", false, false, false, false},
        {1201, "x", false, false, false, false},
        {1023, "x", false, false, false, true},
        {0, "[消息已撤回]", false, false, false, false},
        {1, "[消息已撤回]", false, false, false, true},
        {1, "hi", true, false, false, false},
        {1, "hi", false, true, false, false},
        {1, "hi", false, false, true, false},
    };
    for (const Case& c : cases) {
        ChatMessage m = message(kGroup, "a", 1);
        m.content_type = c.type;
        m.text = c.text;
        if (c.unsent) {
            m.outbox_id = 4;
        }
        m.send_failed = c.failed;
        m.send_uncertain = c.uncertain;
        EXPECT_EQ(is_regular_chat_message(m), c.regular) << c.type << " " << c.text;
    }
}

TEST(MessageRules, StoredTimesInLocalTimeOrAsWritten) {
    // In POSIX notation the sign is reversed, so "CST-8" means eight hours ahead of UTC. The
    // object has a name so that it lives until the end of the test; a temporary would be destroyed
    // before the loop.
    const test::ScopedTimeZone zone("CST-8");
    // A time without an offset is taken as local, one with an offset is converted: 07:08 at -01:30
    // is 08:38 UTC and 16:38 here. What does not parse comes back unchanged, such as 30 February,
    // a dot without digits, or an offset without its colon. A space instead of "T" is accepted
    // only when an offset follows.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-05-06T07:08:09.5", "2024/05/06 07:08"},
        {"2024-05-06T07:08:09", "2024/05/06 07:08"},
        {"2024-05-06T23:59:59Z", "2024/05/07 07:59"},
        {"2024-05-06T07:08:09.123+08:00", "2024/05/06 07:08"},
        {"2024-05-06 07:08:09-01:30", "2024/05/06 16:38"},
        {"2024-12-31T20:00:00-05:00", "2025/01/01 09:00"},
        {"2024-02-30T07:08:09", "2024-02-30T07:08:09"},
        {"2024-05-06T07:08:09.", "2024-05-06T07:08:09."},
        {"2024-05-06 07:08:09", "2024-05-06 07:08:09"},
        {"2024-05-06T07:08:09+0800", "2024-05-06T07:08:09+0800"},
        {"2024-05-06T07:08", "2024-05-06T07:08"},
        {"昨天", "昨天"},
        {"", ""},
    };
    for (const auto& [stored, shown] : cases) {
        EXPECT_EQ(format_message_time(stored), shown) << stored;
    }
}

TEST(MessageRules, LocationMapLinks) {
    const std::optional<std::string> marker = "https://maps.example.com/marker";
    const std::optional<std::string> system = "gaode";
    struct Case {
        double latitude, longitude;
        const char* name;
        std::optional<std::string> link;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Longitude comes first in the position, the reverse of the parameter order. The limits 90 and
    // -180 are still valid. Numbers are written so that they read back exactly, hence
    // 0.30000000000000004 for 0.1 + 0.2. NaN compares false with everything, so a check that only
    // looks for values beyond the limits would let it through.
    const Case cases[] = {
        {39.9, 116.4, "天安门",
         "https://maps.example.com/marker?position=116.4%2C39.9&name=%E5%A4%A9%E5%AE%89%E9%97%A8"
         "&src=MIRVOK&coordinate=gaode&callnative=0"},
        {90, -180, "a&b=c d",
         "https://maps.example.com/marker?position=-180%2C90&name=a%26b%3Dc+d"
         "&src=MIRVOK&coordinate=gaode&callnative=0"},
        {0.1 + 0.2, 1e-7, "",
         "https://maps.example.com/marker?position=1e-07%2C0.30000000000000004&name="
         "&src=MIRVOK&coordinate=gaode&callnative=0"},
        {90.0001, 0, "x", std::nullopt},
        {0, 180.0001, "x", std::nullopt},
        {-90.0001, 0, "x", std::nullopt},
        {nan, 0, "x", std::nullopt},
        {0, nan, "x", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(location_map_link(c.latitude, c.longitude, c.name, marker, system), c.link)
            << c.latitude << "," << c.longitude;
    }
    // The base address and the coordinate system are both required; if either is missing there is
    // no link, even for a valid position.
    EXPECT_FALSE(location_map_link(1, 1, "x", std::nullopt, system));
    EXPECT_FALSE(location_map_link(1, 1, "x", marker, std::nullopt));
}

TEST(MessageRules, RowTimeHasLeadingZeros) {
    std::tm t{};
    t.tm_hour = 9;
    t.tm_min = 5;
    EXPECT_EQ(format_row_time(t), "09:05");
    t.tm_hour = 23;
    t.tm_min = 59;
    EXPECT_EQ(format_row_time(t), "23:59");
    // INT64_MAX seconds lie some 292 billion years ahead, and such a year does not fit the int
    // field tm_year, so the conversion has to report failure. Zero is an ordinary time and not a
    // marker for "none".
    EXPECT_FALSE(local_time(INT64_MAX));
    EXPECT_TRUE(local_time(0));
}

}  // namespace
}  // namespace mirvok::window
