// Paints the timeline's first item, the history header, into the item's rect: nothing, or one
// centred, fully round pill filled with the theme's background colour, padded 0.25 rem by
// 0.75 rem, holding "已到最早消息" (11 px on a 15 px line, muted) or the loading hint (a small
// spinner in `primary.background`, then "加载中…" as muted body text, 0.5 rem apart).
#pragma once

#include <QRect>

#include <optional>
#include <string_view>

#include "mirvok-window/chat_history/older_history.hpp"

class QPainter;

namespace mirvok::window {

inline constexpr std::string_view kHistoryReachedText = "已到最早消息";
inline constexpr std::string_view kHistoryLoadingText = "加载中…";

// The pill's rect for `item` (none for an empty header).
std::optional<QRect> history_header_pill(const QRect& item, HistoryHeader header);

// Paints the header; returns the spinner's rect while it shows one, so the list keeps it turning.
std::optional<QRect> paint_history_header(QPainter& painter, const QRect& item,
                                          HistoryHeader header, qint64 spinner_ms);

}  // namespace mirvok::window
