// `GroupSidebar` ("group-sidebar"): the column beside the message column of the message pane
// while the open group's sidebar shows; 244 px wide (the window's width when that is less), in
// the panel colour with a 1 px left border. With room beside the message pane it takes its width
// from the message column; without, it lies over the column's right edge with a shadow.
//
// The announcement section: "群公告" with "edit-group-announcement" (for a held profile that I
// own or administer), then the trimmed notice as plain text in a box at most 120 px high
// (followed by a load error and its "重试" when both exist), else the error and "重试", else
// "暂无群公告" with a profile and "正在加载…" without one. The member section: "群成员" and,
// once the list arrived, the count of members not blacklisted; the search input; then a member
// error with "重试" (and the list when a member is listed), else "正在加载…" / "暂无成员" /
// "未找到匹配成员" when nobody is listed, else the list. The list is a `UniformList` of member
// rows whose id carries the lowered query, so a new query starts at the top; the rows hand the
// avatars they miss to the feature after the current update. Synced with the window. UI thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "mirvok-window/chat/workspace_layout.hpp"
#include "mirvok/chat_message.hpp"

class QLabel;
class QLineEdit;
class QScrollArea;

namespace mirvok::components {
class Box;
class Button;
class ElidedLabel;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class GroupSidebarFeature;
class UniformList;
class WindowServices;

inline constexpr int kGroupSidebarWidth = 244;
// The strip left of an overlaid sidebar its shadow is drawn in.
inline constexpr int kGroupSidebarShadowPx = 8;

// A "重试" button of a section (`kSidebarAnnouncement` or `kSidebarMembers`) for the group.
components::Button* sidebar_retry_button(GroupSidebarFeature& sidebar, const ConversationKey& group,
                                         std::uint8_t section, QWidget* parent);

class GroupSidebar final : public QWidget {
  public:
    // Lies in `row` (a horizontal box layout that holds `column`) beside the column, or over it.
    GroupSidebar(WindowServices& services, GroupSidebarFeature& sidebar, QWidget& row);
    ~GroupSidebar() override;

    void sync(const WorkspaceLayout& layout);
    bool overlaid() const { return overlay_; }
    UniformList& member_list() const { return *list_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void place();
    void bind_row(QWidget& row, std::size_t index);
    void hand_over_missing_avatars();
    void show_search_input();

    WindowServices& services_;
    GroupSidebarFeature& sidebar_;
    QWidget& row_;
    bool overlay_ = false;
    int width_ = kGroupSidebarWidth;
    std::optional<ConversationKey> group_;
    std::vector<std::uint32_t> positions_;
    std::vector<ConversationKey> missing_avatars_;
    bool hand_over_queued_ = false;

    components::Button* edit_;
    QScrollArea* notice_box_;
    QLabel* notice_;
    components::Box* announcement_error_;
    components::TextBlock* announcement_error_text_;
    components::Button* announcement_retry_ = nullptr;
    components::TextBlock* announcement_placeholder_;
    components::ElidedLabel* count_;
    components::Box* search_row_;
    QPointer<QLineEdit> search_;
    components::Box* member_error_;
    components::TextBlock* member_error_text_;
    components::Button* member_retry_ = nullptr;
    components::TextBlock* members_empty_;
    UniformList* list_;
};

}  // namespace mirvok::window
