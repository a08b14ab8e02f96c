// The fields of every request and event kind as values a program can walk: `KindFields<T>::list`
// is a tuple of `KindField`s (member pointer, name, secret flag) in the kind's order, built from
// the per-kind lists beside the kind lists, which the structs are generated from.
// `visit_request_kind` and `visit_event_kind` call a function with `std::type_identity<T>` for the
// kind's struct, so one generic function serves every kind; the kind must be one of the list's (as
// every constructed request or event's is).
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-core/vocabulary/request.hpp"

namespace mirvok::core {

template <class Owner, class T>
struct KindField {
    using Type = T;
    T Owner::*member;
    std::string_view name;
    bool secret;
};

namespace kind_fields_detail {
// `void (T)` carries a type with commas through a macro argument.
template <class T>
struct Unwrapped;
template <class T>
struct Unwrapped<void(T)> {
    using type = T;
};
struct Start {};
template <class... Fields>
constexpr std::tuple<Fields...> listed(Start, Fields... fields) {
    return {fields...};
}
}  // namespace kind_fields_detail

template <class Kind>
struct KindFields;

#define MIRVOK_KIND_FIELD(field, listed_type, is_secret)                                \
    , KindField<Kind, typename kind_fields_detail::Unwrapped<void listed_type>::type> { \
        &Kind::field, #field, is_secret                                                 \
    }
#define MIRVOK_REQUEST_FIELD_LIST(number, name)                                            \
    template <>                                                                            \
    struct KindFields<WorkerRequest::name> {                                               \
        using Kind = WorkerRequest::name;                                                  \
        static constexpr auto list = kind_fields_detail::listed(                           \
            kind_fields_detail::Start {} MIRVOK_REQUEST_FIELDS_##name(MIRVOK_KIND_FIELD)); \
    };
#define MIRVOK_EVENT_FIELD_LIST(number, name)                                            \
    template <>                                                                          \
    struct KindFields<WorkerEvent::name> {                                               \
        using Kind = WorkerEvent::name;                                                  \
        static constexpr auto list = kind_fields_detail::listed(                         \
            kind_fields_detail::Start {} MIRVOK_EVENT_FIELDS_##name(MIRVOK_KIND_FIELD)); \
    };
MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_FIELD_LIST)
MIRVOK_WORKER_EVENT_KINDS(MIRVOK_EVENT_FIELD_LIST)
#undef MIRVOK_EVENT_FIELD_LIST
#undef MIRVOK_REQUEST_FIELD_LIST
#undef MIRVOK_KIND_FIELD

template <class Kind>
inline constexpr std::size_t kKindFieldCount = std::tuple_size_v<decltype(KindFields<Kind>::list)>;

// `visit(std::type_identity<WorkerRequest::Name>{})` for the kind; the result of the call.
template <class Visit>
decltype(auto) visit_request_kind(WorkerRequestKind kind, Visit&& visit) {
    switch (kind) {
#define MIRVOK_REQUEST_VISIT(number, name) \
    case WorkerRequestKind::name:          \
        return visit(std::type_identity<WorkerRequest::name>{});
        MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_VISIT)
#undef MIRVOK_REQUEST_VISIT
    }
    std::unreachable();
}

template <class Visit>
decltype(auto) visit_event_kind(WorkerEventKind kind, Visit&& visit) {
    switch (kind) {
#define MIRVOK_EVENT_VISIT(number, name) \
    case WorkerEventKind::name:          \
        return visit(std::type_identity<WorkerEvent::name>{});
        MIRVOK_WORKER_EVENT_KINDS(MIRVOK_EVENT_VISIT)
#undef MIRVOK_EVENT_VISIT
    }
    std::unreachable();
}

}  // namespace mirvok::core
