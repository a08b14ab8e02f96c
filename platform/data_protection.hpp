// Protection of small secrets for the current user: the stand-in for the desktop's per-user
// data-protection service.
//
// Contract (namespace mirvok::platform):
// - `protect` seals bytes with AES-256-GCM under a random 32-byte key that belongs to the user.
//   Every call draws a fresh nonce, so the same input never gives the same output.
// - `unprotect` opens only blobs sealed with the same key; a foreign, altered or truncated blob
//   fails. There is no clear-text fallback in either direction.
// - The key lives in the file "key" of a key folder outside every data directory:
//   $XDG_DATA_HOME/mirvok-data-protection (an absolute XDG_DATA_HOME only), else
//   ~/.local/share/mirvok-data-protection. The folder is made 0700 and the file 0600; the key is
//   written to a temporary file and linked into place, so processes racing on a first start all
//   end up with the one key that won. A folder or file that another user owns, that others can
//   read or write, or that is not a plain folder/file is refused.
// - Tests may name another key folder to play another user.
// - An object fetches the cipher and sets up its key once, for all its calls, and wipes the key
//   and the cipher state when it goes; it is safe to use from one thread at a time per object.
//   A moved-from object fails every call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "std_compat/expected.hpp"

namespace mirvok::platform {

enum class ProtectionError {
    no_key_folder,    // neither XDG_DATA_HOME nor a home folder is known
    unsafe_key_file,  // wrong owner, open to others, not a plain file/folder, wrong size
    key_io_failed,    // the key folder or file could not be created or read
    crypto_failed,    // the cipher or the random source failed
    bad_blob,         // too short, unknown format, wrong key or altered
};

class DataProtection {
  public:
    // The current user's protection, creating the key on first use.
    static mirvok::expected<DataProtection, ProtectionError> for_current_user();
    // The same with the key kept in `key_folder`.
    static mirvok::expected<DataProtection, ProtectionError> with_key_folder(
        const std::filesystem::path& key_folder);
    // Where the current user's key folder lies (nothing when no location is known).
    static mirvok::expected<std::filesystem::path, ProtectionError> default_key_folder();

    DataProtection(DataProtection&& other) noexcept;
    DataProtection& operator=(DataProtection&& other) noexcept;
    DataProtection(const DataProtection&) = delete;
    DataProtection& operator=(const DataProtection&) = delete;
    ~DataProtection();

    mirvok::expected<std::vector<std::uint8_t>, ProtectionError> protect(
        std::span<const std::uint8_t> plain) const;
    // The caller wipes the returned clear bytes when it no longer needs them.
    mirvok::expected<std::vector<std::uint8_t>, ProtectionError> unprotect(
        std::span<const std::uint8_t> sealed) const;
    // The same into the caller's buffer of exactly `opened_size(sealed)` bytes (another size is
    // a bad blob), for large values that should not be filled or copied first. On failure the
    // buffer is wiped.
    static mirvok::expected<std::size_t, ProtectionError> opened_size(
        std::span<const std::uint8_t> sealed);
    mirvok::expected<void, ProtectionError> unprotect_into(std::span<const std::uint8_t> sealed,
                                                           std::span<std::uint8_t> out) const;

  private:
    struct Cipher;
    explicit DataProtection(std::unique_ptr<Cipher> cipher);

    std::unique_ptr<Cipher> cipher_;
};

}  // namespace mirvok::platform
