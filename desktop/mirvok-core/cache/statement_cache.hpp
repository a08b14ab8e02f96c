// The prepared statements a connection keeps between uses, keyed by their SQL text: at most
// `capacity`, the least recently given back finalised first. A statement is out of the cache
// while it is in use and comes back (reset, bindings cleared) as the most recently used.
// Taking a kept statement and giving it back allocate nothing and move no other entry: its text
// moves with it, out of its place and back into one.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirvok::core::cache {

class StatementCache {
  public:
    static constexpr std::size_t kCapacity = 16;

    struct Entry {
        std::string sql;
        sqlite3_stmt* stmt = nullptr;
    };

    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache() { clear(); }

    // The kept statement of that text with its text, taken out of the cache; a null statement
    // when none is kept.
    Entry take(std::string_view sql);
    void give_back(std::string sql, sqlite3_stmt* stmt);
    void clear();

    std::size_t size() const;
    bool contains(std::string_view sql) const;

  private:
    // A place holds a kept statement, or none (`stmt` null) once it was taken or never filled.
    struct Place {
        Entry entry;
        std::uint64_t given_back = 0;  // when, by `clock_`: the smallest is the least recent
    };
    std::array<Place, kCapacity> places_{};
    std::uint64_t clock_ = 0;
};

}  // namespace mirvok::core::cache
