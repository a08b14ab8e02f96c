// The file name of a cache connection's main database: none for an in-memory database, an empty
// name or one that is not UTF-8. The store-library mirror works only for a cache with a file.
#pragma once

#include <optional>
#include <string>

#include "mirvok-core/cache/connection.hpp"

namespace mirvok::core::cache {

std::optional<std::string> database_file_name(const Connection& db);

}  // namespace mirvok::core::cache
