/*
 * Submits the directory's loads and friend-request commands to the worker and takes over the
 * inputs the frame built. Both submitting methods test the current state first and mark work as
 * under way only once the submit was accepted, so a refusal never blocks the next try. The worker
 * events handled by this class later clear those marks.
 */
#include "mirvok-window/directory/directory_feature.hpp"

#include <QLineEdit>

#include <algorithm>
#include <utility>

#include "mirvok-window/busy_texts.hpp"

namespace mirvok::window {

using core::WorkerRequest;

void DirectoryFeature::reload_directory() {
    if (directory_load_state == directory_load::kRequested) {
        return;
    }
    // The refresh decides the outcome: if it is refused, the other two loads are not tried. A
    // refused friend-request load only sets its flag, and a refused blacklist load is ignored.
    if (!services_.submit(std::make_unique<WorkerRequest::RefreshDirectory>())) {
        directory_load_state = directory_load::kFailed;
        return;
    }
    account_.connection.friend_requests_load_failed =
        !services_.submit(std::make_unique<WorkerRequest::LoadFriendRequests>());
    services_.submit(std::make_unique<WorkerRequest::LoadBlacklist>());
    directory_load_state = directory_load::kRequested;
}

// Loads pass straight to the submit; deletions and answers are checked first, and a dropped one
// leaves the error line unchanged.
void DirectoryFeature::post_friend_request_command(core::RequestPtr request) {
    // The answer that enters the in-flight map: the other user and the accept choice.
    std::optional<std::pair<std::string, bool>> answer_in_flight;
    if (const auto* removal = core::as<WorkerRequest::DeleteFriendRequest>(*request)) {
        // The map is keyed by user id, and delete_friend_request() puts that same id into the
        // command, so the two compare directly.
        if (pending_friend_answers.contains(removal->request_id)) {
            return;
        }
    } else if (const auto* answer = core::as<WorkerRequest::AnswerFriendRequest>(*request)) {
        const core::FriendRequest& asked = answer->request;
        if (pending_friend_answers.contains(asked.to_uid)) {
            return;
        }
        // The answer must still match a listed request with status 0. If the list now holds a
        // newer token for that user, an answer made from the older row is dropped.
        const bool waiting = std::ranges::any_of(
            services_.session_model().friend_request_list, [&](const core::FriendRequest& listed) {
                return listed.to_uid == asked.to_uid && listed.token == asked.token &&
                       listed.status == 0;
            });
        if (!waiting) {
            return;
        }
        // Copied out now because `asked` and `answer` point into the request, which is moved away
        // by the submit.
        answer_in_flight.emplace(asked.to_uid, answer->accept);
    }
    if (!services_.submit(std::move(request))) {
        friend_request_error = std::string(kBusyText);
        return;
    }
    friend_request_error.reset();
    if (answer_in_flight) {
        pending_friend_answers.insert(std::move(*answer_in_flight));
    }
}

// Keeps plain pointers to inputs owned elsewhere, so they must stay alive as long as this feature
// reads them.
void DirectoryFeature::attach_inputs(const DirectoryInputs& inputs) {
    directory_filter_input_ = &inputs.directory_filter;
    friend_search_input_ = &inputs.friend_search;
    group_name_input_ = &inputs.group_name;
    verification_note_input_ = &inputs.verification_note;
    friend_remark_input_ = &inputs.friend_remark;
    account_number_input_ = &inputs.account_number;
    nickname_input_ = &inputs.nickname;
    // The input is the connection's context: it goes with the view, before this record.
    QObject::connect(group_name_input_, &QLineEdit::textChanged, group_name_input_, [this] {
        // The name matters only to the create-group form, so edits made while another page is set
        // cause no render.
        if (directory_page == directory_pages::kCreateGroup) {
            services_.request_render();
        }
    });
    QObject::connect(directory_filter_input_, &QLineEdit::textChanged, directory_filter_input_,
                     [this] { services_.request_render(); });
}

}  // namespace mirvok::window
