#include "store/image_cache.hpp"

#include <algorithm>

#include "store/database.hpp"
#include "store/statement.hpp"

namespace qv::im::store::image_cache {

bool valid_key(std::string_view key) {
    return key.size() == 64 && std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool valid_size(std::size_t size) {
    return size >= 1 && size <= kMaxImageBytes;
}

Result<> put(Database& database, std::string_view key, std::span<const std::uint8_t> data) {
    // REPLACE deletes an entry of the same key first, its access row going by the cascade.
    auto statement = Statement::prepare(database,
                                        "INSERT OR REPLACE INTO original_images (cache_key, data) "
                                        "VALUES (?1, qv_encode_blob(?2));");
    if (!statement || !statement->bind_text(1, key) || !statement->bind_blob_in_place(2, data) ||
        !statement->run()) {
        return failure(Failure::failed);
    }
    return {};
}

Result<> get(Database& database, std::string_view key,
             const std::function<void(std::span<const std::uint8_t>)>& deliver) {
    {
        auto statement = Statement::prepare(
            database, "SELECT qv_decode_blob(data) FROM original_images WHERE cache_key = ?1;");
        if (!statement || !statement->bind_text(1, key)) {
            return failure(Failure::failed);
        }
        const int rc = statement->step();
        if (rc == SQLITE_DONE) {
            return failure(Failure::not_found);
        }
        if (rc != SQLITE_ROW) {
            return failure(Failure::failed);
        }
        const auto bytes = statement->column_blob_in_place(0);
        if (!valid_size(bytes.size())) {
            return failure(Failure::failed);
        }
        deliver(bytes);
    }
    // The newest entry keeps its place, so reading it again moves nothing.
    if (auto touch = Statement::prepare(database, R"sql(
UPDATE original_image_access
   SET access_order = (SELECT max(access_order) FROM original_image_access) + 1
 WHERE cache_key = ?1
   AND access_order < (SELECT max(access_order) FROM original_image_access);)sql")) {
        if (touch->bind_text(1, key)) {
            touch->run();
        }
    }
    return {};
}

Result<> remove(Database& database, std::optional<std::string_view> key) {
    auto statement = Statement::prepare(database, key ? "DELETE FROM original_images "
                                                        "WHERE cache_key = ?1;"
                                                      : "DELETE FROM original_images;");
    if (!statement || (key && !statement->bind_text(1, *key)) || !statement->run()) {
        return failure(Failure::failed);
    }
    return {};
}

}  // namespace qv::im::store::image_cache
