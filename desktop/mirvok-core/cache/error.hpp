// The cache's error: one value for every failure of the cache's SQLite layer and of the cache
// operations built on it, with the display text a caller shows. Every text of the layer is made
// here, so that they can be tabled in one place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace mirvok::core::cache {

// SQLite's storage classes, as the texts name them.
enum class StorageClass { null, integer, real, text, blob };
std::string_view storage_class_name(StorageClass storage);

enum class ErrorKind {
    sqlite,                // SQLite returned an error code
    wrapped,               // a cause from outside SQLite (protection, store library, I/O, JSON)
    conversion,            // a stored value could not be turned into the value asked for
    column_type,           // the column holds another storage class than the read expects
    column_name,           // no column of that name
    column_index,          // no column at that index
    integer_out_of_range,  // the stored integer does not fit the narrower type read
    no_rows,               // a single-row query found no row
    returned_row,          // an execute met a row
    multiple_statements,   // more than one statement where one is expected
    empty_statement,       // only white space or comments
    parameter_count,       // bound values and parameters differ in number
};

class Error {
  public:
    // An SQLite failure with its (extended) result code and SQLite's message for it.
    static Error sqlite(int code, std::string message);
    static Error wrapped(std::string cause_text);
    static Error conversion(StorageClass storage, int index, std::string_view cause_text);
    static Error column_type(StorageClass storage, int index, std::string_view name);
    static Error column_name(std::string_view name);
    static Error column_index(int index);
    static Error integer_out_of_range(std::int64_t value, int index);
    static Error no_rows();
    static Error returned_row();
    static Error multiple_statements();
    static Error empty_statement();
    static Error parameter_count(int given, int needed);

    ErrorKind kind() const { return kind_; }
    // SQLite's extended result code for kind sqlite, else 0.
    int sqlite_code() const { return sqlite_code_; }
    const std::string& text() const { return text_; }
    std::string take_text() && { return std::move(text_); }

  private:
    Error(ErrorKind kind, int code, std::string text)
        : kind_(kind), sqlite_code_(code), text_(std::move(text)) {}

    ErrorKind kind_;
    int sqlite_code_;
    std::string text_;
};

// The display text of an error of the SQLite layer.
std::string sqlite_error_text(Error error);

// The text of a failed copy of the old unprotected cache: "旧缓存迁移失败：" and the display text.
std::string legacy_cache_migration_error(Error error);

// A failure that is not SQLite's, carried as a cache error whose display text is `text`.
Error box_io_error_for_sql(std::string text);

}  // namespace mirvok::core::cache
