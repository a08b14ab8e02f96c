// The repositories of the store's remaining tables, one per table family. Each holds only a
// reference to the store's Database and prepares, runs and finalizes its own statements per
// operation; the operations arrive with the families of functions that use them, each repository
// then moving to its own file (as messages and conversations have).
#pragma once

namespace qv::im::store {

class Database;

// reactions
class ReactionRepository {
  public:
    explicit ReactionRepository(Database& database) : database_(database) {}

  private:
    [[maybe_unused]] Database& database_;
};

}  // namespace qv::im::store
