// The real-time loop's dispatch of the events the library's callbacks post, generated from the
// event list: `visit_routed_event(kind, visit)` calls `visit(route, std::type_identity<Kind>{})`
// with the kind's route as a `std::integral_constant<EventRoute, ...>`, so the loop calls its
// handler for every kind routed to it and passes the rest on; a Realtime kind without a handler
// there does not build.
#pragma once

#include <cstdint>
#include <type_traits>

#include "mirvok-core/vocabulary/event_base.hpp"

namespace mirvok::core {

enum class EventRoute : std::uint8_t { Window, Realtime };

template <class Kind>
using OwnedEvent = OwnedAs<Kind, WorkerEvent>;

template <class Visit>
void visit_routed_event(WorkerEventKind kind, Visit&& visit) {
    switch (kind) {
#define MIRVOK_EVENT_VISIT_ROUTED(unused, number, name, family, route) \
    case WorkerEventKind::name:                                        \
        visit(std::integral_constant<EventRoute, EventRoute::route>{}, \
              std::type_identity<WorkerEvent::name>{});                \
        return;
        MIRVOK_WORKER_EVENT_LIST(MIRVOK_EVENT_VISIT_ROUTED, ~)
#undef MIRVOK_EVENT_VISIT_ROUTED
    }
}

}  // namespace mirvok::core
