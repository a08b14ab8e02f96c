// Each thread's dispatch of requests, generated from the request list and checked by the build.
//
// `serve_request<route, Result>(state, slot)` switches on the kind of the request in `slot` and
// calls the thread's `handle(state, request)` overload for it, found by argument-dependent
// lookup. A handler takes the typed request (`const Kind&` or `Kind&`) or, when it keeps the
// request, `Owned<Kind>`. Every kind the list routes to `route` must have a handler: one without
// fails to build. A kind routed elsewhere is served where the thread has a handler for it (the
// main loop answers the history loads that the local-history thread hands back) and otherwise
// gives `Result()`, as does a number outside the list.
#pragma once

#include <memory>
#include <type_traits>

#include "mirvok-core/vocabulary/request.hpp"

namespace mirvok::core {

enum class RequestRoute : std::uint8_t {
    Main,
    ReadState,
    Avatars,
    GroupStatus,
    LocalHistory,
    QrPoll,
    Media,
    Voice,
    Realtime
};

template <class Kind>
using Owned = OwnedAs<Kind, WorkerRequest>;

// `visit(route, std::type_identity<WorkerRequest::Name>{})` for the kind, with the route as a
// `std::integral_constant<RequestRoute, ...>`: the one switch the router and every thread's
// dispatch share. `Result()` for a number outside the list.
template <class Result, class Visit>
Result visit_routed_kind(WorkerRequestKind kind, Visit&& visit) {
    switch (kind) {
#define MIRVOK_REQUEST_VISIT_ROUTED(unused, number, name, route)                  \
    case WorkerRequestKind::name:                                                 \
        return visit(std::integral_constant<RequestRoute, RequestRoute::route>{}, \
                     std::type_identity<WorkerRequest::name>{});
        MIRVOK_WORKER_REQUEST_LIST(MIRVOK_REQUEST_VISIT_ROUTED, ~)
#undef MIRVOK_REQUEST_VISIT_ROUTED
    }
    return Result();
}

template <RequestRoute here, class Result, class State>
Result serve_request(State& state, std::unique_ptr<WorkerRequest>& slot) {
    return visit_routed_kind<Result>(
        slot->kind(), [&]<RequestRoute routed, class Kind>(
                          std::integral_constant<RequestRoute, routed>, std::type_identity<Kind>) {
            auto& request = static_cast<Kind&>(*slot);
            if constexpr (requires { handle(state, request); }) {
                return static_cast<Result>(handle(state, request));
            } else if constexpr (requires { handle(state, Owned<Kind>(slot)); }) {
                return static_cast<Result>(handle(state, Owned<Kind>(slot)));
            } else {
                static_assert(here != routed,
                              "a request kind routed to this thread has no handler here");
                return Result();
            }
        });
}

}  // namespace mirvok::core
