#include "mirvok-core/cache/account_store.hpp"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "mirvok-core/cache/file_name.hpp"
#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/digest.hpp"

namespace mirvok::core {

namespace {

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[7];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace

std::string store_key_json(std::string_view server, std::string_view account) {
    std::string text = "[";
    append_json_string(text, server);
    text += ',';
    append_json_string(text, account);
    text += ']';
    return text;
}

expected<std::string, std::string> sdk_store_path(const cache::CacheDb& cache,
                                                  std::string_view db_path) {
    const std::filesystem::path path(db_path);
    if (!path.has_parent_path()) {
        return unexpected(std::string("无法定位缓存目录"));
    }
    const std::string name =
        "sdk-history-" + sha256_hex(store_key_json(cache.server, cache.account)) + ".sqlite3";
    return (path.parent_path() / name).string();
}

expected<std::optional<std::string>, std::string> account_store_file(const cache::CacheDb& cache) {
    const auto db_path = cache::database_file_name(cache.connection);
    if (!db_path) {
        return std::optional<std::string>();
    }
    auto store_path = sdk_store_path(cache, *db_path);
    if (!store_path) {
        return unexpected(std::move(store_path.error()));
    }
    return std::optional<std::string>(std::move(*store_path));
}

expected<bool, std::string> store_file_exists(const std::string& store_path) {
    std::error_code error;
    const bool exists = std::filesystem::exists(store_path, error);
    if (error) {
        return unexpected(error.message());
    }
    return exists;
}

expected<void, std::string> require_handed_off_store_file(const std::string& store_path) {
    const auto exists = store_file_exists(store_path);
    if (!exists) {
        return unexpected(exists.error());
    }
    if (!*exists) {
        return unexpected(std::string("已交接的 SDK 待发库缺失"));
    }
    return {};
}

expected<bool, std::string> outbox_handoff_complete(cache::CacheDb& cache) {
    auto table = cache::prepare(cache.connection,
                                "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                                "'sdk_outbox_handoff'");
    if (!table) {
        return unexpected(table.error().text());
    }
    auto exists = table->step();
    if (!exists) {
        return unexpected(exists.error().text());
    }
    if (!*exists) {
        return false;
    }
    auto row = cache::prepare(cache.connection,
                              "SELECT 1 FROM sdk_outbox_handoff WHERE server = ?1 AND account = "
                              "?2 AND complete = 1");
    if (!row) {
        return unexpected(row.error().text());
    }
    if (auto bound = row->bind({cache.server, cache.account}); !bound) {
        return unexpected(bound.error().text());
    }
    auto found = row->step();
    if (!found) {
        return unexpected(found.error().text());
    }
    return *found;
}

expected<std::optional<SdkStore>, std::string> open_handed_off_sdk_store(cache::CacheDb& cache) {
    const auto complete = outbox_handoff_complete(cache);
    if (!complete) {
        return unexpected(complete.error());
    }
    if (!*complete) {
        return std::optional<SdkStore>();
    }
    const auto store_path = account_store_file(cache);
    if (!store_path) {
        return unexpected(store_path.error());
    }
    if (!*store_path) {
        return unexpected(std::string("无法定位待发缓存目录"));
    }
    if (auto present = require_handed_off_store_file(**store_path); !present) {
        return unexpected(std::move(present.error()));
    }
    auto store = SdkStore::load(**store_path);
    if (!store) {
        return unexpected(std::move(store.error()));
    }
    return std::optional<SdkStore>(std::move(*store));
}

expected<SdkStore, std::string> open_account_sdk_store(cache::CacheDb& cache) {
    auto handed_off = open_handed_off_sdk_store(cache);
    if (!handed_off) {
        return unexpected(std::move(handed_off.error()));
    }
    if (*handed_off) {
        return std::move(**handed_off);
    }
    const auto store_path = account_store_file(cache);
    if (!store_path) {
        return unexpected(store_path.error());
    }
    if (!*store_path) {
        return unexpected(std::string("无法定位 SDK 账号缓存目录"));
    }
    return SdkStore::load(**store_path);
}

}  // namespace mirvok::core
