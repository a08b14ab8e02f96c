/*
 * Reads, writes and deletes the protected sign-in record. A read goes from bounded file bytes
 * through unprotection to a checked JSON object, and a save runs the same field checks before it
 * protects the text and replaces the file, so that both directions agree on what a usable record
 * is. Deleting also clears the notification records that depend on the session. No state is kept
 * between calls.
 */
#include "mirvok-core/saved_sign_in/saved_credentials.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "mirvok-core/saved_sign_in/desktop_activation.hpp"
#include "mirvok-core/user_key_protection.hpp"
#include "mirvok/atomic_file.hpp"
#include "mirvok/input_checks.hpp"
#include "mirvok/json_sink.hpp"
#include "mirvok/json_text.hpp"
#include "platform/private_files.hpp"

namespace mirvok::core {
namespace {

IoError format_error() {
    return IoError{std::make_error_code(std::errc::invalid_argument),
                   std::string(kSavedCredentialsFormatText)};
}

bool valid_endpoint(std::string_view text) {
    return !text.empty() && validate_api_base_url(text).has_value();
}

// A non-empty string member, or none.
std::optional<std::string> required_text(const JsonValue& object, const char* member) {
    // A missing member, a wrong type and an empty string all give none, so the caller needs one
    // test for each field.
    const auto it = object.find(member);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// The record from the unprotected bytes, or none when any check fails.
std::optional<SavedCredentials> parse_record(std::span<const std::uint8_t> bytes) {
    const auto value = parse_json_bytes(bytes);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    const auto version = value->find("version");
    // The number must be stored as an integer: 1 passes, while 1.0, "1" and true are refused along
    // with every other version.
    if (version == value->end() || !version->is_number_integer() || *version != 1) {
        return std::nullopt;
    }
    SavedCredentials record;
    auto endpoint = required_text(*value, "endpoint");
    auto uid = required_text(*value, "uid");
    auto token = required_text(*value, "token");
    if (!endpoint || !valid_endpoint(*endpoint) || !uid || !token) {
        return std::nullopt;
    }
    record.endpoint = std::move(*endpoint);
    record.uid = std::move(*uid);
    record.token = std::move(*token);
    // The name is optional: when it is missing or not a string, it stays empty and the record is
    // still accepted.
    if (const auto name = value->find("name"); name != value->end() && name->is_string()) {
        record.name = name->get<std::string>();
    }
    // Null or another type counts as no cache endpoint, but a string that is empty or no valid
    // base URL rejects the whole record.
    if (const auto cache = value->find("cache_endpoint");
        cache != value->end() && cache->is_string()) {
        if (!valid_endpoint(cache->get_ref<const std::string&>())) {
            return std::nullopt;
        }
        record.cache_endpoint = cache->get<std::string>();
    }
    return record;
}

// Keep the members and their types in step with `parse_record`. An absent cache endpoint is
// written as null, which reads back as absent.
std::string record_text(const SavedCredentials& credentials) {
    JsonTextSink sink;
    sink.begin_object();
    sink.key("version");
    sink.u64(1);
    sink.key("endpoint");
    sink.string(credentials.endpoint);
    sink.key("cache_endpoint");
    if (credentials.cache_endpoint) {
        sink.string(*credentials.cache_endpoint);
    } else {
        sink.null();
    }
    sink.key("uid");
    sink.string(credentials.uid);
    sink.key("name");
    sink.string(credentials.name);
    sink.key("token");
    sink.string(credentials.token);
    sink.end_object();
    return sink.take();
}

}  // namespace

expected<std::optional<SavedCredentials>, IoError> read_saved_credentials(
    const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a file that does not exist means "no record"; other failures to open, such as
        // denied permission, are reported as errors.
        if (errno == ENOENT) {
            return std::optional<SavedCredentials>();
        }
        return unexpected(system_io_error(errno));
    }
    // One byte past the limit tells a file that is too long without reading all of it.
    std::vector<std::uint8_t> sealed(kSavedCredentialsLimit + 1);
    std::size_t filled = 0;
    // One `read` may return fewer bytes than asked for, so the loop goes on until the end of the
    // file or a full buffer; a call interrupted by a signal is repeated.
    while (filled < sealed.size()) {
        const ssize_t n = ::read(fd, sealed.data() + filled, sealed.size() - filled);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The code is kept before `close`, which may overwrite `errno`.
            const int code = errno;
            ::close(fd);
            return unexpected(system_io_error(code));
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // The limit counts protected bytes: 131,072 are accepted, 131,073 are not.
    if (filled > kSavedCredentialsLimit) {
        return unexpected(format_error());
    }
    sealed.resize(filled);
    const auto plain = dpapi_transform(sealed, DpapiDirection::unprotect);
    if (!plain) {
        return unexpected(plain.error());
    }
    auto record = parse_record(*plain);
    if (!record) {
        return unexpected(format_error());
    }
    return std::optional<SavedCredentials>(std::move(*record));
}

expected<void, IoError> save_credentials(const SavedCredentials& credentials,
                                         const std::filesystem::path& path) {
    // These are the conditions that `parse_record` sets for these fields; without them a save
    // could succeed and the next read fail.
    if (!valid_endpoint(credentials.endpoint) ||
        (credentials.cache_endpoint && !valid_endpoint(*credentials.cache_endpoint)) ||
        credentials.uid.empty() || credentials.token.empty()) {
        return unexpected(format_error());
    }
    const std::string text = record_text(credentials);
    const auto sealed =
        dpapi_transform(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                        DpapiDirection::protect);
    if (!sealed) {
        return unexpected(sealed.error());
    }
    // Protection changes the size, so the limit can only be checked on the result. A larger file
    // would be refused on reading, and stopping here keeps the previous one.
    if (sealed->size() > kSavedCredentialsLimit) {
        return unexpected(format_error());
    }
    const auto directory = path.parent_path();
    // A bare file name has no parent folder to create and is refused rather than written to the
    // working directory.
    if (directory.empty()) {
        return unexpected(format_error());
    }
    if (const std::error_code ec = platform::make_private_folder(directory)) {
        return unexpected(IoError{ec, ec.message()});
    }
    return replace_file_atomically(path, *sealed);
}

expected<void, IoError> delete_saved_credentials(const std::filesystem::path& path) {
    // A record that is already gone counts as deleted, and its notification records are still
    // removed. On any other error the function returns before touching them.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return unexpected(system_io_error(errno));
    }
    // The notification records go with the session; a failure there changes nothing for it.
    desktop_activation::remove_notices_file(path);
    return {};
}

}  // namespace mirvok::core
