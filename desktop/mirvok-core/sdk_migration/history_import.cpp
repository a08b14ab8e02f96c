#include "mirvok-core/sdk_migration/history_import.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/cache/row_readers.hpp"
#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/library_loader.hpp"
#include "mirvok-core/payload/message_id.hpp"
#include "mirvok-core/sdk_migration/conversation_sync.hpp"
#include "mirvok-core/sdk_migration/history_push.hpp"
#include "mirvok-core/text_boundary.hpp"
#include "mirvok/atomic_file.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core::sdk_migration {

namespace {

constexpr std::chrono::seconds kImportBusyTimeout{3};

std::string system_text(int error) {
    return std::error_code(error, std::system_category()).message();
}
// A descriptor closed with its owner; closing the lock file releases the lock.
class FileHandle {
  public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

std::filesystem::path beside_store(const std::string& store_path, std::string_view extension) {
    return std::filesystem::path(store_path).replace_extension(extension);
}

expected<cache::Connection, std::string> import_connection(const std::string& path) {
    // Plain absolute paths only, never URIs (the connection refuses anything else).
    auto connection = cache::Connection::open(path, cache::OpenMode::existing_only);
    if (!connection) {
        return unexpected(cache::sqlite_error_text(std::move(connection.error())));
    }
    if (auto timed = connection->set_busy_timeout(kImportBusyTimeout); !timed) {
        return unexpected(cache::sqlite_error_text(std::move(timed.error())));
    }
    return std::move(*connection);
}

// The store opened for the import, with the import's own failure text for a refused open.
expected<SdkStore, std::string> open_import_store(SdkStoreApi api, const std::string& store_path) {
    if (utf8::sanitize(store_path) != store_path) {
        return unexpected(std::string("SDK 缓存路径无法编码"));
    }
    if (auto converted = to_c_string(store_path); !converted) {
        return unexpected(converted.error());
    }
    auto store = SdkStore::open(std::move(api), store_path);
    if (!store) {
        // The path passed the same checks above, so what is left is the open's code.
        const std::string& text = store.error();
        const std::size_t code = text.rfind('(');
        return unexpected("SDK 加密缓存打开失败 " +
                          (code == std::string::npos ? text : text.substr(code)));
    }
    return store;
}

// Every row of a query on the import's read connection; failures come back as their texts.
template <class Each>
expected<void, std::string> walk(cache::Connection& db, std::string_view sql,
                                 std::initializer_list<cache::Value> values, Each&& each) {
    auto statement = cache::prepare(db, sql);
    if (!statement) {
        return unexpected(cache::sqlite_error_text(std::move(statement.error())));
    }
    auto walked = for_each_row(*statement, values, std::forward<Each>(each));
    if (!walked) {
        return unexpected(cache::sqlite_error_text(std::move(walked.error())));
    }
    return {};
}

// A store failure carried through the row walk.
cache::Error store_failure(std::string text) {
    return cache::box_io_error_for_sql(std::move(text));
}

expected<void, std::string> write_marker(const std::filesystem::path& marker) {
    const auto folder = marker.parent_path();
    if (folder.empty()) {
        return unexpected(std::string("无法定位历史迁移标记目录"));
    }
    auto temp = create_temp_file_in(folder);
    if (!temp) {
        return unexpected(temp.error().message);
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(kImportMarkerContent.data());
    if (auto written = temp->write_all({bytes, kImportMarkerContent.size()}); !written) {
        return unexpected(written.error().message);
    }
    if (auto synced = temp->sync(); !synced) {
        return unexpected(synced.error().message);
    }
    if (auto moved = persist_temp_file(std::move(*temp), marker); !moved) {
        return unexpected("failed to persist temporary file: " + moved.error().error.message);
    }
    return {};
}

// The import proper, under the lock: steps from the read transaction to the closed store.
expected<void, std::string> import_locked(const std::string& server, const std::string& account,
                                          const std::string& cache_path,
                                          const std::string& store_path, const StoreBinder& bind) {
    auto read_connection = import_connection(cache_path);
    if (!read_connection) {
        return unexpected(std::move(read_connection.error()));
    }
    cache::CacheDb reader{server, account, std::move(*read_connection)};
    if (auto begun = cache::execute_batch(reader.connection, "BEGIN;"); !begun) {
        return unexpected(cache::sqlite_error_text(std::move(begun.error())));
    }
    const auto handed_over = outbox_handoff_complete(reader);
    if (!handed_over) {
        return unexpected(handed_over.error());
    }
    if (*handed_over) {
        const auto exists = store_file_exists(store_path);
        if (!exists) {
            return unexpected(exists.error());
        }
        if (!*exists) {
            return unexpected(std::string("已交接的 SDK 待发库缺失"));
        }
    }
    auto api = bind();
    if (!api) {
        return unexpected(std::move(api.error()));
    }
    {
        auto store = open_import_store(std::move(*api), store_path);
        if (!store) {
            return unexpected(std::move(store.error()));
        }
        if (auto done = walk(
                reader.connection,
                "SELECT channel,kind,through_seq FROM history_clear_v1 WHERE server=?1 AND "
                "account=?2",
                {server, account},
                [&](const cache::Row& row) -> expected<void, cache::Error> {
                    auto entry = conversation_row<std::uint32_t>(row);
                    if (!entry) {
                        return unexpected(std::move(entry.error()));
                    }
                    auto& [key, through] = *entry;
                    const auto channel = to_c_string(key.channel_id);
                    if (!channel) {
                        return unexpected(store_failure(channel.error()));
                    }
                    if (auto imported = import_history_boundary(
                            *store, tazu_history_boundary{channel->c_str(), key.kind, through});
                        !imported) {
                        return unexpected(store_failure(std::move(imported.error())));
                    }
                    return {};
                });
            !done) {
            return done;
        }
        if (auto done =
                walk(reader.connection,
                     "SELECT channel,kind,id FROM message_delete_v1 WHERE server=?1 AND account=?2",
                     {server, account},
                     [&](const cache::Row& row) -> expected<void, cache::Error> {
                         auto entry = conversation_row<std::string>(row);
                         if (!entry) {
                             return unexpected(std::move(entry.error()));
                         }
                         auto& [key, id] = *entry;
                         const auto number = payload::positive_message_id(id);
                         if (!number) {
                             return {};
                         }
                         const auto channel = to_c_string(key.channel_id);
                         if (!channel) {
                             return unexpected(store_failure(channel.error()));
                         }
                         const tazu_err result = store->api().tazu_store_hide_message(
                             store->handle(), channel->c_str(), key.kind, *number);
                         if (result != TAZU_OK) {
                             return unexpected(store_failure(fmt::format(
                                 "SDK 删除记录迁移失败 ({})", static_cast<int>(result))));
                         }
                         return {};
                     });
            !done) {
            return done;
        }
        auto write_connection = import_connection(cache_path);
        if (!write_connection) {
            return unexpected(std::move(write_connection.error()));
        }
        cache::CacheDb writer{server, account, std::move(*write_connection)};
        std::vector<MessagePair> batch;
        batch.reserve(kImportBatchSize);
        std::optional<ConversationKey> first;
        if (auto done = walk(
                reader.connection,
                "SELECT channel,kind,id FROM message_v1 WHERE server=?1 AND account=?2 AND seq>0\n"
                "         ORDER BY rowid",
                {server, account},
                [&](const cache::Row& row) -> expected<void, cache::Error> {
                    auto entry = conversation_row<std::string>(row);
                    if (!entry) {
                        return unexpected(std::move(entry.error()));
                    }
                    auto& [key, id] = *entry;
                    if (!first) {
                        first = key;
                    }
                    batch.emplace_back(std::move(key), std::move(id));
                    if (batch.size() < kImportBatchSize) {
                        return {};
                    }
                    auto pushed = push_message_batch(writer, *store, batch);
                    batch.clear();
                    if (!pushed) {
                        return unexpected(store_failure(std::move(pushed.error())));
                    }
                    return {};
                });
            !done) {
            return done;
        }
        if (auto pushed = push_message_batch(writer, *store, batch); !pushed) {
            return pushed;
        }
        if (first) {
            if (auto probed = probe_visible_history(*store, *first); !probed) {
                return probed;
            }
        }
    }
    if (auto committed = cache::execute_batch(reader.connection, "COMMIT;"); !committed) {
        return unexpected(cache::sqlite_error_text(std::move(committed.error())));
    }
    return {};
}

}  // namespace

expected<bool, std::string> sdk_history_import_marker_exists(const std::string& store_path) {
    const auto store_exists = store_file_exists(store_path);
    if (!store_exists || !*store_exists) {
        return store_exists;
    }
    const auto marker = beside_store(store_path, kImportMarkerContent);
    const int fd = ::open(marker.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return false;
        }
        return unexpected(system_text(errno));
    }
    FileHandle file(fd);
    // One byte more than the marker tells a longer file from the marker itself.
    char content[kImportMarkerContent.size() + 1];
    std::size_t filled = 0;
    while (filled < sizeof content) {
        const ssize_t got = ::read(file.get(), content + filled, sizeof content - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return unexpected(system_text(errno));
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    return std::string_view(content, filled) == kImportMarkerContent;
}

expected<void, std::string> import_history_into_sdk(const std::string& server,
                                                    const std::string& account,
                                                    const std::string& cache_path) {
    return import_history_into_sdk(server, account, cache_path,
                                   []() -> expected<SdkStoreApi, std::string> {
                                       auto library = program_sibling_path(kStoreLibraryFileName);
                                       if (!library) {
                                           return unexpected(std::move(library.error()));
                                       }
                                       return bind_store_library(*library);
                                   });
}

expected<void, std::string> import_history_into_sdk(const std::string& server,
                                                    const std::string& account,
                                                    const std::string& cache_path,
                                                    const StoreBinder& bind) {
    // The store path needs only the account's names; an in-memory connection carries them.
    auto names = cache::Connection::open(":memory:", cache::OpenMode::create);
    if (!names) {
        return unexpected(cache::sqlite_error_text(std::move(names.error())));
    }
    const cache::CacheDb scope{server, account, std::move(*names)};
    auto store_path = sdk_store_path(scope, cache_path);
    if (!store_path) {
        return unexpected(std::move(store_path.error()));
    }
    auto done = sdk_history_import_marker_exists(*store_path);
    if (!done || *done) {
        return done ? expected<void, std::string>() : unexpected(std::move(done.error()));
    }
    const auto lock_path = beside_store(*store_path, "history-import.lock");
    // Never truncated: the lock, not the content, is what counts.
    FileHandle lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0) {
        return unexpected(system_text(errno));
    }
    // flock, not fcntl: fcntl locks belong to the process and would let a second import thread
    // of this process in.
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return {};
        }
        if (errno != EINTR) {
            return unexpected(system_text(errno));
        }
    }
    done = sdk_history_import_marker_exists(*store_path);
    if (!done || *done) {
        return done ? expected<void, std::string>() : unexpected(std::move(done.error()));
    }
    if (auto imported = import_locked(server, account, cache_path, *store_path, bind); !imported) {
        return imported;
    }
    return write_marker(beside_store(*store_path, kImportMarkerContent));
}

expected<void, std::string> import_history_boundary(SdkStore& store,
                                                    const tazu_history_boundary& boundary) {
    const tazu_err result =
        store.api().tazu_store_import_history(store.handle(), &boundary, 1, nullptr, 0);
    if (result != TAZU_OK) {
        return unexpected(fmt::format("SDK 历史迁移失败 ({})", static_cast<int>(result)));
    }
    return {};
}

expected<void, std::string> probe_visible_history(SdkStore& store,
                                                  const ConversationKey& conversation) {
    auto page =
        store.visible_history(store.api().tazu_store_visible_history, conversation, 0,
                              static_cast<std::int32_t>(cache::kHistoryPageSize), std::nullopt);
    if (!page) {
        return unexpected(std::move(page.error()));
    }
    return {};
}

}  // namespace mirvok::core::sdk_migration
