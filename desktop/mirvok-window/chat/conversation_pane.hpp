// `ConversationPane`: the left pane's content while the message search is closed. On the
// conversations tab: the header ("消息", the message-search and refresh buttons), the filter, the
// virtual conversation list or its empty text, the status line in a narrow window and the
// connection footer. On the contacts tab the directory pane takes the place of all but the
// status line and the footer. Synced once per window sync
// from the workspace's layout; it stores nothing of its own.
//
// `ListResizeHandle` is the 5 px strip right of the pane: a left press starts the drag of the
// pane's width, which follows the pointer (clamped to the layout's bounds) until the button is
// let go, the button is no longer held or the window turns narrow.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-components/style.hpp"
#include "mirvok-window/chat/workspace_layout.hpp"

namespace mirvok::components {
class Button;
class ElidedLabel;
class IconView;
class SelectableLabel;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class ConversationList;
struct ConversationMenuRow;
class DirectoryPane;
class WindowServices;
class WorkspaceFeature;
struct WindowFeatures;

inline constexpr std::string_view kNoConversationsText = "暂无会话";
inline constexpr std::string_view kNoMatchText = "没有匹配的会话";
inline constexpr std::string_view kPingTooltip = "当前服务器 API 线路的往返延迟";

// "连接中" (1, 2), "在线" (3), "重连中" (4), else "离线".
std::string_view connection_label(std::uint32_t state);
// "Ping —" while nothing is measured, else "Ping {} ms".
std::string ping_text(std::optional<std::uint64_t> latency_ms);

class ConversationPane final : public components::Box {
  public:
    ConversationPane(WindowServices& services, WindowFeatures& features, QWidget* parent = nullptr);
    void sync(const WorkspaceLayout& layout, const std::string& status_line);

    ConversationList& list() const { return *list_; }
    // The row menu last opened, while it is open.
    QMenu* conversation_menu() const { return menu_; }

  private:
    void refresh_conversations();
    void open_conversation_menu(const ConversationMenuRow& row, const QString& id);
    void sync_footer(bool icon_only);

    WindowServices& services_;
    WindowFeatures& features_;
    QPointer<QMenu> menu_;
    components::Box* header_;
    components::ElidedLabel* title_;
    components::Box* header_buttons_;
    components::Button* search_;
    components::Button* refresh_;
    components::Box* filter_;
    ConversationList* list_;
    components::TextBlock* empty_;
    DirectoryPane* directory_;
    components::TextBlock* status_;
    components::Box* compact_footer_;
    components::IconView* compact_status_;
    components::Box* footer_;
    QWidget* spinner_;
    components::SelectableLabel* account_;
    components::ElidedLabel* ping_;
};

class ListResizeHandle final : public QWidget {
  public:
    ListResizeHandle(WindowServices& services, WorkspaceFeature& workspace,
                     QWidget* parent = nullptr);
    // The bounds a drag is clamped to, from the latest layout.
    void sync(const WorkspaceLayout& layout);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    WindowServices& services_;
    WorkspaceFeature& workspace_;
    WorkspaceLayout layout_;
};

}  // namespace mirvok::window
