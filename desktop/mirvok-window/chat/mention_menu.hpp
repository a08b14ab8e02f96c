// The composer's @-mention pieces: who can be mentioned in a group (its members except the
// signed-in user and members on the group blacklist, in member order), the dropdown menu of the
// mention button ("所有人" first, then one entry per candidate under its display name), and the
// chip of one chosen mention ("remove-mention-{uid}", "@{name} ×", disabled while a send is in
// flight). The pieces only hand the user's choice to the given handlers. UI thread only.
#pragma once

#include <QString>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvok-core/records/directory.hpp"

class QMenu;
class QWidget;

namespace mirvok::components {
class Button;
}

namespace mirvok::window {

// (user id, display name), the form of the composer's chosen mentions.
using Mention = std::pair<std::string, std::string>;

std::vector<Mention> collect_mention_candidates(std::span<const core::DirectoryEntry> members,
                                                std::string_view own_uid);

struct MentionMenuHandlers {
    std::function<void()> everyone;
    std::function<void(const Mention&)> member;
};

// A new menu (object name "mention-member-menu"); the caller pops it up.
QMenu* build_mention_menu(const std::vector<Mention>& candidates, MentionMenuHandlers handlers,
                          QWidget* parent);

// "remove-mention-" + the user id.
QString mention_chip_id(const std::string& uid);

// `remove` is called with the chip's user id when it is clicked.
components::Button* render_mention_chip(const Mention& mention, bool send_in_flight,
                                        std::function<void(const std::string&)> remove,
                                        QWidget* parent);

}  // namespace mirvok::window
