// The reminders whose completion the user asked for and the worker has not yet reported done; a
// completion report takes its reminders out.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

class RemindersFeature {
  public:
    explicit RemindersFeature(WindowServices&) {}

    std::unordered_set<std::uint64_t> reminders_completing;

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::RemindersCompleted>;
    void on(const E::RemindersCompleted& event);
};

}  // namespace mirvok::window
