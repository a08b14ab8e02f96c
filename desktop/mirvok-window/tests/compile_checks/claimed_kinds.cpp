// A feature routed through the window's event table. Built with MIRVOK_FORGET_HANDLER, it claims
// a kind it has no handler for, which the build must refuse; built without, it must build.
#include "mirvok-window/event_routes.hpp"

namespace mirvok::window {

struct LineFeature {
    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::LineProbed, K::LineConfirmed>;

    int seen = 0;
    void on(const E::LineProbed&) { ++seen; }
#ifndef MIRVOK_FORGET_HANDLER
    Route on(const E::LineConfirmed&) {
        return Route::Done;
    }
#endif
};

Route route_line_event(core::WorkerEvent& event) {
    LineFeature feature;
    return route_event(event, feature);
}

}  // namespace mirvok::window
