/*
 * Serves original media from the account's SDK store and drains the older table into it as entries
 * are asked for. A load tries the store first and opens a transaction on the cache connection only
 * after a miss, so a hit takes no write lock. Removal covers both places under one transaction,
 * while storing touches the store alone. The two legacy functions at the end report the cache's
 * `Error`; the public ones above them flatten it to text, the form in which the store's own
 * failures arrive.
 */
#include "mirvok-core/cache/original_images.hpp"

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/image_signature.hpp"
#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/digest.hpp"

namespace mirvok::core::cache {

namespace {

using Media = std::vector<std::uint8_t>;

// Matches one row by the digest of its key, so the value bound to ?3 must be hashed exactly as in
// `load_legacy_original_image`; otherwise the delete matches nothing and still succeeds.
constexpr std::string_view kDeleteLegacy =
    "DELETE FROM original_image_v1 WHERE server=?1 AND account=?2 AND path_digest=?3";

// A view over the key's characters, not a copy: the result is valid only as long as the caller's
// `media_key`.
std::span<const std::uint8_t> key_bytes(std::string_view media_key) {
    return {reinterpret_cast<const std::uint8_t*>(media_key.data()), media_key.size()};
}

std::string text_of(Error error) {
    return sqlite_error_text(std::move(error));
}

// The move of a legacy entry into the store, inside the caller's transaction, which it commits
// only when the entry was moved.
expected<std::optional<Media>, std::string> move_legacy_entry(CacheDb& cache, SdkStore& store,
                                                              Transaction& transaction,
                                                              std::string_view media_key) {
    // Another thread may have moved the entry before this one got the write lock.
    auto moved = store.image_cache_get(key_bytes(media_key));
    // Stops on a failed lookup as well as on a hit; only a lookup that succeeded and found nothing
    // goes on to the older table.
    if (!moved || *moved) {
        return moved;
    }
    auto legacy = load_legacy_original_image(cache, media_key);
    if (!legacy) {
        return unexpected(text_of(std::move(legacy.error())));
    }
    if (!*legacy || !has_image_signature(**legacy)) {
        return std::optional<Media>();
    }
    // The store would skip an image this large and deleting the row would lose it: it stays.
    if ((*legacy)->size() > kImageCacheMaxBytes) {
        return std::move(*legacy);
    }
    // The put comes before the delete, so an exit between the two leaves the entry in both places
    // rather than in neither. A later load then finds it in the store first. An image of exactly
    // `kImageCacheMaxBytes` gets here too, since the check above is strict.
    if (auto put = store.image_cache_put(key_bytes(media_key), **legacy); !put) {
        return unexpected(std::move(put.error()));
    }
    if (auto deleted = delete_legacy_original_image(cache, media_key); !deleted) {
        return unexpected(text_of(std::move(deleted.error())));
    }
    if (auto committed = transaction.commit(); !committed) {
        return unexpected(text_of(std::move(committed.error())));
    }
    // The store was given a view of the bytes, so they are still whole here and can be moved out
    // to the caller.
    return std::move(*legacy);
}

// With a key, deletes the single row of its digest; without one, deletes every row of this server
// and account. It neither begins nor commits a transaction, so the deletion stands or falls with
// the caller's.
expected<void, Error> delete_legacy_rows(CacheDb& cache,
                                         std::optional<std::string_view> media_key) {
    if (media_key) {
        return delete_legacy_original_image(cache, *media_key);
    }
    auto statement = prepare_cached(cache.connection,
                                    "DELETE FROM original_image_v1 WHERE server=?1 AND account=?2");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    if (auto deleted = statement->execute({cache.server, cache.account}); !deleted) {
        return unexpected(std::move(deleted.error()));
    }
    return {};
}

}  // namespace

expected<std::optional<Media>, std::string> load_original_image(CacheDb& cache,
                                                                std::string_view media_key) {
    auto store = open_account_sdk_store(cache);
    if (!store) {
        return unexpected(std::move(store.error()));
    }
    auto found = store->image_cache_get(key_bytes(media_key));
    if (!found || *found) {
        return found;
    }
    // Begun before the second store lookup, so that the lookup, the copy and the delete all happen
    // under the same write lock. Two threads missing the same key at once therefore move it one
    // after the other, and the second finds it in the store.
    auto transaction = Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(text_of(std::move(transaction.error())));
    }
    return move_legacy_entry(cache, *store, *transaction, media_key);
}

// A row with the same key in the older table is not touched; once the store holds the new media,
// loads return those because they ask the store first.
expected<void, std::string> store_original_image(CacheDb& cache, std::string_view media_key,
                                                 std::span<const std::uint8_t> media) {
    auto store = open_account_sdk_store(cache);
    if (!store) {
        return unexpected(std::move(store.error()));
    }
    return store->image_cache_put(key_bytes(media_key), media);
}

// Holds the write lock across both removals. Without it, a concurrent load could copy a legacy
// entry into the store just after the store was emptied, and the removed image would come back.
expected<void, std::string> remove_original_images(CacheDb& cache,
                                                   std::optional<std::string_view> media_key) {
    auto transaction = Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(text_of(std::move(transaction.error())));
    }
    auto legacy = delete_legacy_rows(cache, media_key);
    if (!legacy) {
        return unexpected(text_of(std::move(legacy.error())));
    }
    {
        auto store = open_account_sdk_store(cache);
        if (!store) {
            // Leaves before the commit, as every failure in this block does, so the legacy
            // deletion is not committed when the store could not be opened or emptied.
            return unexpected(std::move(store.error()));
        }
        auto removed = media_key ? store->image_cache_remove(key_bytes(*media_key))
                                 : store->image_cache_remove(std::nullopt);
        if (!removed) {
            return removed;
        }
    }  // the store is closed before the commit
    if (auto committed = transaction->commit(); !committed) {
        return unexpected(text_of(std::move(committed.error())));
    }
    return {};
}

expected<std::optional<Media>, Error> load_legacy_original_image(CacheDb& cache,
                                                                 std::string_view media_key) {
    const auto digest = sha256(media_key);
    auto statement = prepare_cached(cache.connection,
                                    "SELECT data FROM original_image_v1 WHERE server=?1 AND "
                                    "account=?2 AND path_digest=?3");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    // A row that does not unprotect here stays; its media count as absent.
    auto media = query_row(*statement, {cache.server, cache.account, Blob{digest}},
                           [](const Row& row) { return readable_protected_bytes(row, 0); });
    // Having no row is the normal miss and becomes an empty optional; other errors, such as a
    // column that is not a BLOB, still reach the caller.
    if (!media && media.error().kind() == ErrorKind::no_rows) {
        return std::optional<Media>();
    }
    return media;
}

// The number of deleted rows is ignored, so deleting a key that has no row succeeds.
expected<void, Error> delete_legacy_original_image(CacheDb& cache, std::string_view media_key) {
    const auto digest = sha256(media_key);
    auto statement = prepare_cached(cache.connection, kDeleteLegacy);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    if (auto deleted = statement->execute({cache.server, cache.account, Blob{digest}}); !deleted) {
        return unexpected(std::move(deleted.error()));
    }
    return {};
}

}  // namespace mirvok::core::cache
