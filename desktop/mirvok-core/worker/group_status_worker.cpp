/*
 * Serves the group-status requests one after another on their own thread, keeping a client in a
 * slot that lasts for the whole loop. Each round copies the sign-in record, runs the check with a
 * client for that copy, and then sends either the result or, after a rejected sign-in, a request
 * to connect again.
 */
#include "mirvok-core/worker/group_status_worker.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "mirvok-core/vocabulary/request_dispatch.hpp"
#include "mirvok-core/worker/jobs/group_attachment_jobs.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

// The thread's one kind; any other ends the thread.
struct StatusChecks {};

std::optional<std::uint64_t> handle(StatusChecks&, const WorkerRequest::CheckGroupStatus& check) {
    return check.connection;
}

}  // namespace

void run_group_status_worker(GroupStatusStart start) {
    ApiClientThreadSlot slot;
    while (auto request = start.requests.receive()) {
        StatusChecks checks;
        const std::optional<std::uint64_t> checked =
            serve_request<RequestRoute::GroupStatus, std::optional<std::uint64_t>>(checks,
                                                                                   *request);
        if (!checked || queue_ended(start.requests)) {
            return;
        }
        const std::uint64_t connection = *checked;
        // The copy outlives this call, so the check runs outside it, and the record the client was
        // built for can be compared with the slot afterwards.
        auto used = start.sign_in->with([](const auto& record) { return record; });
        auto client = clone_shared_api_client(slot, used);
        if (!client) {
            continue;
        }
        GroupStatusResult result =
            check_group_status(client->get(), start.scope, start.realtime, start.events);
        if (queue_ended(start.requests)) {
            return;
        }
        // A 401 counts only if the slot still holds the same record. After a newer sign-in it says
        // nothing about the current credentials, and the result goes out as usual.
        const bool rejected = start.sign_in->with([&](const auto& record) {
            if (record != used || !slot.client->unauthorized()) {
                return false;
            }
            slot.client.reset();  // the next check builds a client without the flag
            return true;
        });
        if (rejected) {
            start.session_stop->store(true);
            post_request(start.main_requests, std::make_unique<WorkerRequest::Connect>());
            continue;
        }
        RealtimeCommand answer{RealtimeCommand::GroupStatusChecked{
            std::move(result.left), std::move(result.usable), connection}};
        if (!send_realtime_command_blocking(start.realtime, std::move(answer))) {
            return;
        }
    }
}

}  // namespace mirvok::core
