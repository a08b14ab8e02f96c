/*
 * Derives one layout in dependency order: narrow decides collapsible, that sets the lower bound,
 * and the bounds clamp the preferred list width, from which the icon and side-room flags follow.
 */
#include "mirvok-window/chat/workspace_layout.hpp"

#include <algorithm>

namespace mirvok::window {

WorkspaceLayout workspace_layout(const WorkspaceInputs& in) {
    WorkspaceLayout out;
    const float w = in.viewport_width;
    const float r = in.rem;
    out.viewport_width = w;
    out.rem = r;
    out.narrow = w < kNarrowBelow;
    out.collapsible =
        !out.narrow && !in.message_search_open && !(in.nav_view == 1 && in.directory_page != 0);
    out.min_list_width = out.collapsible ? kCollapsedListWidth : kListMinWidth;
    // Right of the 4 rem rail, less the resize handle.
    const float content = w - 4 * r - kResizeHandleWidth;
    // std::clamp needs its lower bound not above the upper. At width 400 and rem 16 the content is
    // 331, leaving 31, so the maximum is raised to the minimum of 168.
    out.max_list_width = std::max(content - 300, out.min_list_width);
    const float preferred =
        in.dragged_width ? *in.dragged_width : (w < 880 ? r * 13.5F : r * 16.5F);
    out.list_width = std::clamp(preferred, out.min_list_width, out.max_list_width);
    out.icon_only = out.collapsible && out.list_width < kIconOnlyBelow;
    out.compact_chat =
        out.narrow && in.conversation_open && in.nav_view == 0 && !in.message_search_open;
    out.side_room = w >= 1000 && !in.message_search_open && content - out.list_width >= 544;
    return out;
}

}  // namespace mirvok::window
