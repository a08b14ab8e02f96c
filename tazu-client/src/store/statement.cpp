/*
 * Lends SQLite statements out and takes them back, so that a text used again need not be compiled
 * again. `prepare` asks the handle's cache first and compiles only when no idle statement of that
 * text is there. The owning pointer's deleter carries the cache and the key, and through them
 * `give_back` either parks the statement or finalizes it. Binding, stepping and reading columns go
 * straight to SQLite on the statement held in between.
 */
#include "store/statement.hpp"

#include "store/database.hpp"

namespace qv::im::store {

std::pair<sqlite3_stmt*, const std::string*> StatementCache::take(std::string_view sql) {
    if (!open_) {
        return {nullptr, nullptr};
    }
    auto found = idle_.find(sql);
    if (found == idle_.end()) {
        // A 129th text is still usable: the null key makes the caller compile it and finalize it
        // afterwards, while the texts already known keep being served.
        if (idle_.size() >= kMaxTexts) {
            return {nullptr, nullptr};
        }
        found = idle_.emplace(std::string(sql), std::vector<sqlite3_stmt*>()).first;
    }
    sqlite3_stmt* stmt = nullptr;
    if (!found->second.empty()) {
        stmt = found->second.back();
        found->second.pop_back();
    }
    // The key's address stays valid while other texts are added, because a rehash of the map does
    // not move its elements; entries go only in `close`.
    return {stmt, &found->first};
}

void StatementCache::give_back(const std::string* key, sqlite3_stmt* stmt) {
    // The open check must come first: `close` destroys the keys, so after it `key` points at
    // nothing and may not be read.
    if (open_ && key != nullptr) {
        auto& idle = idle_.at(*key);
        // With five statements of one text in use at once, the first four to return are parked and
        // the fifth is finalized.
        if (idle.size() < kMaxIdlePerText) {
            // No read stays open and no caller's bytes stay bound.
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            idle.push_back(stmt);
            return;
        }
    }
    sqlite3_finalize(stmt);
}

// Reaches only the idle statements; those still lent out are finalized when they return. A second
// call, such as the destructor's, finds an empty map and does nothing.
void StatementCache::close() {
    open_ = false;
    for (auto& [sql, idle] : idle_) {
        for (sqlite3_stmt* stmt : idle) {
            sqlite3_finalize(stmt);
        }
    }
    idle_.clear();
}

void Statement::Release::operator()(sqlite3_stmt* stmt) const {
    if (cache) {
        cache->give_back(key, stmt);
    } else {
        sqlite3_finalize(stmt);
    }
}

std::optional<Statement> Statement::prepare(const Database& database, std::string_view sql) {
    sqlite3* db = database.handle();
    if (db == nullptr) {
        return std::nullopt;
    }
    const std::shared_ptr<StatementCache>& cache = database.statements();
    auto [stmt, key] = cache->take(sql);
    if (stmt == nullptr) {
        const int rc =
            sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
        // A text that is empty or holds only a comment compiles to SQLITE_OK with a null
        // statement, so both are checked.
        if (rc != SQLITE_OK || stmt == nullptr) {
            sqlite3_finalize(stmt);
            return std::nullopt;
        }
    }
    // The deleter holds a share of the cache, which therefore outlives every statement taken from
    // it.
    return Statement(stmt, Release{cache, key});
}

bool Statement::bind_int(int index, std::int32_t value) {
    return sqlite3_bind_int(stmt_.get(), index, value) == SQLITE_OK;
}

bool Statement::bind_int64(int index, std::int64_t value) {
    return sqlite3_bind_int64(stmt_.get(), index, value) == SQLITE_OK;
}

bool Statement::bind_text(int index, std::string_view value) {
    // A null pointer would bind NULL instead of an empty text.
    return sqlite3_bind_text64(stmt_.get(), index, value.data() == nullptr ? "" : value.data(),
                               value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

// `from` must be standing on a row. The value keeps its SQLite type, NULL included.
bool Statement::bind_column(int index, const Statement& from, int column) {
    return sqlite3_bind_value(stmt_.get(), index, sqlite3_column_value(from.stmt_.get(), column)) ==
           SQLITE_OK;
}

bool Statement::bind_blob_in_place(int index, std::span<const std::uint8_t> value) {
    // A null pointer would bind NULL instead of an empty blob.
    static const std::uint8_t empty = 0;
    return sqlite3_bind_blob64(stmt_.get(), index, value.empty() ? &empty : value.data(),
                               value.size(), SQLITE_STATIC) == SQLITE_OK;
}

int Statement::step() {
    last_result_ = sqlite3_step(stmt_.get());
    done_ = last_result_ == SQLITE_DONE;
    return last_result_;
}

void Statement::reset() {
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
    last_result_ = SQLITE_OK;
    done_ = false;
}

std::int32_t Statement::column_int(int index) const {
    return sqlite3_column_int(stmt_.get(), index);
}

std::int64_t Statement::column_int64(int index) const {
    return sqlite3_column_int64(stmt_.get(), index);
}

std::string Statement::column_text(int index) const {
    const auto* text = sqlite3_column_text(stmt_.get(), index);
    // The size is asked for after the text, since fetching the text may convert the value and
    // change its length. Using it keeps NUL bytes inside the text.
    const int size = sqlite3_column_bytes(stmt_.get(), index);
    if (text == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

int Statement::column_type(int index) const {
    return sqlite3_column_type(stmt_.get(), index);
}

std::span<const std::uint8_t> Statement::column_blob_in_place(int index) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_.get(), index));
    const int size = sqlite3_column_bytes(stmt_.get(), index);
    // SQLite returns null for a zero-length blob as well as for NULL; `column_is_null` tells them
    // apart.
    if (data == nullptr) {
        return {};
    }
    return {data, static_cast<std::size_t>(size)};
}

bool Statement::column_is_null(int index) const {
    return sqlite3_column_type(stmt_.get(), index) == SQLITE_NULL;
}

}  // namespace qv::im::store
