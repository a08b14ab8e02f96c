// One upsert over many records inside one deferred transaction ("BEGIN;"), all or nothing: the
// statement is prepared once and reset and bound per record; any record that does not complete
// rolls the whole batch back.
#pragma once

#include <span>
#include <string_view>

#include "store/statement.hpp"
#include "store/transaction.hpp"

namespace qv::im::store {

template <class Record, class Bind>
bool write_batch(Database& database, std::string_view sql, std::span<const Record> records,
                 Bind bind) {
    DeferredTransaction transaction(database);
    if (!transaction.active()) {
        return false;
    }
    {
        auto statement = Statement::prepare(database, sql);
        if (!statement) {
            return false;
        }
        for (const Record& record : records) {
            statement->reset();
            if (!bind(*statement, record) || !statement->run()) {
                return false;
            }
        }
    }
    return transaction.commit();
}

}  // namespace qv::im::store
