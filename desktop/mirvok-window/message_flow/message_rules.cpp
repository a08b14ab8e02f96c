#include "mirvok-window/message_flow/message_rules.hpp"

#include <algorithm>
#include <limits>
#include <variant>

#include "mirvok-session/message_list_view.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {
namespace {

constexpr std::string_view kScreenshotPrefix = "聊天截图 · ";
constexpr std::size_t kQuoteChars = 160;

bool in(std::uint16_t v, std::uint16_t lo, std::uint16_t hi) {
    return v >= lo && v <= hi;
}

bool is_text(const ChatMessage& m) {
    return m.content_type == 1;
}

template <class T>
const T* detail_as(const ChatMessage& m) {
    return m.detail ? std::get_if<T>(&m.detail->value) : nullptr;
}

std::string_view strip_brackets(std::string_view text) {
    while (!text.empty() && (text.front() == '[' || text.front() == ']')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == '[' || text.back() == ']')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

bool is_regular_chat_message(const ChatMessage& m) {
    return !is_notice_content_type(m.content_type) &&
           !(m.content_type == 0 && m.text == kRecalledText) && !m.outbox_id && !m.send_failed &&
           !m.send_uncertain;
}

bool groups_with(const ChatMessage& a, const ChatMessage& b) {
    if (a.seq == 0 || a.seq == std::numeric_limits<std::uint64_t>::max() || b.seq != a.seq + 1) {
        return false;
    }
    if (!(a.conversation == b.conversation) || a.sender != b.sender) {
        return false;
    }
    if (!is_regular_chat_message(a) || !is_regular_chat_message(b) || !a.sent_at || !b.sent_at) {
        return false;
    }
    // Whole minutes, rounded down also before the epoch.
    const auto minute = [](std::int64_t s) { return s >= 0 ? s / 60 : -((-s + 59) / 60); };
    return *b.sent_at >= *a.sent_at && minute(*a.sent_at) == minute(*b.sent_at);
}

bool is_chat_conversation(const ConversationKey& c) {
    return c.kind == kPersonConversation || c.kind == kGroupConversation;
}

bool is_forwardable(const ChatMessage& m) {
    return !m.id.empty() && m.seq != 0 && is_chat_conversation(m.conversation) &&
           !is_notice_content_type(m.content_type) && !m.is_recalled();
}

std::vector<std::uint8_t> context_actions(const ChatMessage& m, bool own, bool manager) {
    using namespace action;
    std::vector<std::uint8_t> out;
    const bool has_text = is_text(m) && !m.text.empty();
    if (m.seq == 0 && m.outbox_id) {
        if (has_text) {
            out.push_back(kCopy);
        }
        if (!m.send_uncertain) {
            if (m.send_failed) {
                out.push_back(kRetry);
            }
            out.push_back(kCancelSend);
        }
        return out;
    }
    if (!is_forwardable(m)) {
        return out;
    }
    if (is_text(m) || m.attachment) {
        out.push_back(kReply);
    }
    if (has_text) {
        out.push_back(kCopy);
    }
    const std::uint16_t t = m.content_type;
    if (in(t, 1, 6) || t == 8 || in(t, 11, 13) || detail_as<MessageDetail::ContactCard>(m)) {
        out.push_back(kForward);
    }
    out.push_back(kSelect);
    if (own && is_text(m)) {
        out.push_back(kEdit);
        out.push_back(kRecall);
    }
    if (manager) {
        out.push_back(kPin);
    }
    out.push_back(kDelete);
    return out;
}

std::vector<std::uint8_t> filter_message_actions(std::vector<std::uint8_t> actions, bool awaiting,
                                                 bool retrying, bool speak_blocked) {
    std::erase_if(actions, [&](std::uint8_t code) {
        return (code == action::kRetry && (retrying || speak_blocked)) ||
               (code == action::kCancelSend && (awaiting || retrying));
    });
    return actions;
}

double message_width_limit(double w, double r) {
    const double side = w < 540 ? 0.0 : w < 880 ? 13.5 * r : 16.5 * r;
    const double limit = (w - 4 * r - side - 2 * r) * 0.82;
    return limit <= 32 ? 32 : limit;
}

std::string screenshot_actor_uid(const ChatMessage& m) {
    const auto* shot = detail_as<MessageDetail::Screenshot>(m);
    return shot && !shot->actor_uid.empty() ? shot->actor_uid : m.sender;
}

std::string screenshot_fallback_name(const ChatMessage& m) {
    if (const auto* shot = detail_as<MessageDetail::Screenshot>(m)) {
        return shot->actor_name;
    }
    if (std::string_view(m.text).starts_with(kScreenshotPrefix)) {
        return m.text.substr(kScreenshotPrefix.size());
    }
    return {};
}

std::string screenshot_notice_text(bool actor_is_me, const std::optional<std::string>& known,
                                   std::string_view fallback) {
    std::string name;
    if (actor_is_me) {
        name = "你";
    } else if (known && !utf8::is_blank(*known)) {
        name = *known;
    } else if (const std::string_view trimmed = utf8::trim(fallback); !trimmed.empty()) {
        name = trimmed;
    } else {
        name = "对方";
    }
    return name + "在聊天中截屏了";
}

std::optional<std::string> notice_row_text(const ChatMessage& m,
                                           const std::optional<std::string>& screenshot_name) {
    if (m.content_type == 20) {
        return screenshot_name.value_or(std::string());
    }
    if ((m.content_type == 0 && m.text == kRecalledText) ||
        is_notice_content_type(m.content_type)) {
        return std::string(strip_brackets(m.text));
    }
    return std::nullopt;
}

bool is_media_message(const ChatMessage& m) {
    return (m.content_type == 2 || m.content_type == 3 || m.content_type == 5) && m.attachment;
}

bool shows_bot_table(const ChatMessage& m, bool bot_sender) {
    return bot_sender &&
           (detail_as<MessageDetail::BotTable>(m) || detail_as<MessageDetail::PagedBotTable>(m));
}

BodyText body_text(const ChatMessage& m, bool media, bool bot_sender) {
    BodyText out;
    const auto* photo = detail_as<MessageDetail::BotPhoto>(m);
    const bool card = detail_as<MessageDetail::ContactCard>(m) != nullptr;
    const std::uint16_t t = m.content_type;
    if (photo && bot_sender && media && !photo->caption.empty()) {
        out.text = photo->caption;
        out.caption = true;
    } else if (t == 0 && m.text == "[非文本消息]") {
        out.text = "等待同步消息内容";
    } else if (shows_bot_table(m, bot_sender) || t == 9 || card ||
               ((t == 4 || t == 5) && m.attachment) ||
               (t == 3 && m.attachment && (m.text == "动图" || m.text == "[动图]")) ||
               (t == 2 && m.attachment && (m.text == "图片" || m.text == "[图片]"))) {
        out.text.clear();
    } else {
        out.text = m.text;
    }
    out.bare = t == 9 || card || (media && !out.caption);
    return out;
}

bool is_plain_text(const ChatMessage& m) {
    return m.content_type == 1 && !m.attachment && !m.text.empty();
}

std::optional<QuoteLine> quote_line(const ChatMessage& m, const session::MessageListView& view) {
    const ReplyQuote* quote = nullptr;
    if (const auto* r = detail_as<MessageDetail::BotReply>(m)) {
        quote = &r->quote;
    } else if (const auto* r = detail_as<MessageDetail::Reply>(m)) {
        quote = &r->quote;
    } else if (const auto* r = detail_as<MessageDetail::Mentions>(m); r && r->reply) {
        quote = &*r->reply;
    }
    if (!quote) {
        return std::nullopt;
    }
    const ChatMessage* found = nullptr;
    if (!quote->message_id.empty()) {
        for (const ChatMessage& candidate : view) {
            if (candidate.id == quote->message_id) {
                found = &candidate;
                break;
            }
        }
    }
    QuoteLine out;
    out.seq = quote->message_seq != 0 ? quote->message_seq : found ? found->seq : 0;
    out.sender = quote->from_name.empty() ? std::string("引用消息") : quote->from_name;
    std::string_view shown = found ? found->text : quote->text;
    shown = shown.substr(0, shown.find('\n'));
    if (shown.ends_with('\r')) {
        shown.remove_suffix(1);
    }
    out.line = std::string(utf8::cut(shown, kQuoteChars));
    return out;
}

std::string format_row_time(const std::tm& local) {
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

std::optional<std::tm> local_time(std::int64_t seconds) {
    // Years 1 to 9999 only: beyond them the calendar texts would not read as dates.
    constexpr std::int64_t kFirst = -62135596800LL;
    constexpr std::int64_t kLast = 253402300799LL;
    if (seconds < kFirst || seconds > kLast) {
        return std::nullopt;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm out{};
    if (!localtime_r(&t, &out)) {
        return std::nullopt;
    }
    return out;
}

const DirectoryEntry* find_person(const std::vector<DirectoryEntry>* members,
                                  const std::vector<DirectoryEntry>* friends,
                                  std::string_view uid) {
    for (const auto* list : {members, friends}) {
        if (!list) {
            continue;
        }
        for (const DirectoryEntry& entry : *list) {
            if (entry.key.channel_id == uid) {
                return &entry;
            }
        }
    }
    return nullptr;
}

}  // namespace mirvok::window
