// The outermost transaction of a unit of work, named after how it begins:
// - `ImmediateTransaction` runs "BEGIN IMMEDIATE;", which takes the write lock at once (waiting up
//   to the busy timeout), so a read-then-write unit never meets a writer in between;
// - `DeferredTransaction` runs "BEGIN;" and takes the write lock at its first write, for units
//   that only write.
// Both run "COMMIT;" on `commit` and "ROLLBACK;" whenever they end otherwise: a failed commit, or
// the object going without one. Steps that also run inside a larger unit use a `Savepoint`.
#pragma once

namespace qv::im::store {

class Database;

class Transaction {
  public:
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // False when BEGIN failed; nothing may run then.
    bool active() const { return active_; }
    // True when committed; after a failed COMMIT everything is rolled back.
    bool commit();

  protected:
    Transaction(Database& database, const char* begin);

  private:
    Database& database_;
    bool active_;
};

class ImmediateTransaction : public Transaction {
  public:
    explicit ImmediateTransaction(Database& database) : Transaction(database, "BEGIN IMMEDIATE;") {}
};

class DeferredTransaction : public Transaction {
  public:
    explicit DeferredTransaction(Database& database) : Transaction(database, "BEGIN;") {}
};

}  // namespace qv::im::store
