#include "mirvok-core/cache/statement_cache.hpp"

#include <algorithm>
#include <utility>

namespace mirvok::core::cache {

sqlite3_stmt* StatementCache::take(std::string_view sql) {
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.sql == sql; });
    if (it == entries_.end()) {
        return nullptr;
    }
    sqlite3_stmt* stmt = it->stmt;
    entries_.erase(it);
    return stmt;
}

void StatementCache::give_back(std::string sql, sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // The same text used twice at once: the copy given back last is kept.
    if (sqlite3_stmt* older = take(sql)) {
        sqlite3_finalize(older);
    }
    entries_.push_front(Entry{std::move(sql), stmt});
    if (entries_.size() > kCapacity) {
        sqlite3_finalize(entries_.back().stmt);
        entries_.pop_back();
    }
}

void StatementCache::clear() {
    for (Entry& e : entries_) {
        sqlite3_finalize(e.stmt);
    }
    entries_.clear();
}

bool StatementCache::contains(std::string_view sql) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.sql == sql; });
}

}  // namespace mirvok::core::cache
