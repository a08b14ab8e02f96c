#include "mirvok-core/worker/reminder_bot_requests.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mirvok-core/messages/reactions_bots.hpp"
#include "mirvok-core/messages/search_reminders.hpp"
#include "mirvok-core/worker/directory_requests.hpp"

namespace mirvok::core {

namespace {

constexpr std::uint8_t kButtonAnswered = 0;
constexpr std::uint8_t kButtonFailed = 1;

Outcome failure(std::string text) {
    return outcome_failure(OperationScope::Reminders, std::move(text));
}

expected<void, std::string> complete(ApiClient& client, const std::vector<std::uint64_t>& ids) {
    const std::vector<std::int64_t> numbers(ids.begin(), ids.end());
    return complete_reminders(client, numbers);
}

Outcome sync(DispatchState& state, const WorkerRequest::SyncReminders& request) {
    if (!state.client) {
        return failure(std::string(kSignInFirstText));
    }
    auto reminders = sync_reminders(*state.client, request.channel_ids);
    if (!reminders) {
        return failure(std::move(reminders.error()));
    }
    return Outcome{OperationScope::Reminders,
                   std::make_unique<WorkerEvent::RemindersLoaded>(std::move(*reminders))};
}

Outcome complete_one(DispatchState& state, const WorkerRequest::CompleteReminder& request) {
    if (!state.client) {
        return failure(std::string(kSignInFirstText));
    }
    if (auto done = complete(*state.client, {request.reminder_id}); !done) {
        return failure(std::move(done.error()));
    }
    return Outcome{OperationScope::Reminders, std::make_unique<WorkerEvent::RemindersChanged>()};
}

Outcome complete_many(DispatchState& state, WorkerRequest::CompleteReminders& request) {
    std::optional<std::string> text;
    if (!state.client) {
        text = std::string(kSignInFirstText);
    } else if (auto done = complete(*state.client, request.reminder_ids); !done) {
        text = std::move(done.error());
    }
    return Outcome{OperationScope::Reminders,
                   std::make_unique<WorkerEvent::RemindersCompleted>(
                       std::move(request.reminder_ids), std::move(text))};
}

Outcome press(DispatchState& state, WorkerRequest::PressBotButton& request) {
    auto answered = state.client
                        ? press_bot_button(*state.client, request.conversation, request.message_id,
                                           request.message_seq, request.button_id)
                        : unexpected(std::string(kSignInFirstText));
    const std::uint8_t flag = answered ? kButtonAnswered : kButtonFailed;
    std::string text = answered ? std::move(*answered) : std::move(answered.error());
    return Outcome{OperationScope::BotClick,
                   std::make_unique<WorkerEvent::BotButtonAnswered>(flag, std::move(text),
                                                                    std::move(request.message_id))};
}

void table_page(DispatchState& state, WorkerRequest::LoadBotTablePage& request) {
    expected<BotTablePage, std::string> page = unexpected(std::string(kSignInFirstText));
    if (state.client) {
        page = fetch_bot_table_page(*state.client, request.conversation, request.message_id,
                                    request.message_seq, request.page);
    }
    // A viewer that has gone refuses the page, which is then dropped.
    (void)request.reply.try_send(std::move(page));
    if (take_unauthorised(state)) {
        expire_session(state);
    }
}

}  // namespace

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SyncReminders& request) {
    return sync(state, request);
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::CompleteReminder& one) {
    return complete_one(state, one);
}

std::optional<Outcome> handle(DispatchState& state, WorkerRequest::CompleteReminders& many) {
    return complete_many(state, many);
}

std::optional<Outcome> handle(DispatchState& state, WorkerRequest::PressBotButton& button) {
    return press(state, button);
}

std::optional<Outcome> handle(DispatchState& state, WorkerRequest::LoadBotTablePage& table) {
    table_page(state, table);
    return std::nullopt;
}

}  // namespace mirvok::core
