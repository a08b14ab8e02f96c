// The batch core of history import, projection, replay and conversation pages: boundaries in
// array order (each raised, never lowered), then every message in array order, each stored
// unless the store has it (import) or also brought up to date (projection). Every item is
// checked before anything is written (1): boundaries need a channel and a sequence number,
// messages a channel, a client_msg_no, an id, a sequence number and a read count of 0 or more. With
// `own_transaction` the core runs in its own immediate transaction and rolls it back on failure
// (7); without, its caller holds one and rolls back. Stops at the first failing write. No callback,
// no unread count.
#pragma once

#include <cstdint>

#include "tazu_client.h"

namespace qv::im::store {

class Store;

tazu_err apply_history_batch(Store& store, const tazu_history_boundary* boundaries,
                             std::int32_t boundary_count, const tazu_message* messages,
                             std::int32_t message_count, bool projection, bool own_transaction);

}  // namespace qv::im::store
