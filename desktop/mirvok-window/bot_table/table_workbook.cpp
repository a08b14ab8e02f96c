/*
 * Turns a table's rows into the bytes of an .xlsx file and, on request, writes them to a target
 * path. Column widths are measured from the cell texts first. The sheet is then streamed row by
 * row into a temporary file, the workbook is closed so that file is complete, and it is read back
 * into memory. The target path is touched after all of that has succeeded, so a failed build
 * leaves it alone. Failures while building end in the same fixed text, while a failed write to the
 * target gets a text of its own.
 */
#include "mirvok-window/bot_table/table_workbook.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "mirvok-window/attachments/file_saving.hpp"
#include "mirvok/atomic_file.hpp"
#include "mirvok/data_directory.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

namespace {

constexpr int kCharPx = 7;
constexpr int kPaddingPx = 5;

// Tests a code point against inclusive ranges; a hit takes two character widths instead of one.
// U+4E2D lies in 0x2E80 to 0xA4CF and is wide, U+0041 lies in no range and is narrow.
bool is_wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

// Closes the workbook on the early returns, which frees it together with its sheet and format. The
// close result is dropped here because those paths already report a failure.
struct WorkbookClose {
    void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

expected<std::vector<std::uint8_t>, std::string> failed() {
    return unexpected(std::string(kWorkbookFailedText));
}

// The whole file, or none.
std::optional<std::vector<std::uint8_t>> read_whole(const std::filesystem::path& path) {
    // The "e" flag keeps the descriptor from leaking into child processes. A null FILE never
    // reaches fclose, since unique_ptr skips its deleter for null.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rbe"), &std::fclose);
    if (!file) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[64 * 1024];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // fread also returns 0 on a read error, so the end of the loop does not prove the end of the
    // file. Without this check a truncated workbook would be returned as whole.
    if (std::ferror(file.get()) != 0) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

// Keeps a running width per line and the widest so far. "ab\n中文字" gives 14, then 42, so the result
// is 42 + 5 = 47. An empty text gives just the padding, 5.
int workbook_column_pixels(std::string_view text) {
    int widest = 0;
    int line = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        // On success the loop counts on the decoder to move `pos` past the character; on failure
        // the step is made by hand below, so bad bytes cannot stall the loop.
        const std::optional<char32_t> c = utf8::decode(text, pos);
        if (!c) {
            ++pos;  // a stray byte counts as one character
            line += kCharPx;
        } else if (*c == U'\n') {
            line = 0;
        } else if (*c != U'\r') {
            line += is_wide(*c) ? 2 * kCharPx : kCharPx;
        }
        widest = std::max(widest, line);
        // Stops scanning a long text once the answer is settled: 52 narrow characters make 364,
        // past the cap. With 51 the loop ends at 357, and the final min turns 362 into 360.
        if (widest >= kWorkbookColumnMaxPx) {
            return kWorkbookColumnMaxPx;
        }
    }
    return std::min(widest + kPaddingPx, kWorkbookColumnMaxPx);
}

expected<std::vector<std::uint8_t>, std::string> build_table_workbook(const TableRows& rows) {
    const auto folder = temp_directory();
    if (!folder) {
        return failed();
    }
    auto file = create_temp_file_in(*folder);
    if (!file) {
        return failed();
    }
    // A sheet has room for LXW_ROW_MAX rows of LXW_COL_MAX cells.
    if (rows.size() > LXW_ROW_MAX ||
        std::ranges::any_of(rows, [](const TableRow& row) { return row.size() > LXW_COL_MAX; })) {
        return failed();
    }
    // Grows to the longest row, so ragged rows are fine: rows of 2 and 3 cells give three widths,
    // the third measured from the second row alone. A column already at the cap is not measured
    // again.
    std::vector<int> widths;
    for (const TableRow& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (widths[c] < kWorkbookColumnMaxPx) {
                widths[c] = std::max(widths[c], workbook_column_pixels(row[c].text));
            }
        }
    }
    // Rows are written in order, so the sheet need not hold them: its cells go to the
    // writer's own temporary file in the same folder.
    std::string tmpdir = folder->string();
    // The options take a bare pointer, so the folder name needs a named string; the data of a
    // temporary would be gone before workbook_new_opt reads it.
    lxw_workbook_options options{
        .constant_memory = LXW_TRUE, .tmpdir = tmpdir.data(), .use_zip64 = LXW_FALSE};
    {
        // Scoped in its own block so that the workbook is closed, and the file complete, before it
        // is read back.
        std::unique_ptr<lxw_workbook, WorkbookClose> workbook(
            workbook_new_opt(file->path().c_str(), &options));
        if (!workbook) {
            return failed();
        }
        lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), nullptr);
        lxw_format* bold = workbook_add_format(workbook.get());
        if (sheet == nullptr || bold == nullptr) {
            return failed();
        }
        format_set_bold(bold);
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const auto column = static_cast<lxw_col_t>(c);
            if (worksheet_set_column_pixels(sheet, column, column,
                                            static_cast<std::uint32_t>(widths[c]),
                                            nullptr) != LXW_NO_ERROR) {
                return failed();
            }
        }
        // Rows must stay the outer loop: in constant-memory mode a row is flushed once a later one
        // begins, and cells can no longer be added to it. The casts cannot truncate because the
        // sizes were checked above.
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                const BotTableCell& cell = rows[r][c];
                // A text longer than Excel's limit of 32767 characters is refused by the library,
                // which fails the whole build instead of shortening the cell.
                if (worksheet_write_string(sheet, static_cast<lxw_row_t>(r),
                                           static_cast<lxw_col_t>(c), cell.text.c_str(),
                                           cell.header ? bold : nullptr) != LXW_NO_ERROR) {
                    return failed();
                }
            }
        }
        // Closing is what assembles the .xlsx, so its result decides whether the file is usable.
        // `release` gives up ownership first; otherwise the deleter would close the same workbook
        // a second time.
        if (workbook_close(workbook.release()) != LXW_NO_ERROR) {
            return failed();
        }
    }
    std::optional<std::vector<std::uint8_t>> bytes = read_whole(file->path());
    if (!bytes) {
        return failed();
    }
    return std::move(*bytes);
}

expected<void, std::string> write_table_workbook(const std::filesystem::path& path,
                                                 const TableRows& rows, WorkbookTarget target) {
    auto bytes = build_table_workbook(rows);
    if (!bytes) {
        return unexpected(std::move(bytes).error());
    }
    auto written = target == WorkbookTarget::Replace ? replace_file_atomically(path, *bytes)
                                                     : write_file_atomically(path, *bytes);
    if (!written) {
        return unexpected(format_save_error(written.error()));
    }
    return {};
}

}  // namespace mirvok::window
