#include "mirvok-window/message_flow/message_row.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "mirvok-components/icons.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-session/message_list_view.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/message_flow/bot_keyboard.hpp"
#include "mirvok-window/message_flow/contact_card_part.hpp"
#include "mirvok-window/message_flow/date_separator.hpp"
#include "mirvok-window/message_flow/delivery_state.hpp"
#include "mirvok-window/message_flow/mention_spans.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok-window/message_flow/message_scans.hpp"
#include "mirvok-window/message_flow/reaction_chips.hpp"
#include "mirvok-window/message_flow/sender_label.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/red_packets/packet_card.hpp"
#include "mirvok/input_checks.hpp"

namespace mirvok::window {
namespace {

constexpr int kColumnTopMargin = 5;  // 0.3125 rem
constexpr int kColumnGap = 3;        // 0.1875 rem
constexpr int kSelectedRadius = 8;
constexpr int kNoticePadY = 4;
// The gap between a notice pill and what follows it in the row (0.25 rem).
constexpr int kNoticeGap = 4;
constexpr int kNoticePillPadY = 4;
constexpr int kNoticePillPadX = 12;
constexpr int kNoticeLine = 15;
constexpr int kLinkHeight = 24;
constexpr int kLinkPadX = 8;
constexpr int kLinkIconPx = 14;
constexpr int kLinkIconGap = 4;

QFont small_row_font() {
    return components::program_font(11, 400);
}

// The accent of sender names.
QColor sender_accent_color(bool dark) {
    return dark ? QColor(0x6B, 0xA8, 0xE5) : QColor(0x34, 0x78, 0xC8);
}

const std::vector<DirectoryEntry>* members_of(const session::SessionModel& session,
                                              const ConversationKey& key) {
    const auto found = session.group_members.find(key);
    return found == session.group_members.end() ? nullptr : &found->second;
}

std::optional<std::string> person_name(const session::SessionModel& session,
                                       const ConversationKey& key, std::string_view uid) {
    const DirectoryEntry* entry =
        find_person(members_of(session, key), &session.directory_entries, uid);
    return entry ? std::optional(entry->name) : std::nullopt;
}

// UTF-16 positions of byte offsets, converted once per text.
std::vector<MentionTextPart::Range> utf16_ranges(const std::string& text,
                                                 const std::vector<MentionSpan>& spans) {
    std::vector<MentionTextPart::Range> out;
    for (const MentionSpan& span : spans) {
        const int start = static_cast<int>(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(span.start)).size());
        const int end = static_cast<int>(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(span.end)).size());
        out.push_back({start, end - start});
    }
    return out;
}

}  // namespace

RowFacts row_facts(const session::SessionModel& session, const session::MessageListView& view,
                   std::size_t position, std::string_view title, bool dark) {
    const ChatMessage& m = view.index(position);
    RowFacts f;
    f.own = m.sender == session.own_user_id;
    const ChatMessage* previous = position > 0 ? view.get(position - 1) : nullptr;
    const ChatMessage* next = view.get(position + 1);
    f.joins_previous = previous && groups_with(*previous, m);
    f.joins_next = next && groups_with(m, *next);
    f.sender_name = row_sender_name(session, m, title);
    f.media = is_media_message(m);
    f.bot_sender = is_bot_id(m.sender);
    if (const auto pins = session.pinned_messages.find(m.conversation);
        pins != session.pinned_messages.end() && !m.id.empty()) {
        f.pinned = is_message_pinned(m.id, &pins->second);
    }
    f.dark = dark;
    return f;
}

std::string text_key(const ChatMessage& m, std::size_t position) {
    if (m.outbox_id) {
        return "pending-" + std::to_string(*m.outbox_id);
    }
    return m.id.empty() ? "row-" + std::to_string(position) : m.id;
}

QString text_element_id(const ChatMessage& m, std::size_t position) {
    return QStringLiteral("chat-text-%1-%2-%3")
        .arg(qtext(m.conversation.channel_id))
        .arg(m.conversation.kind)
        .arg(qtext(text_key(m, position)));
}

QString row_element_id(const ChatMessage& m) {
    return m.outbox_id ? QStringLiteral("chat-pending-%1").arg(*m.outbox_id)
                       : QStringLiteral("chat-message-") + qtext(m.id);
}

MessageRow::MessageRow(const TimelineFeature& timeline, const session::SessionModel& session,
                       const session::MessageListView& view, std::size_t position,
                       std::string_view title, bool dark, qint64 spinner_ms, bool sender_avatars)
    : message_(view.index(position)),
      position_(position),
      facts_(row_facts(session, view, position, title, dark)) {
    const ChatMessage& m = message_;
    facts_.selected = !m.id.empty() && timeline.selected_message_ids.contains(m.id);
    if (const std::optional<CalendarDate> date = announced_date(view, position)) {
        pill_text_ = qtext(date_pill_text(*date));
    }
    std::optional<std::string> shot;
    if (m.content_type == 20) {
        const std::string actor = screenshot_actor_uid(m);
        shot = screenshot_notice_text(actor == session.own_user_id,
                                      person_name(session, m.conversation, actor),
                                      screenshot_fallback_name(m));
    }
    if (auto notice = notice_row_text(m, shot)) {
        notice_ = qtext(*notice);
        cache_key_ = "notice|" + *notice;
        if (std::optional<JoinReviewLook> look =
                timeline.join_review ? timeline.join_review(m) : std::nullopt) {
            review_.emplace(std::move(*look), dark);
            spinner_ms_ = spinner_ms;
        }
        return;
    }

    if (shows_sender_label(m, facts_.own, facts_.joins_previous)) {
        sender_ = sender_label(m, facts_.sender_name, position, sender_avatars);
    }
    if (m.detail) {
        detail_link_ = detail_link(m.seq, *m.detail);
    }
    const BodyText body = body_text(m, facts_.media, facts_.bot_sender);
    bubble_ =
        std::make_unique<components::MessageBubble>(qtext(body.text), facts_.own, dark, body.bare);
    text_id_ = text_element_id(m, position);
    cache_key_ = text_key(m, position) + '|' + (dark ? 'd' : 'l') + '|' + body.text;
    if (m.content_type == 1) {
        const std::vector<MentionSpan> spans =
            message_mention_spans(m, members_of(session, m.conversation));
        if (spans.empty()) {
            bubble_->set_selectable(text_id_);
        } else {
            auto part = std::make_unique<MentionTextPart>(
                text_id_, qtext(m.text), utf16_ranges(m.text, spans), read_mark_color(dark));
            mention_text_ = part.get();
            for (const MentionSpan& span : spans) {
                mentioned_.push_back(span.person);
            }
            bubble_->set_body_override(std::move(part));
            cache_key_ += "|spans" + std::to_string(spans.size());
        }
    }
    const auto read_card_sources = [&] {
        if (timeline.attachment_sources && !card_pixmaps_) {
            attachment_sources_ = timeline.attachment_sources();
        }
        card_pixmaps_ = timeline.card_pixmaps.get();
        dark_ = dark;
        spinner_ms_ = spinner_ms;
    };
    if (auto quote = quote_line(m, view)) {
        auto part =
            std::make_unique<QuotePart>(quote->seq, qtext(quote->sender), qtext(quote->line), dark);
        quote_ = part.get();
        cache_key_ += "|q" + std::to_string(quote->seq) + quote->sender + '\x1f' + quote->line;
        // The quoted message's attachment, without a width limit of its own.
        if (const auto inputs =
                quote->quoted ? attachment_inputs(*quote->quoted, std::nullopt) : std::nullopt) {
            read_card_sources();
            CardLook look = attachment_card_look(*inputs, attachment_sources_);
            cache_key_ += look.cache_key();
            auto card = std::make_unique<AttachmentCardPart>(std::move(look), card_pixmaps_, dark_,
                                                             spinner_ms_);
            quote_card_ = card.get();
            part->set_attachment(std::move(card));
        }
        bubble_->set_top(std::move(part));
    }

    if (const auto* shared =
            m.detail ? std::get_if<MessageDetail::ContactCard>(&m.detail->value) : nullptr) {
        auto part = std::make_unique<ContactCardPart>(contact_card_person(*shared), position,
                                                      facts_.own, dark);
        contact_card_ = part.get();
        cache_key_ += "|c" + contact_card_->person().uid + '\x1f' + contact_card_->person().name;
        bubble_->set_content(std::move(part));
    }
    attachment_inputs_ = attachment_inputs(m, std::nullopt);
    if (attachment_inputs_) {
        read_card_sources();
    } else if (shows_bot_table(m, facts_.bot_sender) && timeline.bot_table_pans) {
        table_pans_ = timeline.bot_table_pans.get();
        if (const auto* paged = std::get_if<MessageDetail::PagedBotTable>(&m.detail->value)) {
            table_rows_ = paged->preview;
            table_total_ = paged->total_rows;
        } else {
            table_rows_ = std::get<MessageDetail::BotTable>(m.detail->value).rows;
        }
    }
    if (m.content_type == 4 && m.attachment) {
        voice_ref_ = VoiceRef{attachment_base_id(m.seq, m.outbox_id), *m.attachment,
                              PreviewedMessage{m.conversation, m.seq}};
        voice_label_ = voice_label(m.text);
        cache_key_ += "|v" + voice_label_.toStdString();
        read_card_sources();
    }

    if (m.content_type == kRedPacketContentType) {
        const MessageDetail::RedPacket packet = card_red_packet(m);
        const RedPacketCardStatus status = timeline.red_packet_card_status
                                               ? timeline.red_packet_card_status(m, packet)
                                               : RedPacketCardStatus{};
        const std::string label = red_packet_card_label(packet, status, unix_now_ms());
        const std::string greeting = red_packet_greeting(packet);
        cache_key_ += "|p" + label + '\x1f' + greeting;
        auto part = std::make_unique<RedPacketCardPart>(position, qtext(greeting), qtext(label),
                                                        spinner_ms);
        packet_card_ = part.get();
        bubble_->set_content(std::move(part));
    }

    if (std::vector<ReactionCount> chips = reaction_counts(m, session); !chips.empty()) {
        for (const ReactionCount& c : chips) {
            cache_key_ += "|r" + c.emoji + std::to_string(c.count) + (c.mine ? "*" : "");
        }
        auto part = std::make_unique<ReactionChipsPart>(std::move(chips), m.seq, position, dark);
        chips_ = part.get();
        bubble_->set_content_extra(std::move(part));
    }

    if (shows_bot_keyboard(m, facts_.own, facts_.bot_sender)) {
        BotKeyboardState state{.message_id = m.id,
                               .callback_pending = session.is_bot_callback_pending(m.id),
                               .card_user = timeline.bot_card_user
                                                ? timeline.bot_card_user(m.conversation)
                                                : std::nullopt,
                               .dark = dark,
                               .spinner_ms = spinner_ms};
        cache_key_ += "|k" + std::to_string(bot_keyboard_rows(m)->size()) +
                      (state.callback_pending ? "p" : "") + '\x1f' +
                      state.card_user.value_or(std::string());
        auto part = std::make_unique<BotKeyboardPart>(*bot_keyboard_rows(m), std::move(state));
        keyboard_ = part.get();
        bubble_->set_below(std::make_unique<components::FooterRow>(nullptr, std::move(part)));
    }

    // The meta line.
    MetaInputs meta;
    if (m.sent_at && !facts_.joins_next) {
        if (const auto local = local_time(*m.sent_at)) {
            meta.time = qtext(format_row_time(*local));
        }
    }
    meta.edited = m.edited;
    const std::optional<std::string_view> label = delivery_label(m, session);
    meta.receipt = read_receipt(m, facts_.own, session);
    const bool retrying = m.outbox_id && session.retrying_outbox_ids.contains(*m.outbox_id);
    if (meta.time || meta.edited || label || meta.receipt) {
        meta.delivery =
            delivery_element(m, facts_.own, facts_.media, retrying, /*speak_blocked=*/false, label);
        meta.delivery_label = label ? qtext(*label) : QString();
        meta.row_index = position;
        meta.inside_bubble = is_plain_text(m);
        meta.dark = dark;
        meta.own = facts_.own;
        meta.spinner_ms = spinner_ms;
        cache_key_ +=
            "|m" + std::to_string(meta.edited) + (meta.time ? meta.time->toStdString() : "") +
            (meta.receipt ? std::string(meta.receipt->mark) : "") +
            std::to_string(static_cast<int>(meta.delivery)) + std::string(label.value_or(""));
        auto part = std::make_unique<MetaPart>(std::move(meta));
        meta_ = part.get();
        if (is_plain_text(m)) {
            bubble_->set_text_trailing(std::move(part));
        } else {
            outside_meta_ = std::move(part);
        }
    }

    const bool awaiting = m.outbox_id && session.outbox_in_flight.contains(*m.outbox_id);
    actions_ = filter_message_actions(
        context_actions(m, facts_.own, timeline.is_group_manager(m.conversation)), awaiting,
        retrying,
        /*speak_blocked=*/false);
}

std::optional<std::string> MessageRow::reaction_emoji(const QString& id) const {
    return chips_ ? chips_->emoji_of(id) : std::nullopt;
}

std::optional<MessageMenuBinding> MessageRow::menu_binding() const {
    if (actions_.empty()) {
        return std::nullopt;
    }
    return MessageMenuBinding{message_,           actions_,
                              facts_.sender_name, selectable() ? text_id_ : QString(),
                              facts_.selected,    facts_.pinned};
}

int MessageRow::lay_out(int width, LayoutCache& cache) {
    elements_.clear();
    const int inner = std::max(0, width - 2 * kRowPaddingX);
    if (notice_) {
        const QFont font = components::program_font(11, 400);
        const int text_w = QFontMetrics(font).horizontalAdvance(*notice_);
        const int pill_w = std::min(text_w + 2 * kNoticePillPadX + 1,
                                    static_cast<int>(std::floor(inner * components::kBubbleCap)));
        const int pill_h = kNoticeLine + 2 * kNoticePillPadY;
        const int day = lay_out_date_pill(inner);
        pill_ = QRect(kRowPaddingX + (inner - pill_w) / 2, day + kNoticePadY, pill_w, pill_h);
        int review_h = 0;
        if (review_) {
            review_rect_ = QRect(kRowPaddingX, pill_.bottom() + 1 + kNoticeGap, inner,
                                 review_->lay_out(inner));
            review_->elements(review_rect_, elements_);
            review_h = kNoticeGap + review_rect_.height();
        }
        height_ = day + kNoticePadY + pill_h + review_h + kNoticePadY + kItemBottomPadding;
        return height_;
    }
    std::string key = cache_key_ + '|' + std::to_string(inner);
    if (attachment_inputs_) {
        attachment_inputs_->max_width =
            static_cast<float>(message_width_limit(width, components::rem(1)));
        CardLook look = attachment_card_look(*attachment_inputs_, attachment_sources_);
        // The shown size and state: a card whose picture came lays out anew.
        key += look.cache_key();
        auto part = std::make_unique<AttachmentCardPart>(std::move(look), card_pixmaps_, dark_,
                                                         spinner_ms_);
        attachment_ = part.get();
        bubble_->set_content(std::move(part));
    }
    if (table_rows_) {
        const QString id = bot_table_element_id(message_.id);
        auto part = std::make_unique<BotTableBubblePart>(
            message_.id, *table_rows_, table_total_, table_pans_->pan(id),
            static_cast<float>(message_width_limit(width, components::rem(1))));
        key += part->cache_key();
        table_ = part.get();
        bubble_->set_content(std::move(part));
    }
    if (voice_ref_) {
        // The state never changes the bubble's size, so it stays out of the layout key.
        const auto* waveform =
            message_.detail ? std::get_if<MessageDetail::VoiceWaveform>(&message_.detail->value)
                            : nullptr;
        auto part = std::make_unique<VoiceBubblePart>(
            voice_bubble_look(*voice_ref_, voice_label_,
                              waveform ? std::span<const std::uint8_t>(waveform->samples)
                                       : std::span<const std::uint8_t>(),
                              attachment_sources_.voice, attachment_sources_.cache),
            dark_, spinner_ms_);
        voice_ = part.get();
        bubble_->set_content(std::move(part));
    }
    if (const components::BubbleLayout* hit = cache.find(key)) {
        bubble_layout_ = *hit;
    } else {
        bubble_layout_ = cache.put(key, bubble_->layout(inner));
    }
    if (table_) {
        table_->fit(bubble_layout_.content.width());
    }
    const int top = lay_out_date_pill(inner) + (facts_.joins_previous ? 0 : kColumnTopMargin);
    int label_h = 0;
    if (sender_) {
        const int text_w = QFontMetrics(small_row_font()).horizontalAdvance(sender_->name);
        const int avatar_w = sender_->avatar ? kSenderAvatarPx + kSenderLabelGap : 0;
        label_h = sender_->avatar ? kSenderAvatarPx : kSenderLabelLine;
        sender_rect_ = QRect(kRowPaddingX, top, std::min(inner, avatar_w + text_w + 1), label_h);
        label_h += kColumnGap;
    }
    const QSize size = bubble_layout_.size;
    const int x = facts_.own ? kRowPaddingX + inner - size.width() : kRowPaddingX;
    bubble_origin_ = QPoint(x, top + label_h);
    int column_h = label_h + size.height();
    if (outside_meta_) {
        const QSize meta = outside_meta_->measure(inner);
        const int mx = facts_.own ? kRowPaddingX + inner - meta.width() : kRowPaddingX;
        meta_rect_ = QRect(mx, top + column_h + kColumnGap, meta.width(), meta.height());
        column_h += kColumnGap + meta.height();
    }
    if (detail_link_) {
        const int w = std::min(inner, 2 * kLinkPadX + kLinkIconPx + kLinkIconGap +
                                          QFontMetrics(components::program_font(13, 400))
                                              .horizontalAdvance(detail_link_->label));
        const int lx = facts_.own ? kRowPaddingX + inner - w : kRowPaddingX;
        link_rect_ = QRect(lx, top + column_h + kColumnGap, w, kLinkHeight);
        column_h += kColumnGap + kLinkHeight;
    }
    column_ = QRect(kRowPaddingX, top, inner, column_h);
    height_ = top + column_h + kItemBottomPadding;
    if (!actions_.empty()) {
        elements_.push_back({row_element_id(message_), column_, {}});
    }
    const QRect frame = bubble_layout_.frame.translated(bubble_origin_);
    elements_.push_back({QStringLiteral("message-bubble-%1").arg(position_), frame, {}});
    if (!bubble_layout_.body.isEmpty() && !text_id_.isEmpty()) {
        elements_.push_back({text_id_, bubble_layout_.body.translated(bubble_origin_), {}});
    }
    if (quote_) {
        quote_->elements(bubble_layout_.top.translated(bubble_origin_), elements_);
    }
    if (keyboard_) {
        keyboard_->elements(keyboard_rect(), elements_);
    }
    if (attachment_) {
        attachment_->elements(bubble_layout_.content.translated(bubble_origin_), elements_);
    }
    if (table_) {
        table_->elements(bubble_layout_.content.translated(bubble_origin_), elements_);
    }
    if (contact_card_) {
        contact_card_->elements(bubble_layout_.content.translated(bubble_origin_), elements_);
    }
    if (voice_) {
        voice_->elements(bubble_layout_.content.translated(bubble_origin_), elements_);
    }
    if (packet_card_) {
        packet_card_->elements(bubble_layout_.content.translated(bubble_origin_), elements_);
    }
    if (chips_) {
        chips_->elements(bubble_layout_.content_extra.translated(bubble_origin_), elements_);
    }
    if (meta_) {
        const QRect rect =
            outside_meta_ ? meta_rect_ : bubble_layout_.trailing.translated(bubble_origin_);
        meta_->elements(rect, elements_);
    }
    if (pill_text_) {
        elements_.push_back({QStringLiteral("date-separator-%1").arg(position_), date_rect_, {}});
    }
    if (sender_ && !sender_->button_id.isEmpty()) {
        elements_.push_back({sender_->button_id, sender_rect_, sender_->tooltip});
        QRect name = sender_rect_;
        if (sender_->avatar) {
            name.setLeft(name.left() + kSenderAvatarPx + kSenderLabelGap);
        }
        elements_.push_back({sender_->name_id, name, {}});
    }
    if (detail_link_) {
        elements_.push_back({detail_link_->id, link_rect_, {}});
    }

    return height_;
}

void MessageRow::paint(QPainter& painter, const QPoint& origin,
                       components::TextRange selection) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paint_date_pill(painter, origin);
    if (notice_) {
        QPainterPath pill;
        pill.addRoundedRect(QRectF(pill_.translated(origin)), 8, 8);
        painter.fillPath(pill, muted_surface_color(facts_.dark));
        painter.setFont(components::program_font(11, 400));
        painter.setPen(muted_text_color(facts_.dark));
        const QRect text = pill_.translated(origin).adjusted(kNoticePillPadX, kNoticePillPadY,
                                                             -kNoticePillPadX, -kNoticePillPadY);
        painter.drawText(
            text, Qt::AlignCenter,
            QFontMetrics(painter.font()).elidedText(*notice_, Qt::ElideRight, text.width()));
        if (review_) {
            review_->paint(painter, review_rect_.translated(origin), spinner_ms_);
        }
        painter.restore();
        return;
    }
    if (facts_.selected) {
        QPainterPath back;
        back.addRoundedRect(QRectF(column_.translated(origin)), kSelectedRadius, kSelectedRadius);
        painter.fillPath(back, muted_surface_color(facts_.dark));
    }
    paint_sender_and_link(painter, origin);
    painter.restore();
    bubble_->paint(painter, origin + bubble_origin_, bubble_layout_, selection);
    if (outside_meta_) {
        outside_meta_->paint(painter, meta_rect_.translated(origin),
                             {muted_text_color(facts_.dark)});
    }
}

int MessageRow::lay_out_date_pill(int inner) {
    if (!pill_text_) {
        return 0;
    }
    const int text_w = QFontMetrics(small_row_font()).horizontalAdvance(*pill_text_);
    const int w = std::min(inner, text_w + 2 * kDatePillPadX + 1);
    date_rect_ = QRect(kRowPaddingX + (inner - w) / 2, kDateSeparatorPadY, w,
                       kDatePillLine + 2 * kDatePillPadY);
    return kDateSeparatorHeight;
}

void MessageRow::paint_date_pill(QPainter& painter, const QPoint& origin) const {
    if (!pill_text_) {
        return;
    }
    const QRect pill = date_rect_.translated(origin);
    QPainterPath back;
    back.addRoundedRect(QRectF(pill), kSelectedRadius, kSelectedRadius);
    painter.fillPath(back, muted_surface_color(facts_.dark));
    painter.setFont(small_row_font());
    painter.setPen(muted_text_color(facts_.dark));
    painter.drawText(pill, Qt::AlignCenter, *pill_text_);
}

void MessageRow::paint_sender_and_link(QPainter& painter, const QPoint& origin) const {
    if (sender_) {
        QRect name = sender_rect_.translated(origin);
        if (sender_->avatar) {
            name.setLeft(name.left() + kSenderAvatarPx + kSenderLabelGap);
        }
        painter.setFont(small_row_font());
        painter.setPen(sender_accent_color(facts_.dark));
        painter.drawText(
            name, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(painter.font()).elidedText(sender_->name, Qt::ElideRight, name.width()));
    }
    if (detail_link_) {
        const QRect link = link_rect_.translated(origin);
        const QColor ink = sender_accent_color(facts_.dark);
        const QRect icon(link.left() + kLinkPadX, link.center().y() - kLinkIconPx / 2, kLinkIconPx,
                         kLinkIconPx);
        components::paint_icon(painter, icon, components::app_icon_svg(detail_link_->icon), ink);
        painter.setFont(components::program_font(13, 400));
        painter.setPen(ink);
        painter.drawText(link.adjusted(kLinkPadX + kLinkIconPx + kLinkIconGap, 0, -kLinkPadX, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, detail_link_->label);
    }
}

std::optional<QRect> MessageRow::sender_avatar_rect() const {
    if (!sender_ || !sender_->avatar) {
        return std::nullopt;
    }
    return QRect(sender_rect_.topLeft(), QSize(kSenderAvatarPx, kSenderAvatarPx));
}

std::optional<QRect> MessageRow::contact_card_avatar_rect() const {
    if (!contact_card_) {
        return std::nullopt;
    }
    return contact_card_->avatar_rect(bubble_layout_.content.translated(bubble_origin_));
}

std::optional<QRect> MessageRow::voice_rect() const {
    if (!voice_) {
        return std::nullopt;
    }
    return bubble_layout_.content.translated(bubble_origin_);
}

QRect MessageRow::keyboard_rect() const {
    // The keyboard sits at the end of the row below the bubble.
    const QRect below = bubble_layout_.below.translated(bubble_origin_);
    const QSize size = keyboard_->measure(below.width());
    return {below.right() + 1 - size.width(), below.y(), size.width(), size.height()};
}

const BotButton* MessageRow::bot_button(const QString& id) const {
    return keyboard_ ? keyboard_->button_for(id) : nullptr;
}

std::vector<QRect> MessageRow::spinner_rects() const {
    std::vector<QRect> out;
    if (const std::optional<QRect> review =
            review_ ? review_->spinner_rect(review_rect_) : std::nullopt) {
        out.push_back(*review);
    }
    if (keyboard_) {
        const std::vector<QRect> pending = keyboard_->spinner_rects(keyboard_rect());
        out.insert(out.end(), pending.begin(), pending.end());
    }
    const auto spins = [](const AttachmentCardPart* card) {
        return card && (card->look().body == CardBody::Loading || card->look().busy);
    };
    if (spins(attachment_)) {
        out.push_back(bubble_layout_.content.translated(bubble_origin_));
    }
    if (voice_ && voice_->look().state == VoiceBubbleState::Loading) {
        out.push_back(voice_->control_rect(bubble_layout_.content.translated(bubble_origin_)));
    }
    if (packet_card_) {
        out.push_back(
            packet_card_->spinner_rect(bubble_layout_.content.translated(bubble_origin_)));
    }
    if (spins(quote_card_)) {
        out.push_back(bubble_layout_.top.translated(bubble_origin_));
    }
    if (meta_) {
        const QRect rect =
            outside_meta_ ? meta_rect_ : bubble_layout_.trailing.translated(bubble_origin_);
        if (auto r = meta_->spinner_rect(rect)) {
            out.push_back(*r);
        }
    }
    return out;
}

std::optional<FriendCandidate> MessageRow::mention_at(const QPoint& point) const {
    if (!mention_text_) {
        return std::nullopt;
    }
    const QRect body = bubble_layout_.body.translated(bubble_origin_);
    if (const auto span = mention_text_->span_at(point, body)) {
        return mentioned_[*span];
    }
    return std::nullopt;
}

std::optional<int> MessageRow::text_position_at(const QPoint& point) const {
    if (!bubble_) {
        return std::nullopt;
    }
    return bubble_->text_position_at(bubble_layout_, point - bubble_origin_);
}

const QString& MessageRow::body() const {
    static const QString none;
    return bubble_ ? bubble_->body() : none;
}

QRect MessageRow::bubble_frame() const {
    return bubble_ ? bubble_layout_.frame.translated(bubble_origin_) : pill_;
}

QColor MessageRow::bubble_background() const {
    return bubble_ ? bubble_->colors().background : muted_surface_color(facts_.dark);
}

}  // namespace mirvok::window
