// What the timeline's last row shows for the selected conversation's uploading or failed
// attachment (a ready one waits in the composer instead): the picture's box, or a card with the
// attachment's name, and its one button. The box is the card size of the picture, its width
// limited like a message's (at least 32 pixels, else 0.82 of the viewport less 6 rem and the
// side pane) with the height following. Failed: "重新选择" for a changed file (the re-pick),
// else a retry marked by a badge with a picture and "!" without; the tooltip is the failure, " ·
// " and the action; the label adds "，" and the failure after the action when there is a picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mirvok-window/attachments/attachments_feature.hpp"
#include "mirvok-window/media/card_sizing.hpp"

namespace mirvok::window {

inline constexpr int kCancelUploadIcon = 3;
inline constexpr int kRetryIcon = 18;
inline constexpr int kRepickIcon = 0;
inline constexpr int kRemoveFailedIcon = 14;
inline constexpr std::string_view kRetrySendText = "重试发送";
inline constexpr std::string_view kRepickText = "重新选择附件";
inline constexpr std::string_view kRemoveFailedText = "移除未发送附件";

struct PendingRowButton {
    std::string id;  // "cancel-uploading-attachment" or "retry-selected-attachment"
    std::string tooltip;
    std::string label;    // the accessible label
    std::string content;  // "重新选择", "!" or empty (an icon or a badge)
    bool badge = false;
    std::optional<int> icon;
};

struct PendingRowLook {
    ConversationKey conversation;
    std::optional<CardSize> image;  // with a preview
    std::string name;               // the card's text without one
    bool failed = false;
    bool repick = false;
    std::string action_text;                  // of a failed row's first menu item
    std::optional<std::uint64_t> request_id;  // an upload's, for its cancel
    PendingRowButton button;
};

CardSize pending_row_image_size(const EncodedImage& preview, double viewport_width, double rem);

std::optional<PendingRowLook> render_pending_attachment(const AttachmentsFeature& attachments,
                                                        const session::SessionModel& session,
                                                        double viewport_width, double rem);

}  // namespace mirvok::window
