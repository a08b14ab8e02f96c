/*
 * Begins in the constructor and ends once, by `commit` or the destructor's rollback; `active_`
 * tells whether that end is still owed.
 */
#include "store/transaction.hpp"

#include "store/database.hpp"

namespace qv::im::store {

Transaction::Transaction(Database& database, const char* begin)
    : database_(database), active_(database.exec(begin)) {}

Transaction::~Transaction() {
    if (active_) {
        database_.exec("ROLLBACK;");
    }
}

bool Transaction::commit() {
    if (!active_) {
        return false;
    }
    // Cleared before COMMIT, so the destructor adds no second rollback.
    active_ = false;
    if (database_.exec("COMMIT;")) {
        return true;
    }
    database_.exec("ROLLBACK;");
    return false;
}

}  // namespace qv::im::store
