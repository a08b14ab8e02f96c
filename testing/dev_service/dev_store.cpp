/*
 * Keeps the service's world in one SQLite connection: opening creates missing tables and adds
 * missing columns, and after that callers pass SQL text with a list of values. Each statement is
 * compiled on first use and kept in a cache, so later calls with the same SQL only reset and
 * rebind it. Reads and writes share one path, which binds, steps to the end and hands over rows
 * through a callback. The store owns both the connection and the cached statements; a move
 * transfers them together, and closing finalizes the statements first. The connection is opened
 * without SQLite's own mutex, so two threads must not use one store at the same time.
 */
#include "testing/dev_service/dev_store.hpp"

#include <sqlite3.h>

#include <cstdio>
#include <utility>

namespace mirvok::dev {
namespace {

// Runs at every open, and IF NOT EXISTS leaves a table that is already there untouched. Editing a
// column here therefore changes new files only; an existing file gets a new column through
// kAddedColumns.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  uid TEXT PRIMARY KEY, name TEXT NOT NULL, username TEXT NOT NULL UNIQUE,
  password_sha256 TEXT NOT NULL, captcha INTEGER NOT NULL, position INTEGER NOT NULL,
  sex INTEGER NOT NULL DEFAULT -1);
CREATE TABLE IF NOT EXISTS tokens(token_sha256 TEXT PRIMARY KEY, uid TEXT NOT NULL,
  device_id TEXT NOT NULL, device_name TEXT NOT NULL, device_model TEXT NOT NULL,
  signed_in INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS friends(uid TEXT NOT NULL, friend_uid TEXT NOT NULL,
  PRIMARY KEY(uid, friend_uid));
CREATE TABLE IF NOT EXISTS conversations(
  key TEXT PRIMARY KEY, type INTEGER NOT NULL, group_no TEXT NOT NULL, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS members(key TEXT NOT NULL, uid TEXT NOT NULL, role INTEGER NOT NULL,
  position INTEGER NOT NULL, PRIMARY KEY(key, uid));
CREATE TABLE IF NOT EXISTS messages(key TEXT NOT NULL, seq INTEGER NOT NULL,
  id INTEGER NOT NULL UNIQUE, client_msg_no TEXT NOT NULL, from_uid TEXT NOT NULL,
  timestamp INTEGER NOT NULL, payload TEXT NOT NULL, revoked INTEGER NOT NULL,
  edit TEXT NOT NULL DEFAULT '', PRIMARY KEY(key, seq));
CREATE TABLE IF NOT EXISTS read_positions(key TEXT NOT NULL, uid TEXT NOT NULL,
  seq INTEGER NOT NULL, PRIMARY KEY(key, uid));
CREATE TABLE IF NOT EXISTS extras(uid TEXT NOT NULL, channel_id TEXT NOT NULL,
  channel_type INTEGER NOT NULL, draft TEXT NOT NULL, browse_to INTEGER NOT NULL,
  keep_message_seq INTEGER NOT NULL, keep_offset_y INTEGER NOT NULL, version INTEGER NOT NULL,
  PRIMARY KEY(uid, channel_id, channel_type));
CREATE TABLE IF NOT EXISTS friend_requests(to_uid TEXT NOT NULL, from_uid TEXT NOT NULL,
  remark TEXT NOT NULL, token TEXT NOT NULL, status INTEGER NOT NULL,
  PRIMARY KEY(to_uid, from_uid));
CREATE TABLE IF NOT EXISTS remarks(uid TEXT NOT NULL, friend_uid TEXT NOT NULL,
  remark TEXT NOT NULL, PRIMARY KEY(uid, friend_uid));
CREATE TABLE IF NOT EXISTS blacklist(uid TEXT NOT NULL, blocked_uid TEXT NOT NULL,
  PRIMARY KEY(uid, blocked_uid));
CREATE TABLE IF NOT EXISTS group_state(key TEXT PRIMARY KEY, notice TEXT NOT NULL,
  forbidden INTEGER NOT NULL, invite INTEGER NOT NULL, status INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS group_flags(key TEXT NOT NULL, uid TEXT NOT NULL,
  unsaved INTEGER NOT NULL, blacklisted INTEGER NOT NULL, muted_until INTEGER NOT NULL,
  left_group INTEGER NOT NULL, PRIMARY KEY(key, uid));
CREATE TABLE IF NOT EXISTS invites(invite_no TEXT PRIMARY KEY, key TEXT NOT NULL,
  inviter TEXT NOT NULL, remark TEXT NOT NULL, uids TEXT NOT NULL, status INTEGER NOT NULL,
  auth_code TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS pins(key TEXT NOT NULL, seq INTEGER NOT NULL, version INTEGER NOT NULL,
  deleted INTEGER NOT NULL, PRIMARY KEY(key, seq));
CREATE TABLE IF NOT EXISTS reactions(key TEXT NOT NULL, seq INTEGER NOT NULL, uid TEXT NOT NULL,
  emoji TEXT NOT NULL, version INTEGER NOT NULL, deleted INTEGER NOT NULL,
  PRIMARY KEY(key, seq, uid, emoji));
CREATE TABLE IF NOT EXISTS wallets(uid TEXT PRIMARY KEY, balance INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS currency_wallets(uid TEXT NOT NULL, currency TEXT NOT NULL,
  balance INTEGER NOT NULL, PRIMARY KEY(uid, currency));
CREATE TABLE IF NOT EXISTS red_packets(id TEXT PRIMARY KEY, sender TEXT NOT NULL,
  target_type INTEGER NOT NULL, target_id TEXT NOT NULL, random INTEGER NOT NULL,
  total INTEGER NOT NULL, count INTEGER NOT NULL, description TEXT NOT NULL,
  created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS red_packet_claims(id TEXT NOT NULL, uid TEXT NOT NULL,
  amount INTEGER NOT NULL, created INTEGER NOT NULL, PRIMARY KEY(id, uid));
CREATE TABLE IF NOT EXISTS clears(uid TEXT NOT NULL, key TEXT NOT NULL, seq INTEGER NOT NULL,
  PRIMARY KEY(uid, key));
CREATE TABLE IF NOT EXISTS hidden(uid TEXT NOT NULL, key TEXT NOT NULL, seq INTEGER NOT NULL,
  PRIMARY KEY(uid, key, seq));
CREATE TABLE IF NOT EXISTS conversation_settings(uid TEXT NOT NULL, key TEXT NOT NULL,
  top INTEGER NOT NULL, mute INTEGER NOT NULL, receipt INTEGER NOT NULL,
  removed_through INTEGER NOT NULL, PRIMARY KEY(uid, key));
CREATE TABLE IF NOT EXISTS message_extras(key TEXT NOT NULL, seq INTEGER NOT NULL,
  version INTEGER NOT NULL, PRIMARY KEY(key, seq));
CREATE TABLE IF NOT EXISTS reminders(id INTEGER PRIMARY KEY, uid TEXT NOT NULL,
  key TEXT NOT NULL, seq INTEGER NOT NULL, publisher TEXT NOT NULL, text TEXT NOT NULL,
  version INTEGER NOT NULL, done INTEGER NOT NULL, type INTEGER NOT NULL DEFAULT 1);
CREATE TABLE IF NOT EXISTS message_reads(key TEXT NOT NULL, seq INTEGER NOT NULL,
  uid TEXT NOT NULL, PRIMARY KEY(key, seq, uid));
CREATE TABLE IF NOT EXISTS files(path TEXT PRIMARY KEY, content_type TEXT NOT NULL,
  bytes BLOB NOT NULL);
)sql";

// Columns added to a table after worlds were first kept on disk: a world file written before
// gets them (with their defaults) when it opens, so a developer's world lasts across updates.
struct AddedColumn {
    const char* table;
    const char* column;
    // SQLite refuses to add a NOT NULL column without a non-null default, so a declaration that
    // says NOT NULL must carry one.
    const char* declaration;
};
// New files pass through this list too: red_packets is created without currency, expires and
// expiry_naive and gets them here, whereas reminders already has type from the schema and is
// skipped.
constexpr AddedColumn kAddedColumns[] = {
    {"reminders", "type", "INTEGER NOT NULL DEFAULT 1"},
    {"red_packets", "currency", "TEXT NOT NULL DEFAULT 'cny'"},
    {"red_packets", "expires", "INTEGER NOT NULL DEFAULT 0"},
    {"red_packets", "expiry_naive", "INTEGER NOT NULL DEFAULT 0"},
};

bool has_column(sqlite3* db, const AddedColumn& added) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", -1,
                           &statement, nullptr) != SQLITE_OK) {
        return false;
    }
    // SQLITE_STATIC makes no copy; the names are string literals and outlive the statement.
    sqlite3_bind_text(statement, 1, added.table, -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, added.column, -1, SQLITE_STATIC);
    const bool found = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return found;
}

}  // namespace

// Result columns count from 0, while bound parameters count from 1. A NULL column reads as 0.
std::int64_t StoreRow::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string StoreRow::text(int column) const {
    // The text pointer is fetched before the byte count, because this call may convert the value
    // and the count must describe the converted form. Building the string from the count keeps
    // embedded zero bytes.
    const auto* bytes = sqlite3_column_text(statement_, column);
    return bytes == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(bytes),
                             static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::string StoreRow::bytes(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both come back
    // as an empty string.
    return bytes == nullptr
               ? std::string()
               : std::string(bytes,
                             static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

// An empty path gives a private in-memory database that vanishes with the store. On every error
// return, the local store's destructor closes whatever was opened.
std::expected<DevStore, std::string> DevStore::open(const std::filesystem::path& file) {
    DevStore store;
    const std::string name = file.empty() ? std::string(":memory:") : file.string();
    if (sqlite3_open_v2(name.c_str(), &store.db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the message; it is null only when
        // SQLite could not allocate one. The text is copied before the destructor closes the
        // handle.
        std::string error = "cannot open " + name + ": " +
                            (store.db_ != nullptr ? sqlite3_errmsg(store.db_) : "out of memory");
        return std::unexpected(std::move(error));
    }
    char* failure = nullptr;
    // WAL mode keeps "-wal" and "-shm" files beside the database, which is why a reset in main
    // removes three names. With synchronous=NORMAL a power cut may lose the latest commits but
    // does not corrupt the file.
    const std::string setup =
        std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") + kSchema;
    if (sqlite3_exec(store.db_, setup.c_str(), nullptr, nullptr, &failure) != SQLITE_OK) {
        std::string error = "cannot prepare " + name + ": " + (failure ? failure : "");
        // SQLite allocated this message, so it is released with sqlite3_free once copied.
        sqlite3_free(failure);
        return std::unexpected(std::move(error));
    }
    for (const AddedColumn& added : kAddedColumns) {
        if (has_column(store.db_, added)) {
            continue;
        }
        // Table and column names cannot be bound as parameters, so the statement is joined from
        // the constants above; the first entry gives "ALTER TABLE reminders ADD COLUMN type
        // INTEGER NOT NULL DEFAULT 1".
        const std::string alter = std::string("ALTER TABLE ") + added.table + " ADD COLUMN " +
                                  added.column + " " + added.declaration;
        if (sqlite3_exec(store.db_, alter.c_str(), nullptr, nullptr, &failure) != SQLITE_OK) {
            std::string error = "cannot upgrade " + name + ": " + (failure ? failure : "");
            sqlite3_free(failure);
            return std::unexpected(std::move(error));
        }
    }
    return store;
}

DevStore::DevStore(DevStore&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), statements_(std::move(other.statements_)) {
    // A moved-from container may still hold elements; clearing it ensures that the other store's
    // destructor finalizes none of the statements now owned here.
    other.statements_.clear();
}

DevStore& DevStore::operator=(DevStore&& other) noexcept {
    if (this != &other) {
        // Releases this store's own statements and connection before they are overwritten, which
        // would otherwise leak them.
        close();
        db_ = std::exchange(other.db_, nullptr);
        statements_ = std::move(other.statements_);
        other.statements_.clear();
    }
    return *this;
}

DevStore::~DevStore() {
    close();
}

void DevStore::close() {
    // Statements go first: sqlite3_close refuses with SQLITE_BUSY, leaving the connection open,
    // while any remain. Clearing the cache and the handle makes a second call harmless.
    for (auto& [sql, statement] : statements_) {
        sqlite3_finalize(statement);
    }
    statements_.clear();
    if (db_ != nullptr) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

// Returns a cached statement ready to step, or null if the SQL does not compile. Values bind by
// position: {"u1", 5} fills ?1 with the text and ?2 with the number. The cache keeps ownership, so
// callers must not finalize the result.
sqlite3_stmt* DevStore::prepared(const char* sql, const std::vector<StoreValue>& values) {
    auto [it, fresh] = statements_.try_emplace(sql, nullptr);
    if (fresh && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &it->second,
                                    nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "mirvok-dev-service: store: %s\n", sqlite3_errmsg(db_));
        // Dropping the entry keeps a null statement out of the cache, so the next call with this
        // SQL compiles it again.
        statements_.erase(it);
        return nullptr;
    }
    sqlite3_stmt* statement = it->second;
    // SQLite rejects bindings on a statement that is mid-run, so the reset comes first. Reset
    // alone keeps old values; clearing them makes any parameter without a new value NULL.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    int index = 1;
    for (const StoreValue& value : values) {
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            sqlite3_bind_int64(statement, index++, *number);
        } else if (const auto* blob = std::get_if<StoreBlob>(&value)) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's values need not
            // outlive this call.
            sqlite3_bind_blob(statement, index++, blob->bytes.data(),
                              static_cast<int>(blob->bytes.size()), SQLITE_TRANSIENT);
        } else {
            const std::string& text = std::get<std::string>(value);
            sqlite3_bind_text(statement, index++, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
        }
    }
    return statement;
}

// The callback must not run the same SQL on this store, since that would reset the statement being
// walked here. A StoreRow reads the statement's current row, so it is valid only during its
// callback.
bool DevStore::each(const char* sql, const std::vector<StoreValue>& values,
                    const std::function<void(const StoreRow&)>& row) {
    sqlite3_stmt* statement = prepared(sql, values);
    if (statement == nullptr) {
        return false;
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        row(StoreRow(statement));
    }
    // Ends the statement's read, which would otherwise stay open while it sits in the cache. After
    // a failed step, reset reports the same error again, so the message below still describes it.
    sqlite3_reset(statement);
    if (step != SQLITE_DONE) {
        std::fprintf(stderr, "mirvok-dev-service: store: %s\n", sqlite3_errmsg(db_));
        // Rows delivered before the failure are not taken back, so false can follow a partial
        // result.
        return false;
    }
    return true;
}

// True means the statement ran to completion, even if it changed no row; any rows it yields are
// discarded.
bool DevStore::run(const char* sql, const std::vector<StoreValue>& values) {
    return each(sql, values, [](const StoreRow&) {});
}

}  // namespace mirvok::dev
