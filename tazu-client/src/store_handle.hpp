// What a `tazu_store` handle points at (the Store behind the exported functions), and the one
// way handles come into being.
#pragma once

#include "store/store.hpp"
#include "tazu_client.h"

struct tazu_store {
    qv::im::store::Store store;
};

namespace qv::im::store {

// Opens the store at `path` as plain or protected and, on success, hands out a new handle whose
// conversation changes reach the conversation callback slot. 1 for a null path or out pointer;
// on any failure *out stays null and nothing stays open.
tazu_err open_store(const char* path, tazu_store** out, bool protect) noexcept;

}  // namespace qv::im::store
