#include "mirvok-core/cache/statement_cache.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace mirvok::core::cache {

namespace {

// Every statement a step runs looks the whole cache through, on every call: lengths first, as
// the kept texts differ in length far more often than in their bytes, then one compare.
bool same_text(const std::string& kept, std::string_view sql) {
    return kept.size() == sql.size() &&
           (sql.empty() || std::memcmp(kept.data(), sql.data(), sql.size()) == 0);
}

}  // namespace

StatementCache::Entry StatementCache::take(std::string_view sql) {
    // The most recently used are the likeliest to be asked for again.
    for (std::size_t i = entries_.size(); i-- > 0;) {
        if (same_text(entries_[i].sql, sql)) {
            Entry taken = std::move(entries_[i]);
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            return taken;
        }
    }
    return {};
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
                       [&](const Entry& e) { return same_text(e.sql, sql); });
}

}  // namespace mirvok::core::cache
