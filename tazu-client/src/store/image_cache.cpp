#include "store/image_cache.hpp"

#include <cstring>

#include "store/database.hpp"
#include "store/statement.hpp"

namespace qv::im::store::image_cache {

bool valid_key(const char* key) {
    if (key == nullptr || std::strlen(key) != 64) {
        return false;
    }
    for (const char* c = key; *c != '\0'; ++c) {
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool valid_size(std::size_t size) {
    return size >= 1 && size <= kMaxImageBytes;
}

tazu_err put(Database& database, std::string_view key, std::span<const std::uint8_t> data) {
    // REPLACE deletes an entry of the same key first, its access row going by the cascade.
    auto statement = Statement::prepare(database,
                                        "INSERT OR REPLACE INTO original_images (cache_key, data) "
                                        "VALUES (?1, qv_encode_blob(?2));");
    return statement && statement->bind_text(1, key) && statement->bind_blob_in_place(2, data) &&
                   statement->run()
               ? TAZU_OK
               : TAZU_ERR_FAILED;
}

tazu_err get(Database& database, std::string_view key,
             const std::function<void(std::span<const std::uint8_t>)>& deliver) {
    {
        auto statement = Statement::prepare(
            database, "SELECT qv_decode_blob(data) FROM original_images WHERE cache_key = ?1;");
        if (!statement || !statement->bind_text(1, key)) {
            return TAZU_ERR_FAILED;
        }
        const int rc = statement->step();
        if (rc == SQLITE_DONE) {
            return TAZU_ERR_NOT_FOUND;
        }
        if (rc != SQLITE_ROW) {
            return TAZU_ERR_FAILED;
        }
        const auto bytes = statement->column_blob_in_place(0);
        if (!valid_size(bytes.size())) {
            return TAZU_ERR_FAILED;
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
    return TAZU_OK;
}

tazu_err remove(Database& database, std::optional<std::string_view> key) {
    auto statement = Statement::prepare(database, key ? "DELETE FROM original_images "
                                                        "WHERE cache_key = ?1;"
                                                      : "DELETE FROM original_images;");
    return statement && (!key || statement->bind_text(1, *key)) && statement->run()
               ? TAZU_OK
               : TAZU_ERR_FAILED;
}

}  // namespace qv::im::store::image_cache
