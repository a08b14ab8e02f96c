/*
 * Gives location and merged-forward details a link whose id carries the message's sequence, so 42
 * yields "message-detail-42"; any other detail yields nullopt and thus no link.
 */
#include "mirvok-window/message_details/detail_link.hpp"

namespace mirvok::window {

std::optional<DetailLink> detail_link(std::uint64_t seq, const MessageDetail& detail) {
    const QString id = QStringLiteral("message-detail-%1").arg(seq);
    if (std::holds_alternative<MessageDetail::Location>(detail.value)) {
        return DetailLink{id, 6, QStringLiteral("查看位置")};
    }
    if (std::holds_alternative<MessageDetail::Forward>(detail.value)) {
        return DetailLink{id, 8, QStringLiteral("查看转发详情")};
    }
    return std::nullopt;
}

}  // namespace mirvok::window
