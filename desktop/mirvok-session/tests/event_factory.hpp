// An event of any kind with every field at its default value, for tables over kinds.
#pragma once

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

#include "mirvok-core/vocabulary/event.hpp"

namespace mirvok::session::test {

// Stands for any one argument: it becomes a default value of the parameter's type.
struct AnyField {
    template <class U>
    requires(!std::derived_from<U, core::WorkerEvent> && std::is_default_constructible_v<U>)
    operator U() const {
        return U{};
    }
};

template <class T, std::size_t... I>
std::unique_ptr<core::WorkerEvent> construct_with(std::index_sequence<I...>) {
    return std::make_unique<T>(((void)I, AnyField{})...);
}

template <class T, std::size_t N = 0>
std::unique_ptr<core::WorkerEvent> construct_default() {
    if constexpr (N > 12) {
        static_assert(N <= 12, "an event with more than 12 fields");
        return nullptr;
    } else if constexpr ([]<std::size_t... I>(std::index_sequence<I...>) {
                             return std::is_constructible_v<T, decltype((void)I, AnyField{})...>;
                         }(std::make_index_sequence<N>{})) {
        return construct_with<T>(std::make_index_sequence<N>{});
    } else {
        return construct_default<T, N + 1>();
    }
}

inline std::unique_ptr<core::WorkerEvent> default_event(core::WorkerEventKind kind) {
    switch (kind) {
#define MIRVOK_DEFAULT_EVENT(number, name) \
    case core::WorkerEventKind::name:      \
        return construct_default<core::WorkerEvent::name>();
        MIRVOK_WORKER_EVENT_KINDS(MIRVOK_DEFAULT_EVENT)
#undef MIRVOK_DEFAULT_EVENT
    }
    return nullptr;
}

}  // namespace mirvok::session::test
