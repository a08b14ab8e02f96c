// The directory's part of the worker events; each passes on to the reducer.
#include <QLineEdit>

#include "mirvok-window/directory/directory_feature.hpp"

namespace mirvok::window {

using core::WorkerEvent;
using core::WorkerRequest;

// Leaving kRequested also lets reload_directory() submit again.
void DirectoryFeature::on(const WorkerEvent::DirectoryLoaded&) {
    directory_load_state = directory_load::kLoaded;
}

void DirectoryFeature::on(const WorkerEvent::FriendRequestsLoaded&) {
    friend_request_error.reset();
}

// The entry goes on success and failure alike; otherwise a failed answer would keep blocking new
// answers and deletions for that user.
void DirectoryFeature::on(const WorkerEvent::FriendRequestAnswered& event) {
    pending_friend_answers.erase(event.user_id);
    if (event.status) {
        friend_request_error.reset();
    } else {
        friend_request_error = event.status.error();
    }
}

// Submits directly and not through post_friend_request_command, so a refusal sets the connection's
// flag and leaves the page's error line alone.
void DirectoryFeature::load_friend_requests_again() {
    account_.connection.friend_requests_load_failed =
        !services_.submit(std::make_unique<WorkerRequest::LoadFriendRequests>());
}

void DirectoryFeature::on(const WorkerEvent::FriendRequestReceived&) {
    load_friend_requests_again();
}

// Bypasses reload_directory(), so the refresh is submitted even while a load is pending. The load
// state stays as it is, and the blacklist is not loaded again.
void DirectoryFeature::on(const WorkerEvent::DirectoryChanged&) {
    services_.submit(std::make_unique<WorkerRequest::RefreshDirectory>());
    load_friend_requests_again();
}

void DirectoryFeature::on(const WorkerEvent::FriendDeleted&) {
    friend_removal_busy = false;
}

void DirectoryFeature::on(const WorkerEvent::FriendRemarkSaved&) {
    remark_saving = false;
}

// The page changes only if the form is still shown, since the user may have moved on while the
// worker was busy. It changes before the name is cleared, so the input's textChanged handler sees
// another page and requests no render.
void DirectoryFeature::on(const WorkerEvent::GroupCreated&) {
    new_group_selection.clear();
    if (directory_page == directory_pages::kCreateGroup) {
        directory_page = directory_pages::kContacts;
    }
    if (group_name_input_) {
        group_name_input_->clear();
    }
}

// Failures lower the same flags as the success events, so a failed remark or removal does not look
// busy forever. A failed refresh leaves kRequested, which allows another load. Other scopes change
// nothing here.
void DirectoryFeature::on(const WorkerEvent::OperationFailed& event) {
    using core::OperationScope;
    if (event.scope == OperationScope::DirectoryRefresh) {
        directory_load_state = directory_load::kFailed;
    } else if (event.scope == OperationScope::FriendInvites) {
        friend_request_error = event.message;
    } else if (event.scope == OperationScope::FriendRemark) {
        remark_saving = false;
    } else if (event.scope == OperationScope::RemoveFriend) {
        friend_removal_busy = false;
    }
}

}  // namespace mirvok::window
