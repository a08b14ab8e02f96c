// Reading a file the user picked: opened without following a final link and without blocking,
// checked to be a regular file before any byte is read, read up to a cap. A FIFO, device,
// directory or link is refused at once, never waited on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "std_compat/expected.hpp"

namespace mirvok::core::media {

enum class FileReadStep : std::uint8_t { Open, Metadata, NotRegular, Read };

struct FileReadError {
    FileReadStep step = FileReadStep::Open;
    std::string text;  // the system's text; empty for NotRegular
};

// The system's text for an errno value.
std::string errno_text(int error);

// At most `cap` bytes.
expected<std::vector<std::uint8_t>, FileReadError> read_regular_file(
    const std::filesystem::path& path, std::size_t cap);

}  // namespace mirvok::core::media
