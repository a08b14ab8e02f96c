// `DirectoryList` ("directory-list"): the contacts page's virtual list on a `UniformList`. Its
// items are the section headers ("联系人" / "群聊" with their counts, weight 600 label, 11 px
// muted) and the entry rows ("directory-entry-row-" + the entry key text, a list row selected
// while its conversation is open): the 2.625 rem avatar, the name ("directory-entry-name") and
// the presence line; compact, only the centred avatar with the name as tooltip. Only the items
// in view exist as widgets; every item takes one row height. A left click on a row runs the
// directory's `activate_directory_entry`; a right click and the row's "directory-entry-menu"
// button ("更多操作", not in the compact form) open the entry's menu. `sync` takes the shown rows
// once per window sync (a copy, valid whatever the session does before the next). UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-window/avatar/avatar_cache.hpp"
#include "mirvok-window/chat/uniform_list.hpp"
#include "mirvok-window/directory/directory_view.hpp"

namespace mirvok::components {
class ElidedLabel;
}  // namespace mirvok::components

namespace mirvok::window {

class AvatarView;
class DirectoryFeature;
class WindowServices;

struct ShownDirectoryItem {
    DirectoryItem item;
    ConversationKey key;  // entry
    std::string name;     // entry
};
using ShownDirectory = std::shared_ptr<const std::vector<ShownDirectoryItem>>;

// Matches, orders and copies the rows of page 0 for the list.
ShownDirectory shown_directory(std::span<const core::DirectoryEntry> entries,
                               const DirectoryMatches& matches, bool compact);

class DirectoryList;

class DirectoryRow final : public QWidget {
  public:
    DirectoryRow(DirectoryList& list, const AvatarCache& avatars);
    void bind(std::size_t index, const ShownDirectoryItem& shown, const QString& presence,
              bool selected, bool compact);
    std::size_t index() const { return index_; }
    bool header() const { return header_; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    DirectoryList& list_;
    std::size_t index_ = 0;
    bool header_ = false;
    bool selected_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
    QWidget* heading_;
    components::ElidedLabel* heading_label_;
    components::ElidedLabel* heading_count_;
    QWidget* entry_;
    AvatarView* avatar_;
    QWidget* texts_;
    components::ElidedLabel* name_;
    components::ElidedLabel* presence_;
    QWidget* menu_button_;
};

class DirectoryList final : public UniformList {
  public:
    DirectoryList(WindowServices& services, DirectoryFeature& directory, QWidget* parent = nullptr);
    // `page`: 0 marks the open conversation's row, 2 the picked persons, whose clicks pick.
    void sync(ShownDirectory shown, bool compact, std::uint8_t page = directory_pages::kContacts);
    const ShownDirectory& shown() const { return shown_; }
    // The row in view with this objectName, none when it is not in view.
    DirectoryRow* find_row(const QString& id) const;

  private:
    friend class DirectoryRow;
    void bind_row(QWidget& widget, std::size_t index);
    void row_clicked(std::size_t index);
    // The entry's menu, at `global` or, with none, under `button`.
    void open_entry_menu(std::size_t index, QWidget& button, std::optional<QPoint> global);

    WindowServices& services_;
    DirectoryFeature& directory_;
    ShownDirectory shown_;
    bool compact_ = false;
    std::uint8_t page_ = directory_pages::kContacts;
};

}  // namespace mirvok::window
