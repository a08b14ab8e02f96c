// A directory entry's details: opening them, editing a friend's remark, sharing a person's card,
// and keeping the remark input in step with a reloaded directory.
//
// `open_entry_detail` (nothing while a send is in flight, nor for a kind other than person or
// group) opens the entry's conversation (listed first when it is not yet), then: a person's
// read-receipt error is cleared and, when the conversation was already open and no change is
// pending, its setting reloaded (73); a stale details window leaves its slot; a group with no
// details and no group page window open starts with an empty member search and, when already open,
// reloads its profile (51) and members (49); the directory reloads unless it is loading; the
// details window ("用户详情" / "群资料") opens on the next turn, an open one raised.
// `edit_friend_remark` does that for a friend, then puts the focus into the remark input on the
// next turn while the friend is still open and no remark is being saved. Sharing opens the main
// window's share dialog; asked from a utility window, that window's slot is forgotten, it closes
// and the main window is activated.
//
// `apply_user_detail` runs before the model takes a new directory: while a person's details are
// open and no remark is being saved, an input still showing the old remark shows the new one.
// UI thread only.
#pragma once

#include <QObject>
#include <QWidget>

#include <string>

#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok-window/directory/entry_menu.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/settings/receipt_setting_feature.hpp"
#include "mirvok-window/utility_windows.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

class EntryDetailFeature {
  public:
    // Gives the directory's rows their menu and a person's details window its page.
    EntryDetailFeature(WindowServices& services, WorkspaceFeature& workspace,
                       DirectoryFeature& directory, ReceiptSettingFeature& receipt_setting,
                       UtilityWindowsFeature& utility_windows);
    ~EntryDetailFeature();
    EntryDetailFeature(const EntryDetailFeature&) = delete;
    EntryDetailFeature& operator=(const EntryDetailFeature&) = delete;

    void open_entry_detail(const ConversationKey& key);
    // The page's read-receipt switch and its reload after a failure (73: queued, the error and
    // status are cleared; refused, the busy status).
    void set_read_receipt_setting(const ConversationKey& key, bool enabled);
    void reload_read_receipt_setting(const ConversationKey& key);
    const ReceiptSettingFeature& receipt_setting() const { return receipt_setting_; }
    void edit_friend_remark(const ConversationKey& key);
    // `from` is the utility window that asks, none for the main window.
    void share_contact_card(const ConversationKey& person, const std::string& name,
                            QWidget* from = nullptr);
    // The entry's menu items, acting on this feature while it lives.
    void build_directory_entry_menu(QMenu& menu, const ConversationKey& key,
                                    const std::string& name);

    void apply_user_detail(const core::WorkerEvent::DirectoryLoaded& event);

    using Claims = EventClaims<core::WorkerEventKind::DirectoryLoaded>;
    void on(const core::WorkerEvent::DirectoryLoaded& event) { apply_user_detail(event); }

  private:
    WindowServices& services_;
    WorkspaceFeature& workspace_;
    DirectoryFeature& directory_;
    ReceiptSettingFeature& receipt_setting_;
    UtilityWindowsFeature& utility_windows_;
    // Deferred steps and menu items die with the feature.
    QObject context_;
};

}  // namespace mirvok::window
