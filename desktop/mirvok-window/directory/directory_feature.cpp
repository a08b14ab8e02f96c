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
    if (!services_.submit(std::make_unique<WorkerRequest::RefreshDirectory>())) {
        directory_load_state = directory_load::kFailed;
        return;
    }
    account_.connection.friend_requests_load_failed =
        !services_.submit(std::make_unique<WorkerRequest::LoadFriendRequests>());
    services_.submit(std::make_unique<WorkerRequest::LoadBlacklist>());
    directory_load_state = directory_load::kRequested;
}

void DirectoryFeature::post_friend_request_command(core::RequestPtr request) {
    // The id that enters the in-flight map, with the accept choice.
    std::optional<std::pair<std::string, bool>> in_flight;
    if (const auto* removal = core::as<WorkerRequest::DeleteFriendRequest>(*request)) {
        if (friend_requests_in_flight.contains(removal->request_id)) {
            return;
        }
        in_flight.emplace(removal->request_id, false);
    } else if (const auto* answer = core::as<WorkerRequest::AnswerFriendRequest>(*request)) {
        const std::string& token = answer->request.token;
        if (friend_requests_in_flight.contains(token)) {
            return;
        }
        const bool waiting = std::ranges::any_of(
            services_.session_model().friend_request_list, [&](const core::FriendRequest& listed) {
                return listed.token == token && listed.to_uid == answer->request.to_uid &&
                       listed.status == 0;
            });
        if (!waiting) {
            return;
        }
        in_flight.emplace(token, answer->accept);
    }
    if (!services_.submit(std::move(request))) {
        friend_request_status = std::string(kBusyText);
        return;
    }
    friend_request_status.reset();
    if (in_flight) {
        friend_requests_in_flight.insert(std::move(*in_flight));
    }
}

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
        if (directory_page == 2) {
            services_.request_render();
        }
    });
}

}  // namespace mirvok::window
