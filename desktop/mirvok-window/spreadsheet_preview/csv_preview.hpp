// The reader of delimited text files (CSV with ',' and TSV with a tab) for the preview pane.
//
// `build_csv_preview` reads at most 2,097,152 bytes: UTF-8 (a leading byte-order mark skipped),
// or UTF-16 after an FF FE or FE FF mark. Records end at LF, CR or CR LF; a quoted field keeps
// its delimiters and line breaks, "" inside it is one quote; an unterminated quote or anything but
// a delimiter or a line end after a closing quote is a read error. An empty line is no record.
// At most 30 records are read, each checked as UTF-8 before it becomes a row of 8 cells of at
// most 160 characters (padded with empty texts); the input after the 30th is never looked at.
// The result is the grid, or the text the pane shows in its place. Pure, any thread; the UTF-8
// path reads the shared bytes in place, the UTF-16 path checks every unit but decodes only as
// far as those records need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mirvok-window/spreadsheet_preview/sheet_preview.hpp"

namespace mirvok::window {

inline constexpr std::size_t kMaxCsvPreviewBytes = 2'097'152;
inline constexpr std::string_view kCsvTooLargeText = "表格文件超出预览大小，可另存后打开";
inline constexpr std::string_view kCsvReadFailedText =
    "无法读取表格预览，请使用 UTF-8 或带字节顺序标记的 UTF-16";

// The grid, or the failure text.
using CsvPreviewResult = std::variant<SheetPreview, std::string>;

CsvPreviewResult build_csv_preview(std::span<const std::uint8_t> content, std::string file_name,
                                   char delimiter);

// Appends the UTF-8 form of the 2-byte units of `bytes` (a trailing odd byte ignored) to `out`;
// the first unpaired surrogate stops it and is returned.
std::optional<std::uint16_t> utf16_to_utf8_step(std::span<const std::uint8_t> bytes,
                                                bool little_endian, std::string& out);

// The decoded text, or the first unpaired surrogate (the partial text dropped).
std::variant<std::string, std::uint16_t> decode_utf16_bytes(std::span<const std::uint8_t> bytes,
                                                            bool little_endian);

// At most `limit` fields from `first` on, each cut to its first 160 characters.
std::vector<std::string> collect_csv_record_fields(const std::vector<std::string>& record,
                                                   std::size_t first, std::size_t limit);

}  // namespace mirvok::window
