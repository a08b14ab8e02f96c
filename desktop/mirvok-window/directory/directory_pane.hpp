// `DirectoryPane`: the contacts tab's left pane below the rail, assembled on every window sync:
// the header (with the filter row), then by page: on page 0 the state line ("暂无联系人或群聊",
// "没有匹配的联系人或群聊", the loading hint "正在加载通讯录…", or "通讯录刷新失败" with
// "retry-directory") above the virtual list; on page 2 the group creation form above the same
// list of the persons, picked ones marked, without section headers; on pages 1, 3 and 4 the friend
// pages inside the scroll container "directory-scroll". The compact (icon-only) form shows the rows
// unfiltered and no state line. It keeps nothing but its widgets.
#pragma once

#include <QScrollArea>

#include "mirvok-components/style.hpp"

namespace mirvok::components {
class Box;
class Button;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class CreateGroupForm;
class DirectoryFeature;
class DirectoryHeader;
class DirectoryList;
class FriendPages;
class WindowServices;

class DirectoryPane final : public components::Box {
  public:
    DirectoryPane(WindowServices& services, DirectoryFeature& directory, QWidget* parent = nullptr);
    void sync(bool icon_only);

    DirectoryList& list() const { return *list_; }

  private:
    WindowServices& services_;
    DirectoryFeature& directory_;
    DirectoryHeader* header_;
    components::TextBlock* empty_;
    components::Box* loading_;
    components::Box* failed_;
    CreateGroupForm* create_group_;
    DirectoryList* list_;
    QScrollArea* scroll_;
    FriendPages* pages_;
};

}  // namespace mirvok::window
