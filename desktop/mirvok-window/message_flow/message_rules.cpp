/*
 * Turns the plain fields of a message into the decisions its row needs: whether it is a notice,
 * whether it joins its neighbour, which menu actions it offers, what body and quote text it shows,
 * and how its time reads. The public functions share no state and are built from small predicates,
 * so a changed predicate reaches several results; is_forwardable, for one, also decides whether a
 * confirmed message has a menu. The time functions form a chain: the stamp is parsed and
 * range-checked first, then the zone, and only then does calendar arithmetic run. Text that fails
 * a step yields none or comes back as it was stored.
 */
#include "mirvok-window/message_flow/message_rules.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <variant>

#include "mirvok/url.hpp"

#include "mirvok-session/message_list_view.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {
namespace {

// Its length in bytes, not characters, is what screenshot_fallback_name cuts off the text.
constexpr std::string_view kScreenshotPrefix = "聊天截图 · ";
constexpr std::size_t kQuoteChars = 160;

bool in(std::uint16_t v, std::uint16_t lo, std::uint16_t hi) {
    return v >= lo && v <= hi;
}

bool is_text(const ChatMessage& m) {
    return m.content_type == 1;
}

// Strips runs of either bracket from both ends without pairing them: "[[a]b]" becomes "a]b", and a
// text of brackets alone becomes empty. The result is a view into the argument, so the caller
// copies it before the string goes away.
std::string_view strip_brackets(std::string_view text) {
    while (!text.empty() && (text.front() == '[' || text.front() == ']')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == '[' || text.back() == ']')) {
        text.remove_suffix(1);
    }
    return text;
}

// Fixed-width decimal digits at `at`, or none.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    // A field that would run past the end gives none, which lets read_stamp probe texts of any
    // length without a size check of its own.
    if (at + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month indexes the table directly, so it must already be 1 to 12; read_stamp tests the month
// before it calls this.
int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(int y, int m, int d) {
    // Counts years from March, so that a leap day is the last day of its year and cannot shift the
    // months before it. For 1970-01-01 the year becomes 1969: era 4, year of era 369, day of year
    // 306, day of era 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Rounds towards minus infinity. January of year 0 arrives here as year -1 and must land in
    // era -1 with year of era 399, where plain division would give era 0 and a negative year of
    // era.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - static_cast<int>(era * 400);
    // The 153/5 term yields the days before each month counted from March: 0, 31, 61, 92 and so
    // on.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct StampFields {
    int year, month, day, hour, minute, second;
    std::size_t end;  // where the text after the seconds (and fraction) begins
};

// "YYYY-MM-DD?HH:MM:SS[.digits]" with `separators` allowed between date and time.
std::optional<StampFields> read_stamp(std::string_view t, std::string_view separators) {
    const auto year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
    const auto hour = digits(t, 11, 2), minute = digits(t, 14, 2), second = digits(t, 17, 2);
    // The digit tests must come first: once the seconds at 17 and 18 were read, the text has at
    // least 19 bytes, and the separator positions can be indexed.
    if (!year || !month || !day || !hour || !minute || !second || t[4] != '-' || t[7] != '-' ||
        separators.find(t[10]) == std::string_view::npos || t[13] != ':' || t[16] != ':') {
        return std::nullopt;
    }
    // 2024-02-29 passes and 2023-02-29 does not. A seconds value of 60 is refused too, so a leap
    // second does not parse.
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) ||
        *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    // The fraction is only skipped, never kept, so times are cut down to whole seconds. The end
    // index tells callers where a zone may start and is never past the end of the text.
    std::size_t end = 19;
    if (end < t.size() && t[end] == '.') {
        std::size_t next = end + 1;
        while (next < t.size() && t[next] >= '0' && t[next] <= '9') {
            ++next;
        }
        if (next == end + 1) {
            return std::nullopt;  // a dot without digits
        }
        end = next;
    }
    return StampFields{*year, *month, *day, *hour, *minute, *second, end};
}

std::string format_minutes(int year, int month, int day, int hour, int minute) {
    char text[64];  // room for any int, though the fields are range-checked
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", year, month, day, hour, minute);
    return text;
}

// The offset in seconds of an RFC 3339 zone ("Z" or "+HH:MM"), when it is the whole rest.
std::optional<int> read_offset(std::string_view zone) {
    if (zone == "Z" || zone == "z") {
        return 0;
    }
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') {
        return std::nullopt;
    }
    const auto hours = digits(zone, 1, 2), minutes = digits(zone, 4, 2);
    if (!hours || !minutes || *hours > 23 || *minutes > 59) {
        return std::nullopt;
    }
    // Positive means ahead of UTC, so callers subtract the result: "-05:30" gives -19800, and
    // subtracting it moves the time later.
    const int seconds = *hours * 3600 + *minutes * 60;
    return zone[0] == '-' ? -seconds : seconds;
}

// to_chars ignores the locale, so the decimal separator is a dot everywhere. It writes no
// terminating zero, hence the string built from the two pointers.
std::string shortest_decimal(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

bool is_regular_chat_message(const ChatMessage& m) {
    return !is_notice_content_type(m.content_type) &&
           !(m.content_type == 0 && m.text == kRecalledText) && !m.outbox_id && !m.send_failed &&
           !m.send_uncertain;
}

bool groups_with(const ChatMessage& a, const ChatMessage& b) {
    // The maximum is excluded because adding 1 would wrap to 0 and match a message that has no
    // sequence yet.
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
    // The clock minute counts, not the distance: 12:00:59 and 12:01:00 do not group, though they
    // are one second apart.
    return *b.sent_at >= *a.sent_at && minute(*a.sent_at) == minute(*b.sent_at);
}

bool is_chat_conversation(const ConversationKey& c) {
    return c.kind == kPersonConversation || c.kind == kGroupConversation;
}

bool is_forwardable(const ChatMessage& m) {
    return !m.id.empty() && m.seq != 0 && is_chat_conversation(m.conversation) &&
           !is_notice_content_type(m.content_type) && !m.is_recalled();
}

bool forward_type_allowed(const ChatMessage& m) {
    const std::uint16_t t = m.content_type;
    return in(t, 1, 6) || t == 8 || in(t, 11, 13) || detail_as<MessageDetail::ContactCard>(m);
}

// Builds one of two menus, in the order the codes are pushed. An own message still in the outbox
// gets copy, retry and cancel as they apply; otherwise the message must be forwardable or the list
// stays empty. A manager's own confirmed text gets reply, copy, forward, select, edit, recall, pin
// and delete.
std::vector<std::uint8_t> context_actions(const ChatMessage& m, bool own, bool manager) {
    using namespace action;
    std::vector<std::uint8_t> out;
    const bool has_text = is_text(m) && !m.text.empty();
    if (own && m.seq == 0 && m.outbox_id) {
        if (has_text) {
            out.push_back(kCopy);
        }
        // While the outcome of a send is uncertain, neither retry nor cancel is offered, even if
        // the failed flag is set as well.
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
    if (forward_type_allowed(m)) {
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

// Works on its own copy and keeps the order of what remains. A failed text with copy, retry and
// cancel is left with copy alone while it is being retried.
std::vector<std::uint8_t> filter_message_actions(std::vector<std::uint8_t> actions, bool awaiting,
                                                 bool retrying, bool speak_blocked) {
    std::erase_if(actions, [&](std::uint8_t code) {
        return (code == action::kRetry && (retrying || speak_blocked)) ||
               (code == action::kCancelSend && (awaiting || retrying));
    });
    return actions;
}

// With a rem of 16, a width of 1000 loses 64, 264 and 32, and 82% of the remaining 640 is 524.8.
// The limit is not monotonic: it falls from about 363 at 539 to about 187 at 540, where the side
// allowance sets in. Narrow widths, even those where the remainder is negative, end at 32.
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
    // A screenshot detail decides alone: if its name is empty, the empty name is returned and the
    // text is not searched.
    if (const auto* shot = detail_as<MessageDetail::Screenshot>(m)) {
        return shot->actor_name;
    }
    if (std::string_view(m.text).starts_with(kScreenshotPrefix)) {
        return m.text.substr(kScreenshotPrefix.size());
    }
    return {};
}

// Takes the first usable name: "你" for the user, the known name unless blank, the trimmed fallback
// unless empty, then "对方". The result therefore always names someone.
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
    // Comes before the bracket case so that this type takes the resolved text rather than its own.
    // An empty string still makes the row a notice; only none means a message row.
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
    // The first matching case wins, so a bot photo's caption is taken before the later cases can
    // blank the body.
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
    // Follows the media flag, not the text: an image whose own text is "hello" keeps that text and
    // is still bare, while a bot photo with a caption is not.
    out.bare = t == 9 || card || (media && !out.caption);
    return out;
}

bool is_plain_text(const ChatMessage& m) {
    return m.content_type == 1 && !m.attachment && !m.text.empty();
}

// Takes the quote from whichever of the three details carries one, then prefers the loaded
// original over the copy stored in the quote. The quoted pointer refers into the view, so it must
// not outlive the message there.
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
    // Without this test an empty id would match the first loaded message that has no id of its
    // own.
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
    // Keeps the first line only; with no line break, find gives npos and the whole text stays. The
    // carriage return is dropped next, so "Hi\r\nthere" shows as "Hi".
    shown = shown.substr(0, shown.find('\n'));
    if (shown.ends_with('\r')) {
        shown.remove_suffix(1);
    }
    out.line = std::string(utf8::cut(shown, kQuoteChars));
    out.quoted = found;
    return out;
}

std::string format_row_time(const std::tm& local) {
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

std::int64_t unix_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool deadline_passed(std::int64_t deadline_ms, std::int64_t now_ms) {
    return now_ms >= deadline_ms;
}

std::optional<std::tm> local_time(std::int64_t seconds) {
    // Years 1 to 9999 only: beyond them the calendar texts would not read as dates.
    constexpr std::int64_t kFirst = -62135596800LL;
    // Both limits are inclusive and compared as UTC seconds, before any zone is applied.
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

// Tries a stamp with a zone first, then a bare one. "2024-03-01T10:00:00+08:00" is 02:00 UTC and
// reads "2024/03/01 03:00" on a machine one hour ahead of UTC.
std::string format_message_time(std::string_view stored) {
    if (const auto stamp = read_stamp(stored, "Tt ")) {
        if (const auto offset = read_offset(stored.substr(stamp->end))) {
            const std::int64_t utc =
                days_from_civil(stamp->year, stamp->month, stamp->day) * 86400 +
                stamp->hour * 3600 + stamp->minute * 60 + stamp->second - *offset;
            if (const auto local = local_time(utc)) {
                return format_minutes(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                                      local->tm_hour, local->tm_min);
            }
            // A valid instant outside the range of local_time, such as one in year 0000, is shown
            // as stored.
            return std::string(stored);
        }
    }
    // Only a capital T is accepted without a zone, and nothing may follow the seconds or fraction;
    // "2024-03-01 10:00:00" therefore stays unchanged.
    if (const auto stamp = read_stamp(stored, "T"); stamp && stamp->end == stored.size()) {
        return format_minutes(stamp->year, stamp->month, stamp->day, stamp->hour, stamp->minute);
    }
    return std::string(stored);
}

std::optional<std::int64_t> stored_time_utc_seconds(std::string_view stored) {
    const auto stamp = read_stamp(stored, "Tt ");
    if (!stamp) {
        return std::nullopt;
    }
    const auto offset = read_offset(stored.substr(stamp->end));
    // Index 10 exists because the stamp parsed. "1970-01-02T00:00:00" gives 86400, the same with
    // "+08:00" gives 57600, and with a space and no zone it gives none.
    if (!offset && (stored[10] != 'T' || stamp->end != stored.size())) {
        return std::nullopt;
    }
    return days_from_civil(stamp->year, stamp->month, stamp->day) * 86400 + stamp->hour * 3600 +
           stamp->minute * 60 + stamp->second - offset.value_or(0);
}

std::optional<std::string> location_map_link(double latitude, double longitude,
                                             std::string_view name,
                                             const std::optional<std::string>& marker_url,
                                             const std::optional<std::string>& coordinate) {
    // Written so that NaN fails the range test as well.
    if (!marker_url || !coordinate || !(std::fabs(latitude) <= 90) ||
        !(std::fabs(longitude) <= 180)) {
        return std::nullopt;
    }
    // Longitude is written before latitude. The marker address goes in unencoded and gets its own
    // question mark, so it must not carry a query already.
    return *marker_url + "?position=" +
           form_urlencode(shortest_decimal(longitude) + "," + shortest_decimal(latitude)) +
           "&name=" + form_urlencode(name) +
           "&src=MIRVOK&coordinate=" + form_urlencode(*coordinate) + "&callnative=0";
}

// Compares the uid only, not the kind of the entry, and skips a null list. The result points into
// the list and is valid only while that list is unchanged.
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
