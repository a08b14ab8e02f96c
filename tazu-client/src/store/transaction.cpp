#include "store/transaction.hpp"

#include "store/database.hpp"

namespace qv::im::store {

ImmediateTransaction::ImmediateTransaction(Database& database, TransactionBegin begin)
    : database_(database),
      active_(database.exec(begin == TransactionBegin::immediate ? "BEGIN IMMEDIATE;" : "BEGIN;")) {
}

ImmediateTransaction::~ImmediateTransaction() {
    if (active_) {
        database_.exec("ROLLBACK;");
    }
}

bool ImmediateTransaction::commit() {
    if (!active_) {
        return false;
    }
    active_ = false;
    if (database_.exec("COMMIT;")) {
        return true;
    }
    database_.exec("ROLLBACK;");
    return false;
}

}  // namespace qv::im::store
