/*
 * Checks the life of a chat message as a value: made as an unsent outbox copy, confirmed by the
 * service, edited, recalled, and merged with a newer copy of itself. Most cases start from
 * full_message, which fills the optional content, so that a test can see both what a change clears
 * and what it leaves alone. Edits and recalls come in two ways with different rules,
 * apply_edit_or_recall for a notice and merge_edit_or_recall for a whole copy. The rest covers
 * conversation keys, the list of notice types, message identity and the unread snapshot.
 */
#include "mirvok/chat_message.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

#include "mirvok/unread_snapshot.hpp"

namespace mirvok {
namespace {

const ConversationKey kPeer{"u42", kPersonConversation};

// Builds new rows on each call, so comparing a message's keyboard with keyboard() tests the
// content and not shared storage.
BotKeyboardRows keyboard() {
    return BotKeyboardRows({{BotButton{"b1", "OK", std::nullopt}}});
}

MessageDetail table_detail() {
    return MessageDetail{MessageDetail::BotTable{BotTableRows({{BotTableCell{"h", true}}})}};
}

// A confirmed message with every optional part filled.
ChatMessage full_message(std::uint16_t type) {
    // The outbox id, the edited mark and the two send flags are not touched here; tests that need
    // them set them afterwards.
    ChatMessage m;
    m.sent_at = 1700000000;
    m.conversation = kPeer;
    m.id = "9001";
    m.sender = "u42";
    m.text = "hello";
    m.attachment = "file/preview/a.png";
    m.group_invite = "inv-1";
    m.detail = table_detail();
    m.seq = 7;
    m.bot_keyboard = keyboard();
    m.content_type = type;
    return m;
}

TEST(ConversationKey, EqualityAndHashCoverChannelAndKind) {
    const ConversationKey group{"u42", kGroupConversation};
    EXPECT_TRUE(kPeer.equals(ConversationKey{"u42", 1}));
    EXPECT_FALSE(kPeer.equals(group));
    EXPECT_FALSE(kPeer.equals(ConversationKey{"u43", 1}));
    const std::unordered_set<ConversationKey> keys = {kPeer, group, ConversationKey{"u42", 1}};
    // Three keys go in and two of them are equal. This needs the hash to agree with equality, or
    // the equal keys could land in different buckets and both stay.
    EXPECT_EQ(keys.size(), 2u);
}

TEST(ChatMessage, CopiesShareKeyboardRowsAndTableRows) {
    const ChatMessage original = full_message(1);
    const ChatMessage copy = original;
    EXPECT_EQ(copy, original);
    // Compares addresses, not contents: copying a message must not copy the rows. This works
    // because rows() gives a reference to the shared storage.
    EXPECT_EQ(&copy.bot_keyboard->rows(), &original.bot_keyboard->rows());
    // Bound as references; a copy here would have an address of its own and the check below would
    // fail.
    const auto& a = std::get<MessageDetail::BotTable>(original.detail->value).rows.rows();
    const auto& b = std::get<MessageDetail::BotTable>(copy.detail->value).rows.rows();
    EXPECT_EQ(&a, &b);
}

TEST(ChatMessage, NoticeContentTypesAreTheOneListWithItsEdges) {
    // Each range is probed at its ends and just outside them: 20 alone, 1000 to 1022, 1200 to
    // 1202, 2000 alone, 9989 to 9993 and 9995 to 9999. The gap at 9994 is deliberate in the table,
    // so the last two ranges must not be joined.
    const struct {
        std::uint16_t type;
        bool notice;
    } cases[] = {
        {0, false},    {1, false},    {19, false},   {20, true},     {21, false},
        {999, false},  {1000, true},  {1011, true},  {1022, true},   {1023, false},
        {1199, false}, {1200, true},  {1202, true},  {1203, false},  {1999, false},
        {2000, true},  {2001, false}, {9988, false}, {9989, true},   {9993, true},
        {9994, false}, {9995, true},  {9999, true},  {10000, false}, {65535, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_notice_content_type(c.type), c.notice) << c.type;
    }
    // Also pins that the function can be used in constant expressions.
    static_assert(is_notice_content_type(9993) && !is_notice_content_type(9994));
}

TEST(ChatMessage, RecallTest) {
    // Type 1006 is a recall whatever its text. Type 0 is one only with the exact placeholder, so a
    // blank after it is enough to fail. A person who types the placeholder as an ordinary text
    // message, type 1, has not recalled anything.
    const struct {
        std::uint16_t type;
        const char* text;
        bool recalled;
    } cases[] = {
        {1006, "anything", true},
        {0, "[消息已撤回]", true},
        {0, "[消息已撤回] ", false},
        {1, "[消息已撤回]", false},
        {0, "", false},
    };
    for (const auto& c : cases) {
        ChatMessage m;
        m.content_type = c.type;
        m.text = c.text;
        EXPECT_EQ(m.is_recalled(), c.recalled) << c.type << " " << c.text;
    }
}

TEST(ChatMessage, EditsOnlyTextMessages) {
    ChatMessage text = full_message(1);
    text.apply_edit_or_recall("new words");
    EXPECT_EQ(text.text, "new words");
    EXPECT_TRUE(text.edited);
    EXPECT_EQ(text.content_type, 1);

    // The type 0 message here still says "hello", so it is no recall; its type alone keeps the
    // edit out.
    for (const std::uint16_t type : {0, 2, 9, 1006}) {
        ChatMessage other = full_message(type);
        // Comparing with a full copy catches a change in any field that equality covers, not just
        // the text.
        const ChatMessage before = other;
        other.apply_edit_or_recall("new words");
        EXPECT_EQ(other, before) << type;
    }
    // A locally recalled message is type 0 and stays recalled.
    ChatMessage recalled = full_message(1);
    recalled.apply_edit_or_recall(std::nullopt);
    const ChatMessage before = recalled;
    recalled.apply_edit_or_recall("again");
    EXPECT_EQ(recalled, before);
}

TEST(ChatMessage, RecallNoticeLeavesOnlyThePlaceholder) {
    ChatMessage m = full_message(2);
    // The edited mark and the outbox id are set first because full_message leaves them alone: the
    // recall has to clear the one and keep the other.
    m.edited = true;
    m.outbox_id = 5;
    m.apply_edit_or_recall(std::nullopt);
    EXPECT_EQ(m.text, "[消息已撤回]");
    EXPECT_EQ(m.content_type, 0);
    EXPECT_FALSE(m.edited);
    EXPECT_FALSE(m.attachment);
    EXPECT_FALSE(m.detail);
    EXPECT_FALSE(m.bot_keyboard);
    EXPECT_FALSE(m.group_invite);
    EXPECT_TRUE(m.is_recalled());
    // Identity and time stay.
    EXPECT_EQ(m.id, "9001");
    EXPECT_EQ(m.seq, 7u);
    EXPECT_EQ(m.sender, "u42");
    EXPECT_EQ(m.sent_at, 1700000000);
    EXPECT_EQ(m.conversation, kPeer);
    EXPECT_EQ(m.outbox_id, 5u);
}

TEST(ChatMessage, MergeTakesRecallsAndFirstEdits) {
    ChatMessage service_recall = full_message(1006);
    service_recall.text = "[消息已撤回]";
    service_recall.attachment.reset();
    service_recall.detail.reset();
    service_recall.group_invite.reset();
    service_recall.bot_keyboard.reset();
    // The id differs so that the check further down can tell the held id from the copied one.
    service_recall.id = "other";  // merging does not compare identities

    ChatMessage edited_copy = full_message(1);
    edited_copy.text = "edited text";
    edited_copy.edited = true;
    edited_copy.attachment.reset();

    // A recalled copy wins over an edited message; the held keyboard and identity stay.
    ChatMessage held = full_message(1);
    held.edited = true;
    held.merge_edit_or_recall(service_recall);
    EXPECT_EQ(held.text, "[消息已撤回]");
    // The type comes from the merged copy, while a recall through apply_edit_or_recall sets type
    // 0. Both forms count as recalled.
    EXPECT_EQ(held.content_type, 1006);
    EXPECT_FALSE(held.edited);
    EXPECT_FALSE(held.attachment);
    EXPECT_FALSE(held.detail);
    EXPECT_FALSE(held.group_invite);
    // The service copy has no keyboard, so taking over the whole copy would have lost it. A recall
    // through apply_edit_or_recall does drop the keyboard.
    EXPECT_EQ(held.bot_keyboard, keyboard());
    EXPECT_EQ(held.id, "9001");

    // An edited copy over an unedited message.
    ChatMessage plain = full_message(1);
    plain.merge_edit_or_recall(edited_copy);
    EXPECT_EQ(plain.text, "edited text");
    EXPECT_TRUE(plain.edited);
    // The copy's missing attachment is taken over too, so an edit can remove one.
    EXPECT_FALSE(plain.attachment);

    // No change: into a recalled message (either form), edited over edited, plain over edited.
    ChatMessage local_recall = full_message(1);
    local_recall.apply_edit_or_recall(std::nullopt);
    ChatMessage already_edited = full_message(1);
    already_edited.edited = true;
    ChatMessage unedited = full_message(1);
    unedited.text = "older";
    // Target first, then the newer copy. The last pair differs in text but neither side is edited,
    // so the held "older" stays.
    const std::pair<ChatMessage, ChatMessage> unchanged[] = {
        {service_recall, edited_copy}, {local_recall, edited_copy}, {already_edited, edited_copy},
        {already_edited, unedited},    {unedited, full_message(1)},
    };
    // The pair is copied, so the target can be changed although the array is const, and the
    // messages named above stay as they were.
    for (auto [target, newer] : unchanged) {
        const ChatMessage before = target;
        target.merge_edit_or_recall(newer);
        EXPECT_EQ(target, before) << target.text << " <- " << newer.text;
    }

    // Near miss of the placeholder is not a recall: the edit is taken.
    ChatMessage near = full_message(0);
    near.text = "[消息已撤回] ";
    near.merge_edit_or_recall(edited_copy);
    // Merging looks at whether the target is recalled, not at its type, so a type 0 message takes
    // this edit. apply_edit_or_recall would have ignored it.
    EXPECT_EQ(near.text, "edited text");
}

TEST(ChatMessage, UnsentCopiesAndTheirDeliveryState) {
    // State 1 sets both flags, and the uncertain one decides, giving Unknown and not Failed.
    const struct {
        std::uint8_t state;
        bool failed;
        bool uncertain;
        DeliveryState delivery;
        const char* text;
    } cases[] = {
        {0, false, false, DeliveryState::Waiting, "等待发送"},
        {1, true, true, DeliveryState::Unknown, "发送结果未知"},
        {2, true, false, DeliveryState::Failed, "发送失败"},
    };
    for (const auto& c : cases) {
        const ChatMessage m = unsent_outbox_copy(12, kPeer, "body", c.state, "me");
        EXPECT_EQ(m.outbox_id, 12u);
        EXPECT_EQ(m.conversation, kPeer);
        EXPECT_EQ(m.sender, "me");
        EXPECT_EQ(m.text, "body");
        EXPECT_EQ(m.content_type, 1);
        // An empty id and seq 0 mark a message that the service has not confirmed yet.
        EXPECT_TRUE(m.id.empty());
        EXPECT_EQ(m.seq, 0u);
        EXPECT_FALSE(m.sent_at || m.attachment || m.group_invite || m.detail || m.bot_keyboard ||
                     m.edited);
        EXPECT_EQ(m.send_failed, c.failed);
        EXPECT_EQ(m.send_uncertain, c.uncertain);
        EXPECT_EQ(delivery_state_text(m.delivery_state()), c.text);
    }

    ChatMessage m = unsent_outbox_copy(3, kPeer, "x", 0, "me");
    m.mark_delivery_uncertain();
    EXPECT_EQ(m.delivery_state(), DeliveryState::Unknown);
    m.mark_send_failed();
    EXPECT_EQ(m.delivery_state(), DeliveryState::Failed);
    // The failure has to clear the uncertain flag, as the state would otherwise still read
    // Unknown.
    EXPECT_FALSE(m.send_uncertain);
    // Confirming gives the copy its id and seq and takes away the outbox id and both flags, so
    // from then on it is compared as a confirmed message.
    m.confirm("777", 31);
    EXPECT_EQ(m.id, "777");
    EXPECT_EQ(m.seq, 31u);
    EXPECT_FALSE(m.outbox_id || m.send_failed || m.send_uncertain);
}

TEST(ChatMessage, Identity) {
    const ChatMessage confirmed = full_message(1);
    ChatMessage same = confirmed;
    // Content plays no part in identity; conversation, id and seq decide for confirmed messages.
    same.text = "different text";
    EXPECT_TRUE(is_same_message(confirmed, same));

    ChatMessage other_seq = confirmed;
    other_seq.seq = 8;
    EXPECT_FALSE(is_same_message(confirmed, other_seq));
    ChatMessage other_id = confirmed;
    other_id.id = "9002";
    EXPECT_FALSE(is_same_message(confirmed, other_id));
    ChatMessage other_conversation = confirmed;
    other_conversation.conversation.kind = kGroupConversation;
    EXPECT_FALSE(is_same_message(confirmed, other_conversation));

    const ChatMessage unsent = unsent_outbox_copy(4, kPeer, "a", 0, "me");
    // Another text and another state, but the same outbox id in the same conversation, so still
    // the same message.
    const ChatMessage unsent_again = unsent_outbox_copy(4, kPeer, "b", 2, "me");
    EXPECT_TRUE(is_same_message(unsent, unsent_again));
    EXPECT_FALSE(is_same_message(unsent, unsent_outbox_copy(5, kPeer, "a", 0, "me")));
    // A confirmed message and an unsent copy are never the same, even with equal id and seq.
    ChatMessage look_alike = confirmed;
    look_alike.outbox_id = 4;
    // Asked in both orders, because a test of the outbox id on one side only would pass one of
    // them.
    EXPECT_FALSE(is_same_message(confirmed, look_alike));
    EXPECT_FALSE(is_same_message(look_alike, confirmed));
}

TEST(UnreadSnapshot, MaxOfSeqPair) {
    // The larger of the last two fields, whichever comes first: 40 and 55 give 55, 43 and 40 give
    // 43.
    EXPECT_EQ(max_of_seq_pair(UnreadSnapshot{0, 40, 40}), 40u);
    EXPECT_EQ(max_of_seq_pair(UnreadSnapshot{0, 40, 55}), 55u);
    EXPECT_EQ(max_of_seq_pair(UnreadSnapshot{3, 43, 40}), 43u);
}

}  // namespace
}  // namespace mirvok
