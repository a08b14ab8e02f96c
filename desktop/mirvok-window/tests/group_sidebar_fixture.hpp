// A shown window with an open group whose sidebar the toggle opened, on the fake worker, and a
// few members; shared by the sidebar's and the announcement editor's tests.
#pragma once

#include <QCoreApplication>
#include <QLineEdit>
#include <QStringList>

#include <string>
#include <vector>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat/uniform_list.hpp"
#include "mirvok-window/chat/workspace.hpp"
#include "mirvok-window/groups/group_sidebar.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok-window/window_shell.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {

using components::Button;
using components::ElidedLabel;
using components::TextBlock;

// Supplies the sidebar tests with ready member records and with a signed-in window whose group
// sidebar is already open. Constructing Sidebar goes the way a user would: sign in, select the
// group, click the toggle. A test then writes session or feature state through the helpers, calls
// settle() so that the window renders it, and reads the widgets back by object name. profile() and
// members() only store data, while type() settles by itself.
inline core::DirectoryEntry sidebar_member(std::string uid, std::string name, std::uint8_t role = 0,
                                           bool suspended = false) {
    core::DirectoryEntry m;
    m.key = {std::move(uid), kPersonConversation};
    m.name = std::move(name);
    m.role = role;
    m.suspended = suspended;
    return m;
}

inline std::vector<core::DirectoryEntry> some_members() {
    // Tests rely on these positions: index 3 is the suspended entry, which gets no row, so five
    // entries give four rows; index 4 is kMe, the one found by its remark.
    std::vector<core::DirectoryEntry> members = {
        sidebar_member("u-owner", "王群主", core::kGroupRoleOwner),
        sidebar_member("u-admin", "Admin Li", core::kGroupRoleAdministrator),
        sidebar_member("u-bot", "天气 Bot"),
        sidebar_member("u-gone", "已拉黑", 0, true),
        sidebar_member(kMe, "我"),
    };
    members[2].is_robot = true;
    members[4].remark = "备注名";
    return members;
}

// A signed-in window with the group open and its sidebar shown.
struct Sidebar {
    // Must stay declared before chat, which is bound to what f.open() returns; members initialise
    // in declaration order.
    WindowFixture f;
    ChatWindow& chat;

    explicit Sidebar(int width = 1200, int height = 700) : chat(f.open()) {
        f.sign_in({kPeer, kGroup});
        chat.session.conversation_rows[1].title = "项目群";
        chat.session.connection_state = session::kConnected;
        f.window->resize(width, height);
        f.window->show();
        chat.select_conversation(kGroup, false, true);
        settle();
        find<Button>("group-sidebar-toggle")->click();
        settle();
    }
    void settle() {
        chat.request_render();
        // Several passes, because handling one event may post further ones; the count is fixed and
        // does not wait for an idle queue.
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
        }
    }
    template <class W>
    W* find(const QString& name) {
        return f.window->findChild<W*>(name);
    }
    bool shown(const char* name) {
        auto* widget = find<QWidget>(QString::fromUtf8(name));
        return widget != nullptr && widget->isVisibleTo(f.window.get());
    }
    // The block must exist, since the pointer is used unchecked.
    QString text(const char* name) { return find<TextBlock>(QString::fromUtf8(name))->text(); }
    GroupSidebarFeature& feature() { return chat.features().group_sidebar; }
    GroupSidebar& view() { return chat.shell()->workspace().message_pane().group_sidebar(); }
    void profile(std::string notice, std::uint8_t role = core::kGroupRoleOwner) {
        core::GroupSettings settings;
        settings.notice = std::move(notice);
        settings.role = role;
        chat.session.group_states[kGroup] = settings;
    }
    void members(std::vector<core::DirectoryEntry> list) {
        // An empty list still creates the entry, which the sidebar tells apart from a group
        // without one.
        chat.session.group_members[kGroup] = std::move(list);
    }
    void type(const QString& query) {
        feature().member_search_input()->setText(query);
        settle();
    }
    // The names of the rows in view, top first.
    QStringList row_names() {
        QStringList names;
        UniformList& list = view().member_list();
        // The last index is inclusive, so an empty list has to be stopped by the row_count()
        // check.
        for (std::size_t i = list.first_visible_index();
             list.row_count() > 0 && i <= list.last_visible_index(); ++i) {
            if (QWidget* row = list.row_widget(i)) {
                names << row->findChild<ElidedLabel*>("sidebar-member-name")->text();
            }
        }
        return names;
    }
};

}  // namespace mirvok::window::test
