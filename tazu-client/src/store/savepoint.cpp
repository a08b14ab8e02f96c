#include "store/savepoint.hpp"

#include "store/database.hpp"

namespace qv::im::store {

Savepoint::Savepoint(Database& database, const char* name)
    : database_(database),
      name_(name),
      active_(database.exec(("SAVEPOINT " + name_ + ";").c_str())) {}

Savepoint::~Savepoint() {
    if (active_) {
        roll_back();
    }
}

bool Savepoint::release() {
    if (!active_) {
        return false;
    }
    active_ = false;
    if (database_.exec(("RELEASE " + name_ + ";").c_str())) {
        return true;
    }
    roll_back();
    return false;
}

void Savepoint::roll_back() {
    database_.exec(("ROLLBACK TO " + name_ + "; RELEASE " + name_ + ";").c_str());
}

}  // namespace qv::im::store
