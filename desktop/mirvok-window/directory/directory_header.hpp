// The contacts pane's header: "directory-back" and a bottom rule off page 0, the title (not
// icon-only; "通讯录", "添加好友", "创建群聊", "好友申请", "个人黑名单"), on page 0 the sort switch
// and, outside the icon-only layout, "directory-add", "directory-create" and "directory-more" (with
// the status dot and its second tooltip while a friend request waits) and below them the filter
// row. Each button is a ghost 2.25 rem square with a 1.25 rem icon whose text is its tooltip and
// accessible name. "directory-more" drops down the contacts menu: "好友申请", "个人黑名单",
// "刷新通讯录".
#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

#include "mirvok-components/style.hpp"

namespace mirvok::components {
class Button;
class ElidedLabel;
}  // namespace mirvok::components

namespace mirvok::window {

class DirectoryFeature;
class WindowServices;

inline constexpr std::string_view kSortByNameTip = "当前按字母排序，点击切换为最后上线排序";
inline constexpr std::string_view kSortByOnlineTip = "当前按最后上线排序，点击切换为字母排序";
inline constexpr std::string_view kMoreTip = "更多通讯录操作";
inline constexpr std::string_view kMorePendingTip = "更多通讯录操作，有待处理好友申请";

struct DirectoryHeaderLook {
    bool back = false;
    bool title = false;
    bool sort = false;
    bool actions = false;  // add, create and more
    bool filter = false;
    std::string_view title_text;
    int sort_icon = 38;
    std::string_view sort_tip;
    std::string_view more_tip;
    bool dot = false;
    bool operator==(const DirectoryHeaderLook&) const = default;
};

DirectoryHeaderLook directory_header_look(std::uint8_t page, bool icon_only, bool last_online_sort,
                                          bool request_pending);

// A ghost square tool button of the directory with its tooltip.
components::Button* tooltip_icon_button(const char* id, int icon, std::string_view tooltip,
                                        QWidget* parent);

class DirectoryHeader final : public components::Box {
  public:
    DirectoryHeader(WindowServices& services, DirectoryFeature& directory,
                    QWidget* parent = nullptr);
    void sync(bool icon_only);

  private:
    void open_contacts_menu();

    WindowServices& services_;
    DirectoryFeature& directory_;
    components::Box* row_;
    components::Button* back_;
    components::ElidedLabel* title_;
    components::Button* sort_;
    components::Button* add_;
    components::Button* create_;
    components::Button* more_;
    QWidget* dot_;
    components::Box* rule_;
    components::Box* filter_;
};

}  // namespace mirvok::window
