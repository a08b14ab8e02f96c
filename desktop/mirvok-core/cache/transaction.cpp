/*
 * Runs transactions as plain SQL batches around a guard holding a connection pointer. A null
 * pointer means the guard has nothing left to do, so each way of finishing clears it first and the
 * destructor can call rollback unconditionally.
 */
#include "mirvok-core/cache/transaction.hpp"

namespace mirvok::core::cache {

expected<void, Error> commit(Connection& db) {
    auto done = execute_batch(db, "COMMIT");
    if (!done && db.in_transaction()) {
        rollback_if_open(db);
    }
    return done;
}

void rollback_if_open(Connection& db) {
    if (db.in_transaction()) {
        (void)execute_batch(db, "ROLLBACK");
    }
}

expected<Transaction, Error> Transaction::begin(Connection& db, Begin kind) {
    auto begun = execute_batch(db, kind == Begin::immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
    if (!begun) {
        return unexpected(std::move(begun.error()));
    }
    return Transaction(db);
}

Transaction::~Transaction() {
    rollback();
}

expected<void, Error> Transaction::commit() {
    // Cleared before COMMIT runs, so the destructor adds no second rollback; needs a guard that is
    // not yet finished.
    Connection* db = std::exchange(db_, nullptr);
    return cache::commit(*db);
}

void Transaction::rollback() {
    if (Connection* db = std::exchange(db_, nullptr)) {
        rollback_if_open(*db);
    }
}

}  // namespace mirvok::core::cache
