/*
 * Turns the bytes of a delimited text file into a grid of cells or a failure text.
 * `build_csv_preview` picks the path by the leading mark: UTF-8 goes straight to `read_csv_rows`,
 * UTF-16 to `read_utf16_csv`, which decodes a growing prefix and runs `read_csv_rows` over it
 * again from the start. The parsing helpers share one cursor, `pos`, passed by reference, and on
 * success each leaves it on the first byte not yet consumed. The surrogate check in
 * `read_utf16_csv` has to come before its decoding loop, because the loop takes the decoded text
 * without testing for an error.
 */
#include "mirvok-window/spreadsheet_preview/csv_preview.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "mirvok/utf8.hpp"

namespace mirvok::window {
namespace {

constexpr char kQuote = '"';

// `End` means that nothing but line ends was left, so no record was produced; it is not an error.
enum class RecordRead : std::uint8_t { Record, End, Failed };

bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

// Steps past one line end (CR LF counts once).
void skip_line_end(std::string_view in, std::size_t& pos) {
    // `pos` must be inside `in`; the callers test that first. LF followed by CR counts as two line
    // ends, the second of which `read_record` then skips as an empty line.
    if (in[pos] == '\r' && pos + 1 < in.size() && in[pos + 1] == '\n') {
        pos += 2;
    } else {
        ++pos;
    }
}

// Reads the quoted field whose opening quote is at `pos`; `pos` ends on what follows its
// closing quote.
bool read_quoted_field(std::string_view in, std::size_t& pos, std::string& field) {
    ++pos;
    while (true) {
        const std::size_t quote = in.find(kQuote, pos);
        // No closing quote is left in the input. The field is incomplete here, and `read_record`
        // turns this into `Failed`.
        if (quote == std::string_view::npos) {
            return false;
        }
        field.append(in.substr(pos, quote - pos));
        pos = quote + 1;
        // Two quotes in a row stand for one and the field goes on. For "a""b" the first pass
        // appends a and a quote, the second appends b and finds the closing quote.
        if (pos < in.size() && in[pos] == kQuote) {
            field.push_back(kQuote);
            ++pos;
            continue;
        }
        return true;
    }
}

// Reads the next record from `pos`, skipping empty lines, and checks its bytes as UTF-8.
RecordRead read_record(std::string_view in, std::size_t& pos, char delimiter,
                       std::vector<std::string>& fields) {
    fields.clear();
    while (pos < in.size() && is_line_end(in[pos])) {
        skip_line_end(in, pos);
    }
    if (pos >= in.size()) {
        return RecordRead::End;
    }
    // Taken after the empty lines, so the UTF-8 check below covers exactly this record, its quotes
    // and delimiters included.
    const std::size_t start = pos;
    while (true) {
        // The field is added before it is read, so a delimiter at the end of a line still yields a
        // last, empty field: "a," gives two fields.
        std::string& field = fields.emplace_back();
        // A quote opens a quoted field just as the first character; in a"b it is ordinary text.
        if (pos < in.size() && in[pos] == kQuote) {
            if (!read_quoted_field(in, pos, field)) {
                return RecordRead::Failed;
            }
            if (pos < in.size() && in[pos] != delimiter && !is_line_end(in[pos])) {
                return RecordRead::Failed;
            }
        } else {
            // `end` keeps where the field starts, while `pos` walks on to its delimiter, line end
            // or the end of the input.
            const std::size_t end = pos;
            while (pos < in.size() && in[pos] != delimiter && !is_line_end(in[pos])) {
                ++pos;
            }
            field.assign(in.substr(end, pos - end));
        }
        if (pos < in.size() && in[pos] == delimiter) {
            ++pos;
            continue;
        }
        break;
    }
    const std::string_view raw = in.substr(start, pos - start);
    if (utf8::valid_prefix(raw) != raw.size()) {
        return RecordRead::Failed;
    }
    // Consuming the line end here puts `pos` at the next line. At the end of the input there is
    // none to consume, and `skip_line_end` would read out of range.
    if (pos < in.size()) {
        skip_line_end(in, pos);
    }
    return RecordRead::Record;
}

// `end` lets `read_utf16_csv` tell whether reading stopped before the cut in its decoded text.
struct RowsRead {
    bool failed = false;
    std::size_t end = 0;  // where reading stopped
};

// Up to 30 rows from the start of `in`.
RowsRead read_csv_rows(std::string_view in, char delimiter,
                       std::vector<std::vector<std::string>>& rows) {
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    std::size_t pos = in.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
    std::vector<std::string> record;
    // `read_utf16_csv` passes the same vector on each round, so rows of the previous round must
    // go.
    rows.clear();
    while (rows.size() < kSheetPreviewRows) {
        const RecordRead read = read_record(in, pos, delimiter, record);
        if (read == RecordRead::Failed) {
            return {true, pos};
        }
        if (read == RecordRead::End) {
            break;
        }
        // The limit drops fields past the eighth and the resize pads short records: 3 fields
        // become 8 cells with five empty, 12 fields lose the last four.
        std::vector<std::string> row = collect_csv_record_fields(record, 0, kSheetPreviewColumns);
        row.resize(kSheetPreviewColumns);
        rows.push_back(std::move(row));
    }
    return {false, pos};
}

// Row, column and sheet numbers keep their defaults, which describe a single table that starts at
// A1.
CsvPreviewResult sheet_of(std::vector<std::vector<std::string>> rows, std::string file_name) {
    SheetPreview sheet;
    sheet.rows = std::move(rows);
    sheet.name = std::move(file_name);
    sheet.delimited_text = true;
    return sheet;
}

bool is_high_surrogate(std::uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_surrogate(std::uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// The caller keeps `i` below the number of whole units. The bytes 41 00 read as little-endian and
// 00 41 read as big-endian both give 0x0041.
std::uint16_t utf16_unit(const std::uint8_t* data, std::size_t i, bool little_endian) {
    const std::uint8_t a = data[2 * i];
    const std::uint8_t b = data[2 * i + 1];
    return little_endian ? static_cast<std::uint16_t>(a | (b << 8))
                         : static_cast<std::uint16_t>((a << 8) | b);
}

// Whether a block of 32 units holds a surrogate, in the units' byte order as a little-endian
// machine loads them: eight units to a vector compare (GCC's and Clang's vector types).
bool block_has_surrogate(const std::uint8_t* data, bool little_endian) {
    static_assert(std::endian::native == std::endian::little);
    using Units = std::uint16_t __attribute__((vector_size(16)));
    // Surrogates are the units whose top five bits are 11011. Big-endian units load with their
    // bytes swapped, so the test moves to the low byte: 0xD83D loads as 0x3DD8, and masking with
    // 0x00F8 leaves 0x00D8.
    const std::uint16_t mask = little_endian ? 0xF800 : 0x00F8;
    const std::uint16_t surrogate = little_endian ? 0xD800 : 0x00D8;
    const Units masks = {mask, mask, mask, mask, mask, mask, mask, mask};
    const Units surrogates = {surrogate, surrogate, surrogate, surrogate,
                              surrogate, surrogate, surrogate, surrogate};
    Units any = {};
    for (std::size_t v = 0; v < 4; ++v) {
        Units units;
        // Copied rather than dereferenced, since `data` need not be aligned for a vector.
        std::memcpy(&units, data + v * sizeof(Units), sizeof(Units));
        // A lane that compares equal becomes all ones, so `any` stays zero only while no surrogate
        // has turned up.
        any |= reinterpret_cast<Units>((units & masks) == surrogates);
    }
    std::uint64_t halves[2];
    std::memcpy(halves, &any, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// Whether all the UTF-16 units pair up; blocks without a surrogate are passed whole.
bool utf16_units_pair_up(std::span<const std::uint8_t> bytes, bool little_endian) {
    constexpr std::size_t kBlock = 32;
    const std::size_t units = bytes.size() / 2;
    const std::uint8_t* data = bytes.data();
    std::size_t i = 0;
    while (i < units) {
        // Whole blocks are tested at multiples of 32 alone. A pair that straddles a boundary, at
        // units 31 and 32, leaves `i` at 33, so the rest of that block goes unit by unit and block
        // tests resume at 64.
        if (i % kBlock == 0 && i + kBlock <= units &&
            !block_has_surrogate(data + 2 * i, little_endian)) {
            i += kBlock;
            continue;
        }
        const std::uint16_t unit = utf16_unit(data, i, little_endian);
        if (!is_surrogate(unit)) {
            ++i;
            continue;
        }
        // A low surrogate without a high one before it, or a high one as the last unit, has no
        // partner.
        if (!is_high_surrogate(unit) || i + 1 == units) {
            return false;
        }
        const std::uint16_t low = utf16_unit(data, i + 1, little_endian);
        if (!is_surrogate(low) || is_high_surrogate(low)) {
            return false;
        }
        i += 2;
    }
    return true;
}

// A marked UTF-16 file: every unit is checked, but only as much is decoded as the first 30
// records need, in growing slices that never split a surrogate pair.
CsvPreviewResult read_utf16_csv(std::span<const std::uint8_t> units, bool little_endian,
                                std::string file_name, char delimiter) {
    if (!utf16_units_pair_up(units, little_endian)) {
        return std::string(kCsvReadFailedText);
    }
    std::string text;
    std::vector<std::vector<std::string>> rows;
    std::size_t decoded = 0;  // bytes
    std::size_t slice = 8'192;
    while (true) {
        std::size_t end = std::min(units.size(), decoded + slice);
        // When the slice's last unit is a high surrogate, its partner is taken too: a first slice
        // ending at byte 8,192 becomes 8,194. The partner exists because the pairs were checked
        // above. With no units at all the first test fails, so `end / 2 - 1` is not computed from
        // zero.
        if (end < units.size() &&
            is_high_surrogate(utf16_unit(units.data(), end / 2 - 1, little_endian))) {
            end += 2;
        }
        auto piece = decode_utf16_bytes(units.subspan(decoded, end - decoded), little_endian);
        // `std::get` would throw on the surrogate alternative; the check above and the unsplit
        // pairs rule that out.
        text += std::get<std::string>(std::move(piece));
        decoded = end;
        const bool whole = decoded == units.size();
        // Parsing restarts at the beginning of `text`, because a record or quoted field may have
        // been cut at the last slice.
        const RowsRead read = read_csv_rows(text, delimiter, rows);
        // A cut text may end inside a record: only the whole text, or 30 records that end before
        // the cut, decide.
        if (whole || (!read.failed && rows.size() == kSheetPreviewRows && read.end < text.size())) {
            if (read.failed) {
                return std::string(kCsvReadFailedText);
            }
            return sheet_of(std::move(rows), std::move(file_name));
        }
        // Doubling keeps the number of rounds low: 8,192 bytes are decoded after the first, 24,576
        // after the second and 57,344 after the third.
        slice *= 2;
    }
}

}  // namespace

std::optional<std::uint16_t> utf16_to_utf8_step(std::span<const std::uint8_t> bytes,
                                                bool little_endian, std::string& out) {
    const std::size_t units = bytes.size() / 2;
    const std::uint8_t* data = bytes.data();
    const auto unit_at = [&](std::size_t i) { return utf16_unit(data, i, little_endian); };
    // ASCII is most of a table: four units at a time while all four are below 0x80 (the masks
    // read the units as a little-endian machine loads them).
    static_assert(std::endian::native == std::endian::little);
    // Each 16-bit lane is zero under the mask when its unit is below 0x80. A big-endian 0x0041
    // loads as 0x4100, hence the swapped mask 0x80FF.
    const std::uint64_t high_bits =
        little_endian ? 0xFF80'FF80'FF80'FF80ULL : 0x80FF'80FF'80FF'80FFULL;
    // One byte per unit is exact for ASCII; other text makes the string grow further.
    out.reserve(out.size() + units);
    for (std::size_t i = 0; i < units; ++i) {
        while (i + 4 <= units) {
            std::uint64_t four = 0;
            std::memcpy(&four, data + 2 * i, sizeof four);
            if ((four & high_bits) != 0) {
                break;
            }
            // Offset of a unit's low byte, which for ASCII is the whole character.
            const std::size_t low = little_endian ? 0 : 1;
            const char ascii[4] = {
                static_cast<char>(data[2 * i + low]), static_cast<char>(data[2 * i + 2 + low]),
                static_cast<char>(data[2 * i + 4 + low]), static_cast<char>(data[2 * i + 6 + low])};
            out.append(ascii, 4);
            i += 4;
        }
        // The fast loop may have consumed the last units, and `unit_at(i)` would then read past
        // the end.
        if (i == units) {
            break;
        }
        const std::uint16_t unit = unit_at(i);
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        if (unit < 0xD800 || unit > 0xDFFF) {
            utf8::append(out, unit);
            continue;
        }
        if (unit >= 0xDC00 || i + 1 == units) {
            return unit;
        }
        const std::uint16_t low = unit_at(i + 1);
        if (low < 0xDC00 || low > 0xDFFF) {
            return unit;
        }
        // Each surrogate carries ten bits above 0x10000: 0xD83D and 0xDE00 give 0x10000 + 0xF400 +
        // 0x200 = 0x1F600.
        utf8::append(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (low - 0xDC00));
        // Steps over the low surrogate; the loop's own increment steps over the high one.
        ++i;
    }
    return std::nullopt;
}

std::variant<std::string, std::uint16_t> decode_utf16_bytes(std::span<const std::uint8_t> bytes,
                                                            bool little_endian) {
    std::string text;
    if (const auto unpaired = utf16_to_utf8_step(bytes, little_endian, text)) {
        return *unpaired;
    }
    return text;
}

std::vector<std::string> collect_csv_record_fields(const std::vector<std::string>& record,
                                                   std::size_t first, std::size_t limit) {
    std::vector<std::string> fields;
    // A `first` past the record's end gives an empty list.
    for (std::size_t i = first; i < record.size() && fields.size() < limit; ++i) {
        fields.emplace_back(utf8::cut(record[i], kSheetCellChars));
    }
    return fields;
}

CsvPreviewResult build_csv_preview(std::span<const std::uint8_t> content, std::string file_name,
                                   char delimiter) {
    if (content.size() > kMaxCsvPreviewBytes) {
        return std::string(kCsvTooLargeText);
    }
    const bool little = content.size() >= 2 && content[0] == 0xFF && content[1] == 0xFE;
    const bool big = content.size() >= 2 && content[0] == 0xFE && content[1] == 0xFF;
    if (little || big) {
        // An odd byte cannot belong to a unit. Refusing it here also keeps the byte offsets in
        // `read_utf16_csv` even.
        if (content.size() % 2 != 0) {
            return std::string(kCsvReadFailedText);
        }
        return read_utf16_csv(content.subspan(2), little, std::move(file_name), delimiter);
    }
    const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
    std::vector<std::vector<std::string>> rows;
    // An empty file is no failure: it gives a sheet without rows.
    if (read_csv_rows(text, delimiter, rows).failed) {
        return std::string(kCsvReadFailedText);
    }
    return sheet_of(std::move(rows), std::move(file_name));
}

}  // namespace mirvok::window
