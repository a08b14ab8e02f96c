// The one way an exported function runs on a handle, and the store's results as result codes.
// `call` refuses a null or closed handle with `refused`, runs the body inside a CallScope (so a
// close asked for by a callback waits until the body has returned) and turns whatever the body
// throws (memory running out) into `failed`, so nothing crosses the C interface. The body gets
// the handle and must not use it after returning. `notify` and `deliver_row` call back only while
// the handle is open, so nothing fires once a callback has closed it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "store/result.hpp"
#include "store/transaction.hpp"
#include "store_handle.hpp"
#include "tazu_client.h"

namespace qv::im::store {

template <class Result, class Body>
Result call(tazu_store* handle, Result refused, Result failed, Body&& body) noexcept {
    if (!is_open(handle)) {
        return refused;
    }
    CallScope scope(*handle);
    try {
        return std::forward<Body>(body)(*handle);
    } catch (...) {
        return failed;
    }
}

template <class Body>
tazu_err call(tazu_store* handle, Body&& body) noexcept {
    return call(handle, TAZU_ERR_INVALID_ARGUMENT, TAZU_ERR_FAILED, std::forward<Body>(body));
}

// For the functions that return a count: -1 for a refused handle and for a failure.
template <class Body>
std::int32_t count_call(tazu_store* handle, Body&& body) noexcept {
    return call(handle, std::int32_t{-1}, std::int32_t{-1}, std::forward<Body>(body));
}

// A stored count as the exported functions return it: -1 for a failure (a negative count), at
// most 2147483647.
inline std::int32_t exported_count(std::int64_t count) {
    return count < 0 ? -1
                     : static_cast<std::int32_t>(
                           std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

inline tazu_err to_tazu_err(Failure kind) {
    switch (kind) {
        case Failure::invalid_argument:
            return TAZU_ERR_INVALID_ARGUMENT;
        case Failure::not_found:
            return TAZU_ERR_NOT_FOUND;
        case Failure::failed:
            return TAZU_ERR_FAILED;
    }
    return TAZU_ERR_FAILED;
}

template <class T>
tazu_err code_of(const Result<T>& result) {
    return result ? TAZU_OK : to_tazu_err(result.error());
}

inline tazu_err code_of(bool written) {
    return written ? TAZU_OK : TAZU_ERR_FAILED;
}

// Runs `steps` (which return a result code) in one immediate transaction, committed only when
// they return 0; a failed BEGIN or COMMIT is 7, and anything else rolls back.
template <class Steps>
tazu_err in_transaction(Database& database, Steps&& steps) {
    ImmediateTransaction transaction(database);
    if (!transaction.active()) {
        return TAZU_ERR_FAILED;
    }
    if (const tazu_err result = std::forward<Steps>(steps)(); result != TAZU_OK) {
        return result;
    }
    return transaction.commit() ? TAZU_OK : TAZU_ERR_FAILED;
}

// Fires the change callback in `slot` with `arguments` (and the user data), if one is set and the
// handle is still open.
template <class Function, class... Arguments>
void notify(tazu_store& handle, CallbackSlot<Function> CallbackSlots::*slot,
            Arguments... arguments) {
    const CallbackSlot<Function> current = handle.callbacks.*slot;
    if (current.function != nullptr && is_open(&handle)) {
        current.function(arguments..., current.user_data);
    }
}

// Calls a row callback unless an earlier callback closed the handle; false then, and the caller
// stops delivering.
template <class Function, class... Arguments>
bool deliver_row(const tazu_store& handle, Function callback, Arguments... arguments) {
    if (!is_open(&handle)) {
        return false;
    }
    callback(arguments...);
    return true;
}

}  // namespace qv::im::store
