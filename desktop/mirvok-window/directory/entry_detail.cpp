#include "mirvok-window/directory/entry_detail.hpp"

#include <QLineEdit>
#include <QMetaObject>

#include <algorithm>
#include <memory>

#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/chat/forward_dialog_feature.hpp"
#include "mirvok-window/directory/user_detail_page.hpp"
#include "mirvok-window/secondary_windows.hpp"

namespace mirvok::window {

using core::WorkerRequest;

namespace {

const core::DirectoryEntry* directory_entry(const session::SessionModel& session,
                                            const ConversationKey& key) {
    const auto found =
        std::ranges::find(session.directory_entries, key, &core::DirectoryEntry::key);
    return found == session.directory_entries.end() ? nullptr : &*found;
}

std::string remark_of(std::span<const core::DirectoryEntry> entries, const ConversationKey& key) {
    const auto found = std::ranges::find(entries, key, &core::DirectoryEntry::key);
    return found != entries.end() && found->remark ? *found->remark : std::string();
}

}  // namespace

EntryDetailFeature::EntryDetailFeature(WindowServices& services, WorkspaceFeature& workspace,
                                       DirectoryFeature& directory,
                                       ReceiptSettingFeature& receipt_setting,
                                       UtilityWindowsFeature& utility_windows)
    : services_(services),
      workspace_(workspace),
      directory_(directory),
      receipt_setting_(receipt_setting),
      utility_windows_(utility_windows) {
    directory_.build_entry_menu = [this](QMenu& menu, const ConversationKey& key,
                                         const std::string& name) {
        build_directory_entry_menu(menu, key, name);
    };
    utility_windows_.person_details_page = [this](const ConversationKey& person, QWidget* parent) {
        return new UserDetailPage(utility_windows_, *this, person, parent);
    };
}

EntryDetailFeature::~EntryDetailFeature() {
    directory_.build_entry_menu = nullptr;
    utility_windows_.person_details_page = nullptr;
}

void EntryDetailFeature::set_read_receipt_setting(const ConversationKey& key, bool enabled) {
    receipt_setting_.toggle_read_receipts(key, enabled);
}

void EntryDetailFeature::reload_read_receipt_setting(const ConversationKey& key) {
    if (services_.post_command(std::make_unique<WorkerRequest::LoadReadReceiptSetting>(key))) {
        receipt_setting_.receipt_setting_error.reset();
    }
    services_.request_render();
}

void EntryDetailFeature::open_entry_detail(const ConversationKey& key) {
    const session::SessionModel& session = services_.session_model();
    if (session.send_pending ||
        (key.kind != kPersonConversation && key.kind != kGroupConversation)) {
        return;
    }
    const bool already_open = session.is_open(key);
    if (!already_open) {
        // Listed first, the header names the conversation it opens.
        directory_.list_conversation(key);
        services_.select_conversation(key, false, false);
    }
    if (key.kind == kPersonConversation) {
        receipt_setting_.receipt_setting_error.reset();
        if (already_open && !receipt_setting_.pending_receipt_setting) {
            services_.post_command(std::make_unique<WorkerRequest::LoadReadReceiptSetting>(key));
        }
    }
    const UtilityWindowKind details = utility_kind(UtilityKind::Details, 0, key);
    WindowSlot& details_slot = utility_windows_.slot(details);
    // A details window that went away leaves its slot.
    if (details_slot.open_window() == nullptr) {
        details_slot.take();
    }
    bool group_page_open = false;
    for (std::uint8_t page = 0; page < kGroupPages && !group_page_open; ++page) {
        group_page_open =
            utility_windows_.utility_window(utility_kind(UtilityKind::GroupPage, page, key));
    }
    if (key.kind == kGroupConversation && details_slot.open_window() == nullptr &&
        !group_page_open) {
        if (QLineEdit* search = utility_windows_.member_filter_input()) {
            search->clear();
        }
        if (already_open) {
            services_.post_command(std::make_unique<WorkerRequest::LoadGroupProfile>(key));
            services_.post_command(std::make_unique<WorkerRequest::LoadGroupMembers>(key));
        }
    }
    directory_.reload_directory();
    utility_windows_.open_utility_window(details);
    services_.request_render();
}

void EntryDetailFeature::edit_friend_remark(const ConversationKey& key) {
    const session::SessionModel& session = services_.session_model();
    if (session.send_pending || directory_entry(session, key) == nullptr) {
        return;
    }
    open_entry_detail(key);
    // Queued after the window's opening, which the step above queued.
    QMetaObject::invokeMethod(
        &context_,
        [this, key] {
            const session::SessionModel& now = services_.session_model();
            if (!now.is_open(key) || directory_.remark_saving ||
                directory_entry(now, key) == nullptr) {
                return;
            }
            QWidget* window =
                utility_windows_.utility_window(utility_kind(UtilityKind::Details, 0, key));
            if (window == nullptr) {
                return;
            }
            bring_viewer_forward(window);
            directory_.friend_remark_input()->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void EntryDetailFeature::share_contact_card(const ConversationKey& person, const std::string& name,
                                            QWidget* from) {
    open_forward_dialog(services_, workspace_, directory_, SharedContactCard{person, name});
    if (from == nullptr) {
        return;
    }
    // The asking window's slot forgets it before it closes.
    for (const UtilityWindowKind& kind :
         {utility_kind(UtilityKind::Details, 0, person), utility_kind(UtilityKind::CardDetails)}) {
        if (utility_windows_.slot(kind).open_window() == from) {
            utility_windows_.slot(kind).take();
        }
    }
    close_secondary_window(from);
    if (QWidget* main = services_.dialog_parent()) {
        bring_viewer_forward(main->window());
    }
}

void EntryDetailFeature::build_directory_entry_menu(QMenu& menu, const ConversationKey& key,
                                                    const std::string& name) {
    const EntryMenuActions actions{
        .open_detail = [this](const ConversationKey& k) { open_entry_detail(k); },
        .edit_remark = [this](const ConversationKey& k) { edit_friend_remark(k); },
        .share_card = [this](const ConversationKey& k,
                             const std::string& n) { share_contact_card(k, n); },
    };
    user_detail_menu(menu, &context_, actions, key, name);
}

void EntryDetailFeature::apply_user_detail(const core::WorkerEvent::DirectoryLoaded& event) {
    const session::SessionModel& session = services_.session_model();
    if (!session.open_conversation || session.open_conversation->kind != kPersonConversation ||
        directory_.remark_saving ||
        utility_windows_.utility_window(
            utility_kind(UtilityKind::Details, 0, *session.open_conversation)) == nullptr) {
        return;
    }
    const ConversationKey& person = *session.open_conversation;
    const std::string old_remark = remark_of(session.directory_entries, person);
    const std::string new_remark = remark_of(event.entries, person);
    QLineEdit* input = directory_.friend_remark_input();
    if (old_remark == new_remark || input == nullptr ||
        input->text() != QString::fromStdString(old_remark)) {
        return;
    }
    input->setText(QString::fromStdString(new_remark));
}

}  // namespace mirvok::window
