// The prepared statements a connection keeps between uses, keyed by their SQL text: at most
// `capacity`, the least recently given back finalised first. A statement is out of the cache
// while it is in use and comes back (reset, bindings cleared) as the most recently used.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <list>
#include <string>
#include <string_view>

namespace mirvok::core::cache {

class StatementCache {
  public:
    static constexpr std::size_t kCapacity = 16;

    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache() { clear(); }

    // The kept statement of that text, taken out of the cache; null when none is kept.
    sqlite3_stmt* take(std::string_view sql);
    void give_back(std::string sql, sqlite3_stmt* stmt);
    void clear();

    std::size_t size() const { return entries_.size(); }
    bool contains(std::string_view sql) const;

  private:
    struct Entry {
        std::string sql;
        sqlite3_stmt* stmt;
    };
    std::list<Entry> entries_;  // most recently used first
};

}  // namespace mirvok::core::cache
