// `ForwardFeature`: the forward dialog's state and its decisions. The state (source and chosen
// destination) lives in the workspace's forward slot, which the Escape chain closes; this feature
// is its one writer otherwise. `open_forward_dialog` is the opener every forward starts from (a
// message's "转发", the preview's forward, a merged selection, a shared card): it replaces any
// open dialog and reloads the directory for the destination list.
//
// A destination is chosen only while the dialog is open and `group_speak_block` gives no reason
// for it. Confirming asks that rule again (a reason: nothing posted, no text, the dialog kept),
// then posts one ForwardMessage (26), ForwardMerged (28) or ShareContactCard (27): accepted, the
// status is cleared, the dialog closes and, after a merged forward only, the message selection is
// emptied; refused, the busy text shows and dialog and destination stay. Opening another
// conversation closes the dialog and empties the selection. UI thread.
#pragma once

#include <vector>

#include "mirvok-window/chat/forward_dialog_rows.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/groups/speak_rule.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

void open_forward_dialog(WindowServices& services, WorkspaceFeature& workspace,
                         DirectoryFeature& directory, ForwardSource source);

class ForwardFeature {
  public:
    ForwardFeature(WindowServices& services, TimelineFeature& timeline, WorkspaceFeature& workspace,
                   DirectoryFeature& directory)
        : services_(services), timeline_(timeline), workspace_(workspace), directory_(directory) {}

    void open_forward(ForwardSource source);
    const ForwardDialogSlot* dialog() const;
    // What the destination list shows while the dialog is open.
    std::vector<ForwardRecipient> recipient_rows() const;
    GroupSpeakBlock destination_block(const ConversationKey& key) const;
    // "正在加载联系人…" rather than "没有可转发的会话" for an empty list.
    bool directory_loading() const;

    // False when the dialog is closed or the destination is blocked.
    bool choose_destination(const ConversationKey& key);
    // True when the worker took the request.
    bool confirm_forward();
    void close_forward();
    // Another conversation opens: the dialog closes and the selection empties.
    void leave_conversation();

    using Claims = EventClaims<>;

  private:
    WindowServices& services_;
    TimelineFeature& timeline_;
    WorkspaceFeature& workspace_;
    DirectoryFeature& directory_;
};

}  // namespace mirvok::window
