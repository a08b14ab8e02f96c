// The store's result type: a value, or the kind of failure. The exported functions turn the kinds
// into their result codes; nothing below them knows those codes.
#pragma once

#include "std_compat/expected.hpp"

namespace qv::im::store {

enum class Failure {
    invalid_argument,  // an argument or record that the rule refuses; nothing was written
    not_found,         // no such record, or not in the state the operation requires
    failed,            // any other failure; what the operation wrote is rolled back
};

template <class T = void>
using Result = mirvok::expected<T, Failure>;

inline mirvok::unexpected<Failure> failure(Failure kind) {
    return mirvok::unexpected<Failure>(kind);
}

}  // namespace qv::im::store
