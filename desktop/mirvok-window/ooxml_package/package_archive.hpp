// `OoxmlPackage`: an Office package, a zip archive opened read-only by libzip over the caller's
// bytes (which must outlive it), with libzip's consistency check at open. Entry names are read as
// UTF-8, else as code page 437; `locate` compares the stored bytes exactly (case-sensitive, no
// leading slash). `stream` inflates an entry in pieces and never takes more than `limit` bytes from
// it: a piece past the limit ends the read as too large, so an entry whose declared size
// understates its content costs no more memory than its bound.
//
// `read_package_part_text`: a part by exact name; a declared size over 2,097,152 is too large
// before anything is inflated; at most 2,097,153 bytes are read and more than 2,097,152 is too
// large, tested before the text is checked as UTF-8; a missing entry, an unreadable header, an
// inflate error or invalid UTF-8 is unreadable. Any thread; a package belongs to one thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct zip;

namespace mirvok::window {

inline constexpr std::uint64_t kMaxPackagePartBytes = 2'097'152;

enum class PartFailure : std::uint8_t { Unreadable, TooLarge };

struct PackageEntry {
    std::string name;  // UTF-8
    std::uint64_t declared_size = 0;
};

enum class EntryRead : std::uint8_t { Done, Stopped, TooLarge, Failed };

class OoxmlPackage {
  public:
    // None when the bytes are no zip archive or fail the consistency check.
    static std::optional<OoxmlPackage> open(std::span<const std::uint8_t> content);

    OoxmlPackage(OoxmlPackage&& other) noexcept;
    OoxmlPackage& operator=(OoxmlPackage&& other) noexcept;
    OoxmlPackage(const OoxmlPackage&) = delete;
    OoxmlPackage& operator=(const OoxmlPackage&) = delete;
    ~OoxmlPackage();

    std::uint64_t entry_count() const;
    // The entry's name and declared size, when its name decodes and its local header reads.
    std::optional<PackageEntry> entry(std::uint64_t index) const;
    std::optional<std::uint64_t> locate(std::string_view name) const;
    std::optional<std::uint64_t> declared_size(std::uint64_t index) const;

    // Hands the entry's bytes to `sink` in pieces until the end (Done), a false from `sink`
    // (Stopped), more than `limit` bytes (TooLarge) or a read error (Failed).
    EntryRead stream(std::uint64_t index, std::uint64_t limit,
                     const std::function<bool(std::string_view)>& sink) const;
    // The whole entry, at most `limit` bytes of it.
    std::expected<std::string, EntryRead> read(std::uint64_t index, std::uint64_t limit) const;

  private:
    explicit OoxmlPackage(zip* archive) : archive_(archive) {}
    zip* archive_ = nullptr;
};

std::expected<std::string, PartFailure> read_package_part_text(const OoxmlPackage& package,
                                                               std::string_view name);

}  // namespace mirvok::window
