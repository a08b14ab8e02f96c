/*
 * Decides where data and temporary files go, depending on whether a portable directory has been
 * fixed. The cell stores that path once under a mutex and publishes it through an atomic pointer,
 * which the lookups read without locking. While the pointer is null the lookups fall back to the
 * environment and the system's temporary directory. The functions without a cell argument apply
 * the same logic to the process's own cell, so the portable directory has to be set before the
 * first lookup for all answers to agree.
 */
#include "mirvok/data_directory.hpp"

#include "platform/private_files.hpp"
#include "platform/user_dirs.hpp"

namespace mirvok {
namespace {

namespace fs = std::filesystem;

PortableDirectoryCell& process_cell() {
    // Never destroyed: threads may still ask for the directory while the process ends.
    static auto* cell = new PortableDirectoryCell;
    return *cell;
}

IoError io_error(std::error_code code) {
    return IoError{code, code.message()};
}

}  // namespace

IoError system_io_error(int code) {
    return io_error(std::error_code(code, std::system_category()));
}

expected<void, IoError> PortableDirectoryCell::set(fs::path path) {
    if (!path.is_absolute()) {
        return unexpected(IoError{std::make_error_code(std::errc::invalid_argument),
                                  std::string(kPortableNotAbsoluteText)});
    }
    // Runs before the lock and before anything is stored, so a folder that cannot be created
    // leaves the cell empty and a later call can still succeed.
    if (const std::error_code ec = platform::make_private_folder(path)) {
        return unexpected(io_error(ec));
    }
    const std::lock_guard lock(write_lock_);
    // Tested under the lock, so of two concurrent calls just one fills the cell. The stored path
    // is never replaced, which keeps pointers from get() valid as long as the cell lives.
    if (owned_) {
        return unexpected(IoError{std::make_error_code(std::errc::file_exists),
                                  std::string(kPortableAlreadySetText)});
    }
    owned_ = std::make_unique<const fs::path>(std::move(path));
    // The release store pairs with the acquire load in get(): a reader that sees the pointer also
    // sees the finished path. It must therefore come after the path is built.
    path_.store(owned_.get(), std::memory_order_release);
    return {};
}

std::optional<fs::path> installed_data_directory() {
    // Only what the environment names: without it the data directory cannot be located, and each
    // caller reports that in its own words.
    auto data_home = platform::data_home_from_environment();
    if (!data_home) {
        return std::nullopt;
    }
    return *data_home / kInstalledFolderName;
}

std::optional<fs::path> program_directory() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    // The link text is used only when absolute, as the parent of a relative path would depend on
    // the working directory.
    if (ec || !program.is_absolute()) {
        return std::nullopt;
    }
    return program.parent_path();
}

std::optional<fs::path> default_portable_data_directory() {
    auto folder = program_directory();
    if (!folder) {
        return std::nullopt;
    }
    // Only names the folder; set() is what creates it.
    return *folder / kPortableFolderName;
}

std::optional<fs::path> data_directory(const PortableDirectoryCell& cell) {
    if (const fs::path* portable = cell.get()) {
        return *portable;
    }
    return installed_data_directory();
}

expected<fs::path, IoError> temp_directory(const PortableDirectoryCell& cell) {
    if (const fs::path* portable = cell.get()) {
        fs::path tmp = *portable / kPortableTempFolderName;
        if (const std::error_code ec = platform::make_private_folder(tmp)) {
            return unexpected(io_error(ec));
        }
        return tmp;
    }
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) {
        // The error is swallowed here, so only the portable branch can return a failure.
        return fs::path("/tmp");
    }
    return tmp;
}

expected<void, IoError> set_portable_data_directory(fs::path path) {
    return process_cell().set(std::move(path));
}

bool is_portable_mode() {
    return process_cell().get() != nullptr;
}

std::optional<fs::path> data_directory() {
    return data_directory(process_cell());
}

expected<fs::path, IoError> temp_directory() {
    return temp_directory(process_cell());
}

}  // namespace mirvok
