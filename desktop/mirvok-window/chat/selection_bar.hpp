// The message selection's bar between the timeline and the composer ("selection-bar"), shown
// while any message is picked: "已选 {} 条消息" counts the picked messages that are loaded and
// forwardable, in timeline order; "取消选择" empties the pick, "合并转发" fills the forward
// dialog with copies of them (enabled only when each is of a kind a forward carries, else the
// tooltip says why) and reloads the directory for its destinations, "删除" asks "删除所选消息？"
// and deletes the counted messages as they were when the bar was last synced. Picked messages
// that are not loaded or not forwardable are neither counted nor deleted. UI thread.
#pragma once

#include <QLabel>
#include <QWidget>

#include <string>
#include <unordered_set>
#include <vector>

#include "mirvok-components/button.hpp"
#include "mirvok-core/records/messages.hpp"
#include "mirvok-session/session_model.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::window {

class DirectoryFeature;
class MessageConfirmations;
class WindowServices;
class WorkspaceFeature;
struct WindowFeatures;

inline constexpr std::string_view kMergeBlockedTip = "所选消息包含无法转发的类型";

struct MessageSelection {
    std::vector<ChatMessage> messages;  // loaded, picked and forwardable, in timeline order
    bool merge_blocked = true;
};

MessageSelection message_selection(const session::SessionModel& session,
                                   const std::unordered_set<std::string>& picked);

// The delete button's action: the question (watched in `open`), then one delete of every
// message of `selected`.
void confirm_delete_selected_messages(WindowServices& services, const QObject& alive,
                                      MessageConfirmations& open,
                                      std::vector<ChatMessage> selected);

class SelectionBar final : public QWidget {
  public:
    SelectionBar(WindowServices& services, WindowFeatures& features, QWidget* parent = nullptr);

    void sync();

  private:
    WindowServices& services_;
    WindowFeatures& features_;
    QLabel* count_;
    components::Button* clear_;
    components::Button* merge_;
    components::Button* delete_;
    // The counted messages of the last sync: what the buttons act on.
    std::vector<ChatMessage> selected_;
};

}  // namespace mirvok::window
