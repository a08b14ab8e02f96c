/*
 * Decides which messages carry a date pill by comparing local calendar dates, and formats the
 * pill's text.
 */
#include "mirvok-window/message_flow/date_separator.hpp"

#include <fmt/format.h>

#include "mirvok-session/message_list_view.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"

namespace mirvok::window {

std::optional<CalendarDate> local_date(std::int64_t seconds) {
    const std::optional<std::tm> local = local_time(seconds);
    if (!local) {
        return std::nullopt;
    }
    // std::tm counts years from 1900 and months from 0: 124 and 2 become 2024 and 3.
    return CalendarDate{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

std::optional<CalendarDate> announced_date(const session::MessageListView& view,
                                           std::size_t position) {
    const ChatMessage* message = view.get(position);
    if (message == nullptr || !message->sent_at) {
        return std::nullopt;
    }
    const std::optional<CalendarDate> date = local_date(*message->sent_at);
    if (!date) {
        return std::nullopt;
    }
    // Walks back to the nearest earlier message with a time and lets that one alone decide. With
    // times on March 4, none, March 5, the last message skips the middle one and announces March
    // 5. Reaching the start without a timed message also announces the date.
    for (std::size_t earlier = position; earlier > 0; --earlier) {
        const ChatMessage& before = view.index(earlier - 1);
        if (before.sent_at) {
            return local_date(*before.sent_at) == date ? std::nullopt : date;
        }
    }
    return date;
}

std::string date_pill_text(const CalendarDate& date) {
    return fmt::format("{}年{}月{}日", date.year, date.month, date.day);
}

}  // namespace mirvok::window
