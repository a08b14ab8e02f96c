// What the message pane's body shows: the open conversation's timeline, or one line that says
// why there is none (no conversation chosen, history loading, history failed, unread messages
// not yet fetched, nothing there), with "重试" after the failed and unread texts. The choice is a
// pure function of the model and the history feature, tested first match first; `PaneStateView`
// draws the line.
#pragma once

#include <cstdint>
#include <string_view>

#include "mirvok-components/style.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::session {
struct SessionModel;
}  // namespace mirvok::session

namespace mirvok::components {
class Box;
class Button;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class HistoryFeature;
class WindowServices;

inline constexpr std::string_view kChooseConversationText = "从左侧选择一个会话";
inline constexpr std::string_view kLoadingMessagesText = "正在加载消息…";
inline constexpr std::string_view kMessagesFailedText = "消息加载失败";
inline constexpr std::string_view kUnreadNotSyncedText = "未读消息暂未同步";
inline constexpr std::string_view kNoMessagesText = "暂无消息";

enum class PaneBody : std::uint8_t {
    Timeline,
    NoConversation,
    Loading,
    Failed,
    UnreadNotSynced,
    Empty,
};

PaneBody message_pane_body(const session::SessionModel& session, const HistoryFeature& history);
// Failed and unread-not-synced offer the retry.
bool offers_retry(PaneBody body);

class PaneStateView final : public components::Box {
  public:
    PaneStateView(WindowServices& services, HistoryFeature& history, QWidget* parent = nullptr);
    void sync(PaneBody body);

  private:
    WindowServices& services_;
    HistoryFeature& history_;
    components::Box* loading_;
    components::TextBlock* text_;
    components::Button* retry_;
};

}  // namespace mirvok::window
