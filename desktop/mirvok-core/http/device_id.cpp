#include "mirvok-core/http/device_id.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <span>
#include <system_error>

#include "mirvok-core/http/request_utils.hpp"
#include "mirvok/atomic_file.hpp"
#include "mirvok/data_directory.hpp"
#include "platform/private_files.hpp"

namespace mirvok::core {
namespace {

std::string prefixed(std::string_view prefix, const IoError& error) {
    return std::string(prefix) + io_error_text(error);
}

expected<std::string, IoError> new_device_id() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return unexpected(system_io_error(errno));
        }
        filled += static_cast<std::size_t>(n);
    }
    // One 128-bit number from little-endian bytes: the last byte gives the first digits.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
        id += kDigits[*it >> 4];
        id += kDigits[*it & 0x0F];
    }
    return id;
}

bool is_not_found(const IoError& error) {
    return error.code == std::errc::no_such_file_or_directory;
}

expected<std::string, std::string> read_stored(const std::filesystem::path& file) {
    auto stored = read_device_id_file(file);
    if (!stored) {
        return unexpected(prefixed(kDeviceIdReadPrefix, stored.error()));
    }
    return std::move(*stored);
}

}  // namespace

expected<std::string, std::string> load_or_create_device_id() {
    return load_or_create_device_id_in(data_directory());
}

expected<std::string, std::string> load_or_create_device_id_in(
    const std::optional<std::filesystem::path>& directory) {
    if (!directory) {
        return unexpected(std::string(kNoDataDirectoryText));
    }
    const std::filesystem::path file = *directory / kDeviceIdFileName;
    auto stored = read_device_id_file(file);
    if (stored) {
        return std::move(*stored);
    }
    if (!is_not_found(stored.error())) {
        return unexpected(prefixed(kDeviceIdReadPrefix, stored.error()));
    }

    if (const std::error_code ec = platform::make_private_folder(*directory)) {
        return unexpected(prefixed(kDeviceIdSavePrefix, IoError{ec, ec.message()}));
    }
    auto id = new_device_id();
    if (!id) {
        return unexpected(prefixed(kDeviceIdSavePrefix, id.error()));
    }
    auto temp = create_temp_file_in(*directory);
    if (!temp) {
        return unexpected(prefixed(kDeviceIdSavePrefix, temp.error()));
    }
    const auto bytes = std::as_bytes(std::span(*id));
    const std::span<const std::uint8_t> content(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                bytes.size());
    if (auto written = temp->write_all(content); !written) {
        return unexpected(prefixed(kDeviceIdSavePrefix, written.error()));
    }
    if (auto synced = temp->sync(); !synced) {
        return unexpected(prefixed(kDeviceIdSavePrefix, synced.error()));
    }
    // The temporary file goes with its object on every failure below.
    if (auto moved = persist_temp_file_noclobber(std::move(*temp), file); !moved) {
        if (moved.error().error.code == std::errc::file_exists) {
            return read_stored(file);
        }
        return unexpected(prefixed(kDeviceIdSavePrefix, moved.error().error));
    }
    return std::move(*id);
}

}  // namespace mirvok::core
