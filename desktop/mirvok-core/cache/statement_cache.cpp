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
    for (Place& place : places_) {
        if (place.entry.stmt != nullptr && same_text(place.entry.sql, sql)) {
            return std::exchange(place.entry, Entry{});
        }
    }
    return {};
}

void StatementCache::give_back(std::string sql, sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // One walk finds the place: the same text's (used twice at once: the copy given back last is
    // kept), else a free one, else the least recently given back's, whose statement goes.
    Place* chosen = nullptr;
    Place* unused = nullptr;
    Place* oldest = nullptr;
    for (Place& place : places_) {
        if (place.entry.stmt == nullptr) {
            unused = unused != nullptr ? unused : &place;
        } else if (same_text(place.entry.sql, sql)) {
            chosen = &place;
            break;
        } else if (oldest == nullptr || place.given_back < oldest->given_back) {
            oldest = &place;
        }
    }
    if (chosen == nullptr) {
        chosen = unused != nullptr ? unused : oldest;
    }
    if (chosen->entry.stmt != nullptr) {
        sqlite3_finalize(chosen->entry.stmt);
    }
    chosen->entry = Entry{std::move(sql), stmt};
    chosen->given_back = ++clock_;
}

void StatementCache::clear() {
    for (Place& place : places_) {
        sqlite3_finalize(place.entry.stmt);
        place.entry = Entry{};
    }
}

std::size_t StatementCache::size() const {
    return static_cast<std::size_t>(std::ranges::count_if(
        places_, [](const Place& place) { return place.entry.stmt != nullptr; }));
}

bool StatementCache::contains(std::string_view sql) const {
    return std::ranges::any_of(places_, [&](const Place& place) {
        return place.entry.stmt != nullptr && same_text(place.entry.sql, sql);
    });
}

}  // namespace mirvok::core::cache
