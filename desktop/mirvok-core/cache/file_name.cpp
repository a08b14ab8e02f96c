/*
 * Copies the name SQLite reports for "main" into an owned string; a name that sanitizing would
 * alter counts as none, so callers never receive a changed path.
 */
#include "mirvok-core/cache/file_name.hpp"

#include "mirvok/utf8.hpp"

namespace mirvok::core::cache {

std::optional<std::string> database_file_name(const Connection& db) {
    const char* name = sqlite3_db_filename(db.handle(), "main");
    if (name == nullptr || *name == '\0') {
        return std::nullopt;
    }
    const std::string_view text(name);
    if (utf8::sanitize(text) != text) {
        return std::nullopt;
    }
    return std::string(text);
}

}  // namespace mirvok::core::cache
