// The prepared statements a connection keeps between uses, keyed by their SQL text: at most
// `capacity`, the least recently given back finalised first. A statement is out of the cache
// while it is in use and comes back (reset, bindings cleared) as the most recently used.
// Taking a kept statement and giving it back allocate nothing: its text moves with it.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mirvok::core::cache {

class StatementCache {
  public:
    static constexpr std::size_t kCapacity = 16;

    struct Entry {
        std::string sql;
        sqlite3_stmt* stmt = nullptr;
    };

    StatementCache() { entries_.reserve(kCapacity + 1); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache() { clear(); }

    // The kept statement of that text with its text, taken out of the cache; a null statement
    // when none is kept.
    Entry take(std::string_view sql);
    void give_back(std::string sql, sqlite3_stmt* stmt);
    void clear();

    std::size_t size() const { return entries_.size(); }
    bool contains(std::string_view sql) const;

  private:
    std::vector<Entry> entries_;  // least recently used first
};

}  // namespace mirvok::core::cache
