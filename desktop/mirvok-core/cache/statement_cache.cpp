#include "mirvok-core/cache/statement_cache.hpp"

#include <algorithm>
#include <utility>

namespace mirvok::core::cache {

StatementCache::Entry StatementCache::take(std::string_view sql) {
    // The most recently used are the likeliest to be asked for again.
    const auto found = std::find_if(entries_.rbegin(), entries_.rend(),
                                    [&](const Entry& e) { return e.sql == sql; });
    if (found == entries_.rend()) {
        return {};
    }
    const auto it = std::next(found).base();
    Entry taken = std::move(*it);
    entries_.erase(it);
    return taken;
}

void StatementCache::give_back(std::string sql, sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // The same text used twice at once: the copy given back last is kept.
    if (Entry older = take(sql); older.stmt != nullptr) {
        sqlite3_finalize(older.stmt);
    }
    entries_.push_back(Entry{std::move(sql), stmt});
    if (entries_.size() > kCapacity) {
        sqlite3_finalize(entries_.front().stmt);
        entries_.erase(entries_.begin());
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
