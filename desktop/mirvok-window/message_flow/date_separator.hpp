// The date pill above the first message of a local calendar day, and the highlight of the located
// message under it. The announced date is worked out from the stored times alone: a timed message
// announces its local date unless the nearest earlier timed message falls on the same date
// (untimed messages are skipped); an untimed one, or one outside the shown range, announces
// nothing. The pill reads "%Y年%-m月%-d日". Pure functions of the view and the zone; UI thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace mirvok::session {
class MessageListView;
}

namespace mirvok::window {

struct CalendarDate {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;
    bool operator==(const CalendarDate&) const = default;
};

// The local date of a stored time (seconds); none outside the range shown.
std::optional<CalendarDate> local_date(std::int64_t seconds);

// The date the message at `position` announces, none when it shows no pill.
std::optional<CalendarDate> announced_date(const session::MessageListView& view,
                                           std::size_t position);

// "2024年3月5日".
std::string date_pill_text(const CalendarDate& date);

// The pill's box: 0.5 rem vertical padding around a pill of 0.25 rem by 0.75 rem padding on a
// 15 px line; a row under a pill stands this much lower.
inline constexpr int kDateSeparatorPadY = 8;
inline constexpr int kDatePillPadY = 4;
inline constexpr int kDatePillPadX = 12;
inline constexpr int kDatePillLine = 15;
inline constexpr int kDateSeparatorHeight =
    2 * kDateSeparatorPadY + 2 * kDatePillPadY + kDatePillLine;

}  // namespace mirvok::window
