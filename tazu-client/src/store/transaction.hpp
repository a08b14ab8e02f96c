// An immediate transaction: "BEGIN IMMEDIATE;" on construction (which takes the write lock at
// once, waiting up to the busy timeout), "COMMIT;" on `commit`, "ROLLBACK;" whenever it ends
// otherwise: a failed commit, or the object going without one. Batches that only write may begin
// deferred ("BEGIN;") instead, taking the write lock at their first write.
#pragma once

namespace qv::im::store {

class Database;

enum class TransactionBegin { immediate, deferred };

class ImmediateTransaction {
  public:
    explicit ImmediateTransaction(Database& database,
                                  TransactionBegin begin = TransactionBegin::immediate);
    ImmediateTransaction(const ImmediateTransaction&) = delete;
    ImmediateTransaction& operator=(const ImmediateTransaction&) = delete;
    ~ImmediateTransaction();

    // False when BEGIN failed; nothing may run then.
    bool active() const { return active_; }
    // True when committed; after a failed COMMIT everything is rolled back.
    bool commit();

  private:
    Database& database_;
    bool active_;
};

}  // namespace qv::im::store
