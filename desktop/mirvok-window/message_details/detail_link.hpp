// The link under a location or merged-forward bubble: "message-detail-{seq}" with the map pin
// (icon 6) and "查看位置", or the forward arrow (icon 8) and "查看转发详情". Other details have
// none (a red packet or contact card opens from its card). Pure.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "mirvok/message_detail.hpp"

namespace mirvok::window {

struct DetailLink {
    QString id;
    int icon = 0;
    QString label;
    bool operator==(const DetailLink&) const = default;
};

std::optional<DetailLink> detail_link(std::uint64_t seq, const MessageDetail& detail);

}  // namespace mirvok::window
