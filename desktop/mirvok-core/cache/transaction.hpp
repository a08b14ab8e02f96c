// The one transaction guard of the cache. `begin` opens a transaction ("BEGIN IMMEDIATE" unless
// asked for "BEGIN DEFERRED"); `commit` is `cache::commit`. A guard dropped without a commit
// rolls back, but only while the connection is still inside a transaction (SQLite may have ended
// it already); the rollback's own failure is not reported.
#pragma once

#include "mirvok-core/cache/connection.hpp"
#include "mirvok-core/cache/error.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

enum class Begin { immediate, deferred };

// Runs "COMMIT"; when it fails and the connection is still inside a transaction, runs "ROLLBACK"
// and returns the commit's error.
expected<void, Error> commit(Connection& db);

// "ROLLBACK" when the connection is inside a transaction; failures are swallowed.
void rollback_if_open(Connection& db);

class Transaction {
  public:
    static expected<Transaction, Error> begin(Connection& db, Begin kind = Begin::immediate);

    Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    expected<void, Error> commit();
    void rollback();

  private:
    explicit Transaction(Connection& db) : db_(&db) {}
    Connection* db_;  // none once committed or rolled back
};

}  // namespace mirvok::core::cache
