/*
 * Builds the cache's errors, each with its finished display text, so callers pass text on without
 * formatting it. The factories fix the kind, and apart from sqlite they set the code to 0. The
 * free functions at the end turn an Error into text or a foreign text into an Error.
 */
#include "mirvok-core/cache/error.hpp"

#include <utility>

namespace mirvok::core::cache {

std::string_view storage_class_name(StorageClass storage) {
    switch (storage) {
        case StorageClass::null:
            return "Null";
        case StorageClass::integer:
            return "Integer";
        case StorageClass::real:
            return "Real";
        case StorageClass::text:
            return "Text";
        case StorageClass::blob:
            return "Blob";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers
    // that check for it can warn when a new class is not handled.
    return "Null";
}

// The message is owned here, so it outlives later calls on the connection and its closing, either
// of which may invalidate SQLite's own buffer.
Error Error::sqlite(int code, std::string message) {
    return Error(ErrorKind::sqlite, code, std::move(message));
}

Error Error::wrapped(std::string cause_text) {
    return Error(ErrorKind::wrapped, 0, std::move(cause_text));
}

// A text column at index 2 with the cause "bad" gives "Conversion error from type Text at index:
// 2, bad".
Error Error::conversion(StorageClass storage, int index, std::string_view cause_text) {
    return Error(ErrorKind::conversion, 0,
                 "Conversion error from type " + std::string(storage_class_name(storage)) +
                     " at index: " + std::to_string(index) + ", " + std::string(cause_text));
}

Error Error::column_type(StorageClass storage, int index, std::string_view name) {
    return Error(ErrorKind::column_type, 0,
                 "Invalid column type " + std::string(storage_class_name(storage)) +
                     " at index: " + std::to_string(index) + ", name: " + std::string(name));
}

Error Error::column_name(std::string_view name) {
    return Error(ErrorKind::column_name, 0, "Invalid column name: " + std::string(name));
}

Error Error::column_index(int index) {
    return Error(ErrorKind::column_index, 0, "Invalid column index: " + std::to_string(index));
}

// The value comes before the index: 300 at index 4 reads "Integer 300 out of range at index 4".
Error Error::integer_out_of_range(std::int64_t value, int index) {
    return Error(
        ErrorKind::integer_out_of_range, 0,
        "Integer " + std::to_string(value) + " out of range at index " + std::to_string(index));
}

Error Error::no_rows() {
    return Error(ErrorKind::no_rows, 0, "Query returned no rows");
}

Error Error::returned_row() {
    return Error(ErrorKind::returned_row, 0,
                 "Execute returned results - did you mean to call query?");
}

Error Error::multiple_statements() {
    return Error(ErrorKind::multiple_statements, 0, "Multiple statements provided");
}

Error Error::empty_statement() {
    return Error(ErrorKind::empty_statement, 0, "SQL is empty or comment only");
}

Error Error::parameter_count(int given, int needed) {
    return Error(ErrorKind::parameter_count, 0,
                 "Wrong number of parameters passed to query. Got " + std::to_string(given) +
                     ", needed " + std::to_string(needed));
}

std::string sqlite_error_text(Error error) {
    // take_text works on an rvalue only, so the text is moved out of the by-value parameter, not
    // copied.
    return std::move(error).take_text();
}

std::string legacy_cache_migration_error(Error error) {
    // Adds the prefix each time it is called, so it belongs at the outermost step of the copy.
    return "旧缓存迁移失败：" + sqlite_error_text(std::move(error));
}

Error box_io_error_for_sql(std::string text) {
    return Error::wrapped(std::move(text));
}

}  // namespace mirvok::core::cache
