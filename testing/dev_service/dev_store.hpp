// The development service's world on disk: one SQLite file (WAL, synchronous NORMAL: a crash may
// lose the last sends, never the file) or, without a path, a database in memory. Statements are
// fixed texts prepared once; every value is bound. Not locked: its one owner (the world)
// serialises the calls.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace mirvok::dev {

// Bytes bound as a BLOB (a file's content), where a std::string binds as TEXT.
struct StoreBlob {
    std::string bytes;
};
using StoreValue = std::variant<std::int64_t, std::string, StoreBlob>;

// One result row: each column as an integer, a text or bytes, as the statement's columns stand.
class StoreRow {
  public:
    explicit StoreRow(sqlite3_stmt* statement) : statement_(statement) {}
    std::int64_t integer(int column) const;
    std::string text(int column) const;
    std::string bytes(int column) const;

  private:
    sqlite3_stmt* statement_;
};

class DevStore {
  public:
    // The file and its tables, made when missing; an empty path keeps the world in memory.
    static std::expected<DevStore, std::string> open(const std::filesystem::path& file);
    DevStore(DevStore&&) noexcept;
    DevStore& operator=(DevStore&&) noexcept;
    ~DevStore();

    // Runs a statement that returns no rows; false (and a line on stderr) when it fails.
    bool run(const char* sql, const std::vector<StoreValue>& values = {});
    // Calls `row` for each result row of the statement.
    bool each(const char* sql, const std::vector<StoreValue>& values,
              const std::function<void(const StoreRow&)>& row);

  private:
    DevStore() = default;
    sqlite3_stmt* prepared(const char* sql, const std::vector<StoreValue>& values);
    void close();

    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

// A transaction over the store: committed when it ends, so a send's rows land together.
class StoreTransaction {
  public:
    explicit StoreTransaction(DevStore& store) : store_(store) { store_.run("BEGIN"); }
    ~StoreTransaction() { store_.run("COMMIT"); }
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

  private:
    DevStore& store_;
};

}  // namespace mirvok::dev
