/*
 * Opens a zip archive over bytes in memory and reads its entries by index. A caller gets an index
 * from the entry count or by locating a name, then streams or reads that entry under a byte limit.
 * Whole reads are built on the streaming loop, so the limit is enforced in one place, and the text
 * reader adds the part size cap and the UTF-8 check on top.
 */
#include "mirvok-window/ooxml_package/package_archive.hpp"

#include <zip.h>

#include <array>
#include <memory>
#include <utility>

#include "mirvok/utf8.hpp"

namespace mirvok::window {
namespace {

constexpr std::size_t kInflatePiece = 4 * 1024;

// Closes the entry on every return path, including the early ones of the streaming loop.
struct EntryFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryFile = std::unique_ptr<zip_file_t, EntryFileClose>;

}  // namespace

std::optional<OoxmlPackage> OoxmlPackage::open(std::span<const std::uint8_t> content) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which still belongs to the caller.
    zip_source_t* source = zip_source_buffer_create(content.data(), content.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return std::nullopt;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        // A failed open leaves the source with the caller; after a successful one the archive owns
        // it, and freeing it here would be a double free.
        zip_source_free(source);
        return std::nullopt;
    }
    return OoxmlPackage(archive);
}

// The moved-from package holds null, so its destructor discards nothing and the archive has one
// owner.
OoxmlPackage::OoxmlPackage(OoxmlPackage&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)) {}

OoxmlPackage& OoxmlPackage::operator=(OoxmlPackage&& other) noexcept {
    if (this != &other) {
        if (archive_ != nullptr) {
            // Discarding closes the archive without writing anything back.
            zip_discard(archive_);
        }
        archive_ = std::exchange(other.archive_, nullptr);
    }
    return *this;
}

OoxmlPackage::~OoxmlPackage() {
    if (archive_ != nullptr) {
        zip_discard(archive_);
    }
}

std::uint64_t OoxmlPackage::entry_count() const {
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    // libzip answers -1 for a null archive, so a moved-from package counts 0 entries.
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

std::optional<PackageEntry> OoxmlPackage::entry(std::uint64_t index) const {
    const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_GUESS);
    const std::optional<std::uint64_t> size = declared_size(index);
    if (name == nullptr || !size) {
        return std::nullopt;
    }
    // Opening the entry reads its local header.
    const EntryFile file(zip_fopen_index(archive_, index, 0));
    if (!file) {
        return std::nullopt;
    }
    return PackageEntry{name, *size};
}

std::optional<std::uint64_t> OoxmlPackage::locate(std::string_view name) const {
    // The C string below would end at an embedded NUL, and a name such as "a", NUL, "b" would
    // wrongly find the entry "a".
    if (name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string exact(name);
    const zip_int64_t index = zip_name_locate(archive_, exact.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(index);
}

std::optional<std::uint64_t> OoxmlPackage::declared_size(std::uint64_t index) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // A successful stat may still lack the size; the valid bits say whether the field was filled
    // in.
    if (zip_stat_index(archive_, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        return std::nullopt;
    }
    return stat.size;
}

// Each call opens the entry anew and starts at its first byte. On TooLarge or Failed the sink may
// already have received earlier pieces, so its result counts only after Done.
EntryRead OoxmlPackage::stream(std::uint64_t index, std::uint64_t limit,
                               const std::function<bool(std::string_view)>& sink) const {
    const EntryFile file(zip_fopen_index(archive_, index, 0));
    if (!file) {
        return EntryRead::Failed;
    }
    std::array<char, kInflatePiece> piece;
    std::uint64_t taken = 0;
    while (true) {
        const zip_int64_t got = zip_fread(file.get(), piece.data(), piece.size());
        if (got < 0) {
            return EntryRead::Failed;
        }
        if (got == 0) {
            return EntryRead::Done;
        }
        const auto size = static_cast<std::uint64_t>(got);
        // Written as a subtraction because taken never exceeds limit, so nothing can wrap. With a
        // limit of 10,000 and full 4,096-byte pieces, two are passed on (8,192 taken, 1,808 left)
        // and the third is refused whole.
        if (size > limit - taken) {
            return EntryRead::TooLarge;
        }
        taken += size;
        if (!sink(std::string_view(piece.data(), static_cast<std::size_t>(size)))) {
            return EntryRead::Stopped;
        }
    }
}

std::expected<std::string, EntryRead> OoxmlPackage::read(std::uint64_t index,
                                                         std::uint64_t limit) const {
    std::string bytes;
    // The declared size is only a hint for the allocation: one above the limit reserves nothing,
    // and one too small just lets the string grow.
    if (const std::optional<std::uint64_t> size = declared_size(index); size && *size <= limit) {
        bytes.reserve(static_cast<std::size_t>(*size));
    }
    const EntryRead end = stream(index, limit, [&](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
    if (end != EntryRead::Done) {
        return std::unexpected(end);
    }
    return bytes;
}

std::expected<std::string, PartFailure> read_package_part_text(const OoxmlPackage& package,
                                                               std::string_view name) {
    const std::optional<std::uint64_t> index = package.locate(name);
    // A readable entry also has a declared size, which is why the size can be dereferenced below
    // without a test.
    if (!index || !package.entry(*index)) {
        return std::unexpected(PartFailure::Unreadable);
    }
    if (*package.declared_size(*index) > kMaxPackagePartBytes) {
        return std::unexpected(PartFailure::TooLarge);
    }
    // The limit is applied again to the inflated bytes, since the declared size may be smaller
    // than the content.
    std::expected<std::string, EntryRead> text = package.read(*index, kMaxPackagePartBytes);
    if (!text) {
        return std::unexpected(text.error() == EntryRead::TooLarge ? PartFailure::TooLarge
                                                                   : PartFailure::Unreadable);
    }
    if (utf8::valid_prefix(*text) != text->size()) {
        return std::unexpected(PartFailure::Unreadable);
    }
    return std::move(*text);
}

}  // namespace mirvok::window
