#include "mirvok-window/reminders/reminders_feature.hpp"

namespace mirvok::window {

void RemindersFeature::on(const E::RemindersCompleted& event) {
    for (std::uint64_t id : event.reminder_ids) {
        reminders_completing.erase(id);
    }
}

}  // namespace mirvok::window
