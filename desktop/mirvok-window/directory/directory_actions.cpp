// The clicks of the contacts pane: header and menu, the friend pages, the rows.
#include <QLineEdit>

#include <algorithm>
#include <utility>

#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

using core::WorkerRequest;

namespace {

// A null input reads as empty text. The trimmed view points into `bytes`, so it is copied into a
// string of its own before `bytes` goes away.
std::string trimmed_input_text(const QLineEdit* input) {
    if (!input) {
        return {};
    }
    const QByteArray bytes = input->text().toUtf8();
    return std::string(
        utf8::trim(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

}  // namespace

// The page changes even when no load follows: reload_directory() returns at once while one is
// still pending.
void DirectoryFeature::open_directory_view(std::uint8_t page) {
    directory_page = page;
    reload_directory();
}

// Any action other than kCreateGroup leads to the add-friend page, with the focus on the account
// number input.
void DirectoryFeature::begin_directory_action(std::uint8_t action) {
    if (action == directory_pages::kCreateGroup) {
        directory_page = directory_pages::kCreateGroup;
        // Each entry to the page starts with no picks, whatever an earlier visit left.
        new_group_selection.clear();
        if (group_name_input_) {
            group_name_input_->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    directory_page = directory_pages::kAddFriend;
    if (account_number_input_) {
        account_number_input_->setFocus(Qt::OtherFocusReason);
    }
}

void DirectoryFeature::directory_back() {
    directory_page = directory_pages::kContacts;
    new_group_selection.clear();
}

void DirectoryFeature::toggle_directory_sort() {
    last_online_sort = !last_online_sort;
    if (last_online_sort) {
        reload_directory();
    }
}

void DirectoryFeature::search_user() {
    // Trimmed text is tested and sent, so blanks alone post nothing.
    std::string keyword = trimmed_input_text(account_number_input_);
    if (keyword.empty()) {
        return;
    }
    services_.post_command(std::make_unique<WorkerRequest::SearchUser>(std::move(keyword)));
}

// The note is read at click time and may be empty; that does not hold the request back.
void DirectoryFeature::apply_friend(const FriendCandidate& candidate) {
    services_.post_command(std::make_unique<WorkerRequest::ApplyFriend>(
        candidate, trimmed_input_text(verification_note_input_)));
}

void DirectoryFeature::reload_friend_requests() {
    post_friend_request_command(std::make_unique<WorkerRequest::LoadFriendRequests>());
}

// Goes through the shared gate, which drops the answer if one for the same user is in flight or
// the request is no longer waiting.
void DirectoryFeature::answer_friend_request(const core::FriendRequest& request, bool accept) {
    post_friend_request_command(
        std::make_unique<WorkerRequest::AnswerFriendRequest>(accept, request));
}

void DirectoryFeature::delete_friend_request(const std::string& to_uid) {
    post_friend_request_command(std::make_unique<WorkerRequest::DeleteFriendRequest>(to_uid));
}

void DirectoryFeature::set_blacklisted(const ConversationKey& user, bool add) {
    services_.post_command(std::make_unique<WorkerRequest::SetUserBlacklisted>(add, user));
}

// The flag is raised only when the command was accepted, because it takes a later event to lower
// it: FriendRemarkSaved, or OperationFailed with the FriendRemark scope. An empty remark is sent
// like any other.
void DirectoryFeature::save_friend_remark(const ConversationKey& friend_key) {
    if (services_.post_command(std::make_unique<WorkerRequest::SetFriendRemark>(
            friend_key, trimmed_input_text(friend_remark_input_)))) {
        remark_saving = true;
    }
}

// An empty optional differs from every key, so a first click always arms. Clicking A and then B
// arms B in place of A, and only another click on B posts the removal.
void DirectoryFeature::remove_friend(const ConversationKey& friend_key) {
    if (pending_friend_removal != friend_key) {
        pending_friend_removal = friend_key;
        return;
    }
    // Disarmed before the post, so after a refused command the removal takes two clicks again.
    pending_friend_removal.reset();
    if (services_.post_command(std::make_unique<WorkerRequest::DeleteFriend>(friend_key))) {
        friend_removal_busy = true;
    }
}

// Returns early for a listed key, so repeated clicks do not add a second row.
void DirectoryFeature::list_conversation(const ConversationKey& key) {
    const session::SessionModel& session = services_.session_model();
    if (std::ranges::any_of(session.conversation_rows,
                            [&](const core::ConversationSummary& row) { return row.key == key; })) {
        return;
    }
    const auto entry =
        std::ranges::find(session.directory_entries, key, &core::DirectoryEntry::key);
    core::ConversationSummary row;
    row.key = key;
    // A key missing from the directory entries falls back to its channel id, so the row still has
    // a title.
    row.title = entry != session.directory_entries.end() ? entry->name : key.channel_id;
    services_.bookkeeping().append_conversation_row(std::move(row));
}

void DirectoryFeature::activate_directory_entry(const ConversationKey& key, std::uint8_t page,
                                                bool text_selected, int window_width) {
    if (text_selected) {
        return;
    }
    // Only persons can be picked. Another kind of entry clicked on this page falls through and
    // opens as a chat.
    if (page == directory_pages::kCreateGroup && key.kind == kPersonConversation) {
        // erase() returns the number removed: 1 means the person was picked and is now unpicked, 0
        // means not picked yet, so the id is inserted.
        if (!new_group_selection.erase(key.channel_id)) {
            new_group_selection.insert(key.channel_id);
        }
        return;
    }
    list_conversation(key);
    services_.select_conversation(key, false, false);
    // Checked after the selection, so the view changes only if the chat really is open. A width of
    // 539 switches, 540 does not.
    if (services_.session_model().is_open(key) && window_width < kDirectoryNarrowWidth) {
        workspace_.nav_view = 0;
    }
}

}  // namespace mirvok::window
