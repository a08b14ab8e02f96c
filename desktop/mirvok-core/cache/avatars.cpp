#include "mirvok-core/cache/avatars.hpp"

#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/cache/statement.hpp"

namespace mirvok::core::cache {

expected<std::optional<AvatarImage>, Error> load_avatar(CacheDb& cache,
                                                        const ConversationKey& conversation) {
    auto statement = prepare_cached(cache.connection,
                                    "SELECT version,image FROM avatar_v1 WHERE server=?1 AND "
                                    "account=?2 AND channel=?3 AND kind=?4");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    auto avatar = query_row(
        *statement, {cache.server, cache.account, conversation.channel_id, conversation.kind},
        [](const Row& row) -> expected<std::optional<AvatarImage>, Error> {
            auto version = row.get<std::string>(0);
            if (!version) {
                return unexpected(std::move(version.error()));
            }
            // Written under another protection: as good as no avatar until it is replaced.
            auto image = readable_protected_bytes(row, 1);
            if (!image) {
                return unexpected(std::move(image.error()));
            }
            if (!*image) {
                return std::optional<AvatarImage>();
            }
            return AvatarImage{std::move(*version), std::move(**image)};
        });
    if (!avatar && avatar.error().kind() == ErrorKind::no_rows) {
        return std::optional<AvatarImage>();
    }
    return avatar;
}

expected<void, Error> store_avatar(CacheDb& cache, const ConversationKey& conversation,
                                   std::string_view version, std::span<const std::uint8_t> image) {
    auto sealed = protect_bytes(image);
    if (!sealed) {
        return unexpected(std::move(sealed.error()));
    }
    auto statement =
        prepare_cached(cache.connection,
                       "INSERT INTO avatar_v1 (server,account,channel,kind,version,image)"
                       " VALUES (?1,?2,?3,?4,?5,?6) ON CONFLICT(server,account,channel,kind)"
                       " DO UPDATE SET version=excluded.version,image=excluded.image");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    if (auto written = statement->execute({cache.server, cache.account, conversation.channel_id,
                                           conversation.kind, version, *sealed});
        !written) {
        return unexpected(std::move(written.error()));
    }
    return {};
}

expected<void, Error> delete_avatar(CacheDb& cache, const ConversationKey& conversation) {
    auto statement = prepare_cached(cache.connection,
                                    "DELETE FROM avatar_v1 WHERE server=?1 AND account=?2 AND "
                                    "channel=?3 AND kind=?4");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    if (auto deleted = statement->execute(
            {cache.server, cache.account, conversation.channel_id, conversation.kind});
        !deleted) {
        return unexpected(std::move(deleted.error()));
    }
    return {};
}

}  // namespace mirvok::core::cache
