// `MessageRow`: one message of the open conversation as a timeline item, built on every paint
// from the window state: a notice pill, or a column with the bubble (text or mention text, quote,
// meta line inside for plain text) and the meta line after it otherwise. It lays out for the
// item width (bubble layouts come from the bounded cache), paints at an origin and names its
// elements: the row id, the text id, the quote, the attachment card, the contact card, the
// red-packet card, the receipt and the delivery pieces. The card is measured at lay-out for the
// row's width limit.
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-components/message_bubble.hpp"
#include "mirvok-window/bot_table/bot_table_bubble.hpp"
#include "mirvok-window/groups/join_approvals.hpp"
#include "mirvok-window/message_details/detail_link.hpp"
#include "mirvok-window/message_flow/attachment_card.hpp"
#include "mirvok-window/message_flow/bot_keyboard.hpp"
#include "mirvok-window/message_flow/contact_card_part.hpp"
#include "mirvok-window/message_flow/date_separator.hpp"
#include "mirvok-window/message_flow/layout_cache.hpp"
#include "mirvok-window/message_flow/message_menu.hpp"
#include "mirvok-window/message_flow/row_parts.hpp"
#include "mirvok-window/message_flow/sender_label.hpp"
#include "mirvok-window/message_flow/voice_bubble.hpp"

namespace mirvok::session {
class MessageListView;
struct SessionModel;
}  // namespace mirvok::session

namespace mirvok::window {

class TimelineFeature;
class ReactionChipsPart;

struct RowFacts {
    bool own = false;
    bool joins_previous = false;
    bool joins_next = false;
    std::string sender_name;
    bool media = false;
    bool bot_sender = false;
    bool selected = false;
    bool pinned = false;
    bool busy_background = false;
    bool dark = false;
};

RowFacts row_facts(const session::SessionModel& session, const session::MessageListView& view,
                   std::size_t position, std::string_view title, bool dark);

// "pending-{outbox}", else the server id, else "row-{position}".
std::string text_key(const ChatMessage& message, std::size_t position);
// "chat-text-{channel}-{kind}-{key}".
QString text_element_id(const ChatMessage& message, std::size_t position);
// "chat-pending-{outbox}" or "chat-message-{id}".
QString row_element_id(const ChatMessage& message);

inline constexpr int kRowPaddingX = 16;
inline constexpr int kItemBottomPadding = 3;

class MessageRow {
  public:
    // `timeline` answers the row menu's role test; `sender_avatars`: the conversation's
    // "显示消息头像".
    MessageRow(const TimelineFeature& timeline, const session::SessionModel& session,
               const session::MessageListView& view, std::size_t position, std::string_view title,
               bool dark, qint64 spinner_ms, bool sender_avatars);

    // Lays out for an item `width` px wide; returns the item's height.
    int lay_out(int width, LayoutCache& cache);
    int height() const { return height_; }

    // `selection`: this row's part of the window's text selection.
    void paint(QPainter& painter, const QPoint& origin, components::TextRange selection = {}) const;
    // Element ids and rects relative to the item, innermost last.
    const std::vector<RowElement>& elements() const { return elements_; }
    std::vector<QRect> spinner_rects() const;

    const RowFacts& facts() const { return facts_; }
    bool is_notice() const { return notice_.has_value(); }
    const std::optional<QString>& notice_text() const { return notice_; }
    // The join review under a group invitation notice, when the row shows one.
    const JoinReviewPart* join_review() const { return review_ ? &*review_ : nullptr; }
    const ChatMessage& message() const { return message_; }
    // Filtered context action codes; empty for a row without a menu.
    const std::vector<std::uint8_t>& actions() const { return actions_; }
    // The keyboard button named `id`, if the row shows it.
    const BotButton* bot_button(const QString& id) const;
    const BotKeyboardPart* bot_keyboard() const { return keyboard_; }
    // The emoji of the reaction chip named `id`, if the row shows it.
    std::optional<std::string> reaction_emoji(const QString& id) const;
    // What the row's menu opens with; none for a row without actions.
    std::optional<MessageMenuBinding> menu_binding() const;
    const QString& text_id() const { return text_id_; }
    bool selectable() const { return bubble_ && bubble_->selectable(); }
    // The body text position under `point` (item coordinates) when selectable.
    std::optional<int> text_position_at(const QPoint& point) const;
    const QString& body() const;
    const MetaPart* meta() const { return meta_; }
    // The attachment card as last laid out, if the message shows one.
    const AttachmentCardPart* attachment() const { return attachment_; }
    // The bot table in the bubble as last laid out, if the message shows one.
    const BotTableBubblePart* bot_table() const { return table_; }
    // The card in the quote block: the quoted message's attachment, when it is loaded.
    const AttachmentCardPart* quote_attachment() const { return quote_card_; }
    // The card of a contact-card message, and where its avatar goes (item coordinates).
    const ContactCardPart* contact_card() const { return contact_card_; }
    std::optional<QRect> contact_card_avatar_rect() const;
    // The red-packet card, if the message is a red packet.
    const RedPacketCardPart* red_packet_card() const { return packet_card_; }
    // The voice bubble as last laid out, if the message is a voice clip.
    const VoiceBubblePart* voice() const { return voice_; }
    const std::optional<VoiceRef>& voice_ref() const { return voice_ref_; }
    // Where the voice bubble lies (item coordinates).
    std::optional<QRect> voice_rect() const;
    // The person of the mention span under `point` (item coordinates), if any.
    std::optional<FriendCandidate> mention_at(const QPoint& point) const;
    QRect bubble_frame() const;
    QColor bubble_background() const;
    // The date pill's text when the row announces a new day.
    const std::optional<QString>& date_pill() const { return pill_text_; }
    // The height the date pill takes above the row's content.
    int lead() const { return pill_text_ ? kDateSeparatorHeight : 0; }
    const std::optional<SenderLabel>& sender() const { return sender_; }
    // Where the sender's avatar goes (item coordinates), when the label shows one.
    std::optional<QRect> sender_avatar_rect() const;

  private:
    // Places the date pill; returns the height it takes above the row.
    int lay_out_date_pill(int inner);
    void paint_date_pill(QPainter& painter, const QPoint& origin) const;
    void paint_sender_and_link(QPainter& painter, const QPoint& origin) const;
    // Where the keyboard lies (item coordinates); only with a keyboard.
    QRect keyboard_rect() const;

    ChatMessage message_;  // a copy: hit tests may run after the model changed
    std::size_t position_;
    RowFacts facts_;
    std::optional<QString> notice_;
    std::vector<std::uint8_t> actions_;
    QString text_id_;
    std::string cache_key_;
    std::vector<FriendCandidate> mentioned_;
    std::unique_ptr<components::MessageBubble> bubble_;
    std::unique_ptr<MetaPart> outside_meta_;
    const MetaPart* meta_ = nullptr;
    const QuotePart* quote_ = nullptr;
    const MentionTextPart* mention_text_ = nullptr;
    const ReactionChipsPart* chips_ = nullptr;
    const BotKeyboardPart* keyboard_ = nullptr;
    std::optional<AttachmentInputs> attachment_inputs_;
    const AttachmentCardPart* quote_card_ = nullptr;
    AttachmentSources attachment_sources_;
    CardPixmaps* card_pixmaps_ = nullptr;
    bool dark_ = false;
    qint64 spinner_ms_ = 0;
    const AttachmentCardPart* attachment_ = nullptr;
    BubblePans* table_pans_ = nullptr;
    std::optional<BotTableRows> table_rows_;
    std::optional<std::uint64_t> table_total_;  // of a paged table
    const BotTableBubblePart* table_ = nullptr;
    std::optional<VoiceRef> voice_ref_;
    QString voice_label_;
    const VoiceBubblePart* voice_ = nullptr;
    const ContactCardPart* contact_card_ = nullptr;
    const RedPacketCardPart* packet_card_ = nullptr;
    components::BubbleLayout bubble_layout_;
    QPoint bubble_origin_;
    QRect column_, meta_rect_, pill_;
    std::optional<QString> pill_text_;
    std::optional<SenderLabel> sender_;
    std::optional<DetailLink> detail_link_;
    std::optional<JoinReviewPart> review_;
    QRect review_rect_;
    QRect date_rect_, sender_rect_, link_rect_;
    int height_ = 0;
    std::vector<RowElement> elements_;
};

}  // namespace mirvok::window
