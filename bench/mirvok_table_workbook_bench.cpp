// The bot table's workbook: `write_table_workbook` of 10,001 rows × 10 columns (a bold header
// row, then data) to a file, its bytes built in a private temporary file, read back and written
// whole with a flush, against raw libxlsxwriter writing the same strings straight to the file.
// Both report cells per second; the ratio is the writer's rate over the raw one's.
//   build/default/bin/mirvok-table-workbook-bench --benchmark_repetitions=5
// `peak_x` is the peak resident memory one write added, the writer's own included, as a multiple
// of the rows' bytes (strings and vectors as the table holds them); the raw run's is beside it.
#include <stdlib.h>
#include <xlsxwriter.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "mirvok-window/bot_table/table_workbook.hpp"
#include "peak_memory.hpp"
#include "ratio_reporter.hpp"

namespace {

constexpr std::size_t kRows = 10'001;
constexpr std::size_t kColumns = 10;

std::filesystem::path g_folder;

const mirvok::TableRows& rows() {
    static const mirvok::TableRows table = [] {
        mirvok::TableRows out(kRows);
        for (std::size_t r = 0; r < kRows; ++r) {
            out[r].reserve(kColumns);
            for (std::size_t c = 0; c < kColumns; ++c) {
                out[r].push_back({r == 0 ? "列 " + std::to_string(c)
                                         : "第 " + std::to_string(r) + " 行 " + std::to_string(c),
                                  r == 0});
            }
        }
        return out;
    }();
    return table;
}

// The heap and string bytes the rows hold.
double rows_bytes() {
    double bytes = sizeof(mirvok::TableRows) + rows().capacity() * sizeof(mirvok::TableRow);
    for (const mirvok::TableRow& row : rows()) {
        bytes += static_cast<double>(row.capacity() * sizeof(mirvok::BotTableCell));
        for (const mirvok::BotTableCell& cell : row) {
            bytes += cell.text.capacity() > 15 ? static_cast<double>(cell.text.capacity() + 1) : 0;
        }
    }
    return bytes;
}

bool raw_write(const std::filesystem::path& path) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (workbook == nullptr) {
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    for (std::size_t r = 0; r < kRows; ++r) {
        for (std::size_t c = 0; c < kColumns; ++c) {
            const mirvok::BotTableCell& cell = rows()[r][c];
            worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                   cell.text.c_str(), cell.header ? bold : nullptr);
        }
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

bool table_write(const std::filesystem::path& path) {
    return mirvok::window::write_table_workbook(path, rows(),
                                                mirvok::window::WorkbookTarget::Replace)
        .has_value();
}

void BM_RawXlsxwriterBaseline(benchmark::State& state) {
    const auto path = g_folder / "raw.xlsx";
    for (auto _ : state) {
        if (!raw_write(path)) {
            state.SkipWithError("libxlsxwriter failed");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows * kColumns));
    ::malloc_trim(0);
    state.counters["peak_x"] =
        mirvok::bench::peak_added_bytes([&] { raw_write(path); }) / rows_bytes();
}

void BM_WriteTableWorkbook(benchmark::State& state) {
    const auto path = g_folder / "table.xlsx";
    for (auto _ : state) {
        if (!table_write(path)) {
            state.SkipWithError("write_table_workbook failed");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows * kColumns));
    ::malloc_trim(0);
    state.counters["peak_x"] =
        mirvok::bench::peak_added_bytes([&] { table_write(path); }) / rows_bytes();
}

BENCHMARK(BM_RawXlsxwriterBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteTableWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirvok-workbook-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_folder = pattern;
    rows();
    const int result = mirvok::bench::run_with_ratios(
        argc, argv, {{"BM_WriteTableWorkbook/real_time", "BM_RawXlsxwriterBaseline/real_time"}});
    std::filesystem::remove_all(g_folder);
    return result;
}
