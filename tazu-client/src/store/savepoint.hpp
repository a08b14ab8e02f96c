// A named savepoint: "SAVEPOINT <name>;" on construction (which opens a transaction when none is
// open), "RELEASE <name>;" on `release`, and "ROLLBACK TO <name>; RELEASE <name>;" whenever it
// ends otherwise (a failed release, or the object going without one), so that nothing written
// under it remains. The name is a fixed identifier of the code, never data.
#pragma once

#include <string>

namespace qv::im::store {

class Database;

class Savepoint {
  public:
    Savepoint(Database& database, const char* name);
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    ~Savepoint();

    // False when the savepoint could not be set; nothing may run then.
    bool active() const { return active_; }
    bool release();

  private:
    void roll_back();

    Database& database_;
    std::string name_;
    bool active_;
};

}  // namespace qv::im::store
