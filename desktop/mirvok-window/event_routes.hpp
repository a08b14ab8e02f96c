// The one table that hands a worker event to the window's features by kind, generated from the
// event kind list. A feature names the kinds it takes:
//
//     using Claims = EventClaims<core::WorkerEventKind::LineProbed, ...>;
//
// and has one `on(core::WorkerEvent::LineProbed&)` (or const&) per claimed kind, answering
// `Route::Done` to end the event's handling there, or `Route::Next` (or nothing) to pass it on.
// A claimed kind without its handler does not compile; a feature never sees a kind it does not
// claim. The features of one `route_event` call are offered the event in the order given.
#pragma once

#include <type_traits>

#include "mirvok-core/vocabulary/event.hpp"

namespace mirvok::window {

enum class Route : bool { Next, Done };

template <core::WorkerEventKind... Kinds>
struct EventClaims {
    static constexpr bool has(core::WorkerEventKind kind) { return ((kind == Kinds) || ...); }
};

template <class Feature, class Event>
concept HandlesEvent = requires(Feature& feature, Event& event) {
    feature.on(event);
};

namespace routes {

template <core::WorkerEventKind Kind, class Feature, class Event>
Route offer(Feature& feature, Event& event) {
    if constexpr (!std::remove_cvref_t<Feature>::Claims::has(Kind)) {
        return Route::Next;
    } else if constexpr (!HandlesEvent<Feature, Event>) {
        static_assert(HandlesEvent<Feature, Event>,
                      "a window feature claims an event kind that it has no handler for");
        return Route::Next;
    } else if constexpr (std::is_void_v<decltype(feature.on(event))>) {
        feature.on(event);
        return Route::Next;
    } else {
        return feature.on(event);
    }
}

// Offers the event to each feature in turn until one answers `Route::Done`.
template <core::WorkerEventKind Kind, class Event, class... Features>
Route offer_all(Event& event, Features&... features) {
    Route route = Route::Next;
    static_cast<void>((((route = offer<Kind>(features, event)) == Route::Next) && ...));
    return route;
}

}  // namespace routes

template <class... Features>
Route route_event(core::WorkerEvent& event, Features&&... features) {
    switch (event.kind()) {
#define MIRVOK_ROUTE_KIND(number, name)                        \
    case core::WorkerEventKind::name:                          \
        return routes::offer_all<core::WorkerEventKind::name>( \
            static_cast<core::WorkerEvent::name&>(event), features...);
        MIRVOK_WORKER_EVENT_KINDS(MIRVOK_ROUTE_KIND)
#undef MIRVOK_ROUTE_KIND
    }
    return Route::Next;
}

}  // namespace mirvok::window
