// The one way an exported function runs its body: whatever the body throws (memory running out)
// becomes the function's failure value, so nothing crosses the C interface.
#pragma once

#include <utility>

namespace qv::im::store {

template <class Result, class Body>
Result guarded(Result on_failure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return on_failure;
    }
}

}  // namespace qv::im::store
