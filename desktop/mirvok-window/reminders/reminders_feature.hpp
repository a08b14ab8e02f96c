// The reminders whose completion the user asked for and the worker has not yet reported done.
// `complete_reminders` sends each reminder id once until that report: ids already on their way
// are dropped first, nothing left sends nothing (and leaves the status text alone), an accepted
// request records its ids and empties the status text, a refused one records nothing and shows
// the busy text. A completion report takes its reminders out. UI thread only.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

class RemindersFeature {
  public:
    explicit RemindersFeature(WindowServices& services) : services_(services) {}

    std::unordered_set<std::uint64_t> reminders_completing;

    void complete_reminders(std::vector<std::uint64_t> reminder_ids);

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::RemindersCompleted>;
    void on(const E::RemindersCompleted& event);

  private:
    WindowServices& services_;
};

}  // namespace mirvok::window
