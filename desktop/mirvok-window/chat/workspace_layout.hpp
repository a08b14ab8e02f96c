// `WorkspaceLayout`: the layout decision of one workspace sync, computed first from the window's
// width, rem and a few view flags, and read by every region. A pure function: the dragged width
// is the only stored input, and nothing of the result is kept.
#pragma once

#include <cstdint>
#include <optional>

namespace mirvok::window {

inline constexpr float kNarrowBelow = 540;
inline constexpr float kCollapsedListWidth = 64;
inline constexpr float kListMinWidth = 168;
inline constexpr float kIconOnlyBelow = 156;
inline constexpr float kResizeHandleWidth = 5;

struct WorkspaceInputs {
    float viewport_width = 0;
    float rem = 16;
    bool message_search_open = false;
    std::uint8_t nav_view = 0;        // 0 conversations, 1 contacts
    std::uint8_t directory_page = 0;  // 0 directory, 1 add friend, 2 create group
    std::optional<float> dragged_width;
    bool conversation_open = false;
};

struct WorkspaceLayout {
    float viewport_width = 0;
    float rem = 16;
    bool narrow = false;
    bool collapsible = false;
    float min_list_width = 0;
    float max_list_width = 0;
    float list_width = 0;
    bool icon_only = false;
    bool compact_chat = false;
    bool side_room = false;
    bool operator==(const WorkspaceLayout&) const = default;
};

WorkspaceLayout workspace_layout(const WorkspaceInputs& in);

}  // namespace mirvok::window
