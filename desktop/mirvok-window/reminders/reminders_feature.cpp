#include "mirvok-window/reminders/reminders_feature.hpp"

#include <memory>
#include <string>

#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/window_lists.hpp"

namespace mirvok::window {

void RemindersFeature::complete_reminders(std::vector<std::uint64_t> reminder_ids) {
    drop_ids_in_set(reminder_ids, reminders_completing);
    if (reminder_ids.empty()) {
        return;
    }
    if (!services_.submit(std::make_unique<core::WorkerRequest::CompleteReminders>(reminder_ids))) {
        services_.show_status(std::string(kBusyText));
        services_.request_render();
        return;
    }
    services_.show_status({});
    reminders_completing.insert(reminder_ids.begin(), reminder_ids.end());
    services_.request_render();
}

void RemindersFeature::on(const E::RemindersCompleted& event) {
    for (std::uint64_t id : event.reminder_ids) {
        reminders_completing.erase(id);
    }
}

}  // namespace mirvok::window
