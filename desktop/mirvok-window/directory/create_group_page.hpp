// The contacts pane's group creation form (page 2), above the picked rows of the persons: the
// name input ("群名称"), the row of "已选 {n} 人" in the muted colour with "create-group"
// ("创建群聊"), and "暂无可添加的联系人" while no person is a candidate.
//
// "创建群聊" is disabled while nothing is picked or the name, trimmed, is empty (the picks are
// looked at first). `create_group` posts the trimmed name with the picked ids in the selection's
// order; an empty name posts nothing. UI thread only.
#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

#include "mirvok-components/style.hpp"

namespace mirvok::components {
class Button;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class DirectoryFeature;
class WindowServices;

inline constexpr std::string_view kNoCandidatesText = "暂无可添加的联系人";

bool create_group_enabled(std::size_t picked, const QString& name);
QString picked_count_text(std::size_t picked);
void create_group(WindowServices& services, DirectoryFeature& directory);

class CreateGroupForm final : public components::Box {
  public:
    CreateGroupForm(WindowServices& services, DirectoryFeature& directory,
                    QWidget* parent = nullptr);
    void sync(bool any_candidate);

  private:
    DirectoryFeature& directory_;
    components::TextBlock* count_;
    components::Button* create_;
    components::TextBlock* empty_;
};

}  // namespace mirvok::window
