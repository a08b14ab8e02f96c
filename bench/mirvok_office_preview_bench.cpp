// The Office readers of the preview pane against what bounds them (baselines in the same run):
// - `build_excel_preview` of a workbook whose sheet part holds 100,000 rows (4 MiB) against the
//   same workbook cut to 40 rows: the scan stops 30 rows below the first, so the rest of the part
//   must not show;
// - `build_word_preview` of a 2 MiB "word/document.xml" against a bare expat pass (the same
//   namespace-resolving set-up, no handlers) over the same part's text;
// - the peak resident memory each reader adds for the largest package the limits allow: a
//   workbook of 4 MiB parts up to the 16 MiB total (a workbook part of 27,000 sheets with their
//   relationships, a 4 MiB sheet, shared strings), and the 2 MiB Word part ("peak_mib").
//
// Run: build/default/bin/mirvok-office-preview-bench
// Each "ratio" line is the routine's rate divided by its baseline's (1.0: as fast; 0.5: twice
// the time).
#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>

#include <algorithm>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "peak_memory.hpp"
#include "ratio_reporter.hpp"

#include "mirvok-window/spreadsheet_preview/excel_preview.hpp"
#include "mirvok-window/word_preview/word_preview.hpp"
#include "testing/ooxml_package.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using mirvok::testing::ooxml_cell;
using mirvok::testing::OoxmlSheet;

// `rows` rows from row 1 on, each of one number, padded to 41 bytes: 100,000
// of them fill a 4 MiB part.
std::string sheet_rows(std::size_t rows) {
    constexpr std::size_t kRowBytes = 41;
    std::string out;
    for (std::size_t r = 1; r <= rows; ++r) {
        std::string row = "<row><c><v>" + std::to_string(r % 1000) + "</v></c></row>";
        row.resize(std::max(row.size(), kRowBytes), ' ');
        out += row;
    }
    return out;
}

constexpr std::size_t kSheetBytes = 4'100'000;  // a sheet's cells, under 4 MiB with the rest

const Bytes& workbook_of_rows(std::size_t rows) {
    static std::map<std::size_t, Bytes> made;
    Bytes& bytes = made[rows];
    if (bytes.empty()) {
        bytes = mirvok::testing::write_ooxml_package(mirvok::testing::ooxml_workbook_parts(
            {OoxmlSheet("数据", sheet_rows(rows))}, {"<t>订单</t>"}));
    }
    return bytes;
}

// The largest workbook the limits allow, 16 MiB of parts of 4 MiB at most: a workbook part of
// 27,000 sheets (one shown, the others hidden) and their relationships, a 4 MiB sheet whose rows
// hold no value until the last 30 (so the scan never stops early), and shared strings filling the
// rest.
const Bytes& largest_workbook() {
    static const Bytes bytes = [] {
        std::string cells;
        while (cells.size() < kSheetBytes - 4'000) {
            cells += "<row><c/><c/><c/><c/><c/><c/><c/><c/></row>";
        }
        cells += sheet_rows(30);
        std::vector<OoxmlSheet> sheets = {OoxmlSheet("大表", cells)};
        for (int i = 1; i < 27'000; ++i) {
            sheets.emplace_back("隐藏的工作表 " + std::to_string(i), "", "hidden");
        }
        std::vector<mirvok::testing::OoxmlPart> parts =
            mirvok::testing::ooxml_workbook_parts(sheets, {"<t>订单</t>"});
        std::size_t total = 0;
        for (const auto& part : parts) {
            if (part.name.starts_with("xl/worksheets/sheet") &&
                part.name != "xl/worksheets/sheet1.xml") {
                continue;
            }
            total += part.text.size();
        }
        // The hidden sheets' own parts are left out: only the listed sheet is read.
        std::erase_if(parts, [](const mirvok::testing::OoxmlPart& part) {
            return part.name.starts_with("xl/worksheets/sheet") &&
                   part.name != "xl/worksheets/sheet1.xml";
        });
        std::string sst = "<sst xmlns=\"" + std::string(mirvok::testing::ooxml::kSheetMain) +
                          "\"><si><t>订单</t></si>";
        for (int i = 0; total + sst.size() < 16'000'000 && sst.size() < kSheetBytes; ++i) {
            sst += "<si><t>共享字符串 " + std::to_string(i) + "</t></si>";
        }
        for (auto& part : parts) {
            if (part.name == "xl/sharedStrings.xml") {
                part.text = sst + "</sst>";
            }
        }
        return mirvok::testing::write_ooxml_package(parts);
    }();
    return bytes;
}

// A 2 MiB document: paragraphs of a few runs, under the node limit.
const std::string& document_part() {
    static const std::string part = [] {
        std::string body;
        const std::string run =
            "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">季度报告 The quick brown fox "
            "jumps over the lazy dog; 预算与进度摘要。 </w:t></w:r>";
        while (body.size() < mirvok::window::kMaxPackagePartBytes - 2'000) {
            body += "<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr>" + run + run +
                    "<w:r><w:tab/></w:r>" + run + "</w:p>";
        }
        const auto parts = mirvok::testing::ooxml_word_parts(body);
        return parts[1].text;
    }();
    return part;
}

const Bytes& document_package() {
    static const Bytes bytes =
        mirvok::testing::write_ooxml_package({{"word/document.xml", document_part()}});
    return bytes;
}

void excel(benchmark::State& state, const Bytes& bytes) {
    for (auto _ : state) {
        auto result = mirvok::window::build_excel_preview(bytes, 0);
        if (!std::holds_alternative<mirvok::window::SheetPreview>(result)) {
            state.SkipWithError(std::get<std::string>(result).c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Excel40Rows(benchmark::State& state) {
    excel(state, workbook_of_rows(40));
}
void BM_Excel100000Rows(benchmark::State& state) {
    excel(state, workbook_of_rows(100'000));
    state.counters["sheet_mib"] = static_cast<double>(sheet_rows(100'000).size()) / (1 << 20);
}

void BM_RawExpatPass(benchmark::State& state) {
    const std::string& part = document_part();
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreateNS("UTF-8", '\x1F');
        const XML_Status status =
            XML_Parse(parser, part.data(), static_cast<int>(part.size()), XML_TRUE);
        XML_ParserFree(parser);
        if (status != XML_STATUS_OK) {
            state.SkipWithError("not parsed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_WordPreview2MiB(benchmark::State& state) {
    for (auto _ : state) {
        auto result = mirvok::window::build_word_preview(document_package());
        if (!std::holds_alternative<mirvok::window::WordPreview>(result)) {
            state.SkipWithError(std::get<std::string>(result).c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PeakLargestWorkbook(benchmark::State& state) {
    const Bytes& bytes = largest_workbook();
    double peak = 0;
    for (auto _ : state) {
        ::malloc_trim(0);  // memory freed by the fixture must not hide what the reader takes
        peak = mirvok::bench::peak_added_bytes([&] {
            auto result = mirvok::window::build_excel_preview(bytes, 0);
            if (!std::holds_alternative<mirvok::window::SheetPreview>(result)) {
                state.SkipWithError(std::get<std::string>(result).c_str());
            }
        });
    }
    state.counters["peak_mib"] = peak / (1 << 20);
    state.counters["package_mib"] = static_cast<double>(bytes.size()) / (1 << 20);
}
void BM_PeakWordPart(benchmark::State& state) {
    const Bytes& bytes = document_package();
    double peak = 0;
    for (auto _ : state) {
        ::malloc_trim(0);
        peak = mirvok::bench::peak_added_bytes(
            [&] { benchmark::DoNotOptimize(mirvok::window::build_word_preview(bytes)); });
    }
    state.counters["peak_mib"] = peak / (1 << 20);
}

BENCHMARK(BM_Excel40Rows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Excel100000Rows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawExpatPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordPreview2MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakLargestWorkbook)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakWordPart)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return mirvok::bench::run_with_ratios(
        argc, argv,
        {{"BM_Excel100000Rows", "BM_Excel40Rows"}, {"BM_WordPreview2MiB", "BM_RawExpatPass"}});
}
