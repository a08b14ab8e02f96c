// The workbook preview over packages the test writes: the window's edges (the first row with a
// value, the left edge that moves while scanning), the display texts, the sheet choice among
// visible worksheets, the package screening at its exact bounds and one past, the parts read no
// further than their declared size, XML refusals, and the memory a lying sheet costs.
#include "mirvok-window/spreadsheet_preview/excel_preview.hpp"
#include "testing/ooxml_package.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <string>
#include <vector>

namespace mirvok::window::test {
namespace {

using mirvok::testing::OoxmlPart;
using mirvok::testing::write_ooxml_package;
namespace ns = mirvok::testing::ooxml;
using Rows = std::vector<std::vector<std::string>>;

using SheetSpec = mirvok::testing::OoxmlSheet;

// A workbook's sheets with their shared strings and the families of its namespaces.
struct BookSpec {
    // Lets a test name only the sheets: no shared strings and the plain, non-strict namespaces are
    // the defaults. In the initialisers the inner `sheets` and `shared` are the parameters, moved
    // into the members of the same name.
    BookSpec(std::vector<SheetSpec> sheets, std::vector<std::string> shared = {},
             std::string_view sheet_ns = ns::kSheetMain,
             std::string_view relationships_ns = ns::kRelationships)
        : sheets(std::move(sheets)),
          shared(std::move(shared)),
          sheet_ns(sheet_ns),
          relationships_ns(relationships_ns) {}
    std::vector<SheetSpec> sheets;
    std::vector<std::string> shared;
    // Both namespace fields are views and own nothing, so the text behind them must outlive the
    // spec. The tests pass constants from `ns`.
    std::string_view sheet_ns;
    std::string_view relationships_ns;
};

// The order of the returned parts matters, since tests below pick them by position: for a
// one-sheet book, index 0 is the workbook part, 2 the worksheet and 3 the styles.
std::vector<OoxmlPart> workbook_parts(const BookSpec& book) {
    return mirvok::testing::ooxml_workbook_parts(book.sheets, book.shared, book.sheet_ns,
                                                 book.relationships_ns);
}

std::vector<std::uint8_t> workbook(const BookSpec& book) {
    return write_ooxml_package(workbook_parts(book));
}

std::string cell(const std::string& ref, const std::string& value, const std::string& type = "") {
    return mirvok::testing::ooxml_cell(ref, value, type);
}

// For tests that expect a grid. A refusal is recorded as a failure with its text, and the empty
// preview returned lets the caller run on to its own checks. ASSERT macros can't be used here,
// because they need a function returning void.
SheetPreview preview_of(const std::vector<std::uint8_t>& bytes, std::int32_t index = 0) {
    ExcelPreviewResult result = build_excel_preview(bytes, index);
    if (auto* failure = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << *failure;
        return {};
    }
    return std::get<SheetPreview>(std::move(result));
}

// For tests that expect a refusal. An unexpected grid comes back as a marker text, so a mismatch
// prints readably instead of throwing from std::get.
std::string failure_of(const std::vector<std::uint8_t>& bytes, std::int32_t index = 0) {
    ExcelPreviewResult result = build_excel_preview(bytes, index);
    auto* failure = std::get_if<std::string>(&result);
    return failure ? *failure : std::string("(a grid)");
}

// Brings a row to the full width of the window, as the preview's own rows are. Expected rows can
// then list only their leading cells; blanks fill the rest.
std::vector<std::string> grid_row(std::vector<std::string> cells) {
    cells.resize(kSheetPreviewColumns);
    return cells;
}

// Rows and columns are counted from 0, so C5 gives first_row 4 and first_column 2. The first value
// fixes the top row for good, but the left edge can still move: after C5, A6 pulls it from 2 to 0
// and the value already placed shifts two cells right. With the edge at A, H1 (column 7) is the
// last that fits, while P1 (column 15) drops out and leaves its row blank.
TEST(ExcelPreviewWindow, StartsAtTheFirstValueAndTheLeftmostColumnSeen) {
    std::string rows_1_30_31 = cell("A1", "1") + cell("A30", "30") + cell("A31", "31");
    const struct {
        const char* label;
        std::string cells;
        std::uint32_t first_row;
        std::uint32_t first_column;
        Rows rows;
    } cases[] = {
        {"C5", cell("C5", "1"), 4, 2, {grid_row({"1"})}},
        {"C5 then A6",
         cell("C5", "1") + cell("A6", "2"),
         4,
         0,
         {grid_row({"", "", "1"}), grid_row({"2"})}},
        {"C5, K5 then A6",
         cell("C5", "1") + cell("K5", "9") + cell("A6", "2"),
         4,
         0,
         {grid_row({"", "", "1"}), grid_row({"2"})}},
        {"H1 then A2",
         cell("H1", "8") + cell("A2", "1"),
         0,
         0,
         {grid_row({"", "", "", "", "", "", "", "8"}), grid_row({"1"})}},
        {"P1 then A2", cell("P1", "16") + cell("A2", "1"), 0, 0, {grid_row({}), grid_row({"1"})}},
        {"only row 100", cell("B100", "x", "str"), 99, 1, {grid_row({"x"})}},
        {"empty sheet", "", 0, 0, {}},
        {"cells without a value take no part",
         "<c r=\"A1\"/><c r=\"A2\" t=\"s\"/>" + cell("C3", "1"),
         2,
         2,
         {grid_row({"1"})}},
        {"a cell above the first row is skipped",
         cell("B5", "1") + cell("A3", "2"),
         4,
         1,
         {grid_row({"1"})}},
        {"a later cell replaces an earlier one",
         cell("A1", "1") + cell("A1", "2"),
         0,
         0,
         {grid_row({"2"})}},
        {"cells without a reference follow the row",
         "<row r=\"3\"><c><v>1</v></c><c t=\"str\"><v>b</v></c></row><row><c><v>2</v></c></row>",
         2,
         0,
         {grid_row({"1", "b"}), grid_row({"2"})}},
    };
    for (const auto& c : cases) {
        const SheetPreview sheet = preview_of(workbook({{{"S", c.cells}}}));
        EXPECT_EQ(sheet.first_row, c.first_row) << c.label;
        EXPECT_EQ(sheet.first_column, c.first_column) << c.label;
        EXPECT_EQ(sheet.rows, c.rows) << c.label;
        EXPECT_FALSE(sheet.delimited_text);
    }
    // The window starting at row 1 covers rows 1 to 30, so the value in A30 lands at index 29 and
    // A31 is left out.
    const SheetPreview tall = preview_of(workbook({{{"S", rows_1_30_31}}}));
    ASSERT_EQ(tall.rows.size(), kSheetPreviewRows);
    EXPECT_EQ(tall.rows[29][0], "30");
    // The caption names the whole window and not just the filled cells: one value in C5 still
    // gives 8 columns, C to J, and 30 rows, 5 to 34.
    EXPECT_EQ(spreadsheet_caption(preview_of(workbook({{{"S", cell("C5", "1")}}}))),
              "工作表 1 / 1 · C5:J34");
}

// With the first value in A2 the window is rows 2 to 31, so A32 is the first cell below it and
// ends the scan.
TEST(ExcelPreviewWindow, TheScanStopsAtTheThirtiethRowBelowTheFirst) {
    // Past the window the part is not read on: a broken cell there is never seen.
    const std::string cells = cell("A2", "1") + cell("A31", "30") + cell("A32", "stop", "str") +
                              "<c r=\"not a reference\"><v>1</v></c>";
    const SheetPreview sheet = preview_of(workbook({{{"S", cells}}}));
    ASSERT_EQ(sheet.rows.size(), kSheetPreviewRows);
    EXPECT_EQ(sheet.rows[29][0], "30");
    // The counterpart: a malformed reference met before the scan has ended, here in lower case,
    // fails the whole sheet and not just its own cell.
    EXPECT_EQ(failure_of(workbook({{{"S", cell("A2", "1") + "<c r=\"a1\"><v>1</v></c>"}}})),
              kExcelCellsUnreadableText);
}

TEST(ExcelPreviewCells, DisplayTextsByKind) {
    // Longer than the 160 characters a cell's text is cut to.
    const std::string long_text(300, 'z');
    const struct {
        std::string cell;
        std::string text;
    } cases[] = {
        {cell("A1", "1.5"), "1.5"},
        {cell("A1", "42"), "42"},
        {cell("A1", "-42", "n"), "-42"},
        {cell("A1", "3.0"), "3"},
        {cell("A1", "0.1"), "0.1"},
        {cell("A1", "1E20"), "100000000000000000000"},
        {cell("A1", "1e-7"), "0.0000001"},
        {cell("A1", "-1.25e-5"), "-0.0000125"},
        {cell("A1", "45000.25"), "45000.25"},
        {cell("A1", "1", "b"), "true"},
        {cell("A1", "0", "b"), "false"},
        {cell("A1", "#DIV/0!", "e"), "#DIV/0!"},
        {cell("A1", "#N/A", "e"), "#N/A"},
        {cell("A1", "#GETTING_DATA", "e"), "#DATA!"},
        {cell("A1", "2024-03-01T08:30:00", "d"), "2024-03-01T08:30:00"},
        {cell("A1", "formula text", "str"), "formula text"},
        {cell("A1", "0", "s"), "共享"},
        {cell("A1", "1", "s"), "富文本"},
        {"<c r=\"A1\" t=\"inlineStr\"><is><r><t>内</t></r><r><t>联</t></r></is></c>", "内联"},
        {cell("A1", long_text, "str"), std::string(160, 'z')},
        {cell("A1", std::string(300, 'x') + "中", "str"), std::string(160, 'x')},
    };
    // Cells of type "s" hold an index into this list, counted from 0. Entry 1 has its two runs
    // joined, and the phonetic text in rPh is left out.
    const std::vector<std::string> shared = {
        "<t>共享</t>", "<r><t>富</t></r><r><t>文本</t></r><rPh><t>ふ</t></rPh>"};
    for (const auto& c : cases) {
        const SheetPreview sheet = preview_of(workbook({{{"S", c.cell}}, shared}));
        ASSERT_EQ(sheet.rows.size(), 1u) << c.cell;
        EXPECT_EQ(sheet.rows[0][0], c.text) << c.cell;
    }
    // Large numbers are written out without an exponent: 1e300 takes a 1 and 300 more digits, 301
    // characters.
    EXPECT_EQ(excel_number_text(1e300).size(), 301u);
    EXPECT_EQ(excel_number_text(-0.5), "-0.5");
    // Above 2^53 a double can't hold every integer, but this one is a multiple of 16, the spacing
    // at this size, so all 18 digits are exact.
    EXPECT_EQ(excel_number_text(123456789012345680.0), "123456789012345680");
}

TEST(ExcelPreviewCells, UnreadableValuesFailTheCells) {
    // In order: a shared index past the end, one that is no number, a boolean other than 0 or 1,
    // two malformed or non-finite numbers, an unknown type, a reference without a column, one with
    // row 0, and a cell element left open, which breaks the XML around it.
    for (const std::string& bad :
         {cell("A1", "5", "s"), cell("A1", "x", "s"), cell("A1", "2", "b"), cell("A1", "1.5.5"),
          cell("A1", "inf"), cell("A1", "1", "q"), cell("0A", "1"), cell("A0", "1"),
          std::string("<c r=\"A1\"><v>1</v>")}) {
        // The book has a single shared string, so 0 is the only valid index and the 5 above is out
        // of range.
        EXPECT_EQ(failure_of(workbook({{{"S", bad}}, {"<t>only</t>"}})), kExcelCellsUnreadableText)
            << bad;
    }
}

// The index passed in counts visible worksheets only, not positions in the workbook. With the
// middle sheet hidden, index 1 is the third sheet and the count is 2.
TEST(ExcelPreviewSheets, OnlyVisibleWorksheetsArePaged) {
    const std::string a = cell("A1", "a", "str");
    const std::string c = cell("A1", "c", "str");
    const BookSpec hidden_between{{{"一", a}, {"二", "", "hidden"}, {"三", c}}};
    const SheetPreview second = preview_of(workbook(hidden_between), 1);
    EXPECT_EQ(second.name, "三");
    EXPECT_EQ(second.sheet_count, 2u);
    EXPECT_EQ(second.sheet_index, 1u);
    EXPECT_EQ(second.rows, Rows{grid_row({"c"})});

    // Neither the veryHidden sheet nor the one flagged as no worksheet takes up an index, so "v"
    // is page 0 and index 1 is already past the end.
    const BookSpec first_hidden{{{"h", a, "veryHidden"}, {"图", "", "", true}, {"v", c}}};
    EXPECT_EQ(preview_of(workbook(first_hidden)).name, "v");
    EXPECT_EQ(failure_of(workbook(first_hidden), 1), kExcelNoSheetText);
    EXPECT_EQ(failure_of(workbook({{{"图", "", "", true}}})), kExcelNoSheetText);
    // An index outside the two pages is refused on either side; it isn't clamped to the nearest
    // sheet.
    EXPECT_EQ(failure_of(workbook(hidden_between), 2), kExcelNoSheetText);
    EXPECT_EQ(failure_of(workbook(hidden_between), -1), kExcelNoSheetText);

    // A strict workbook reads the same, its worksheet relationship in either family.
    const BookSpec strict{{{"严", a}}, {}, ns::kSheetStrict, ns::kRelationshipsStrict};
    EXPECT_EQ(preview_of(workbook(strict)).name, "严");
}

TEST(ExcelPreviewSheets, ListOperations) {
    // Only entries with both numbers at 0 are listed, in workbook order: "a" and "d" drop out by
    // the second number, "c" by the first.
    const std::vector<WorkbookSheet> sheets = {
        {"a", 0, 1, ""}, {"b", 0, 0, ""}, {"c", 1, 0, ""}, {"d", 0, 2, ""}, {"e", 0, 0, ""}};
    EXPECT_EQ(collect_visible_sheet_names(sheets), (std::vector<std::string>{"b", "e"}));
    EXPECT_TRUE(collect_visible_sheet_names({}).empty());

    Rows rows;
    // Added rows arrive at full width, filled with blanks, not as empty vectors.
    resize_sheet_rows(rows, 11);
    EXPECT_EQ(rows, Rows(11, grid_row({})));
    // Index 3 is the last row that survives the cut to 4, so its text shows that shrinking drops
    // rows from the end and leaves the others alone.
    rows[3][0] = "kept";
    resize_sheet_rows(rows, 4);
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3][0], "kept");
    resize_sheet_rows(rows, 0);
    EXPECT_TRUE(rows.empty());
}

// A package of the parts with filler entries declared so that all declared sizes add up to
// `total`, none above 4 MiB.
std::vector<std::uint8_t> declaring_total(std::uint64_t total) {
    // The fillers hold one byte each, but only the size declared for them goes into the sum.
    // `total` must be at least the size of the real parts, as the subtraction below is unsigned,
    // and four fillers can add at most 16 MiB to it.
    std::vector<OoxmlPart> parts = workbook_parts({{{"S", cell("A1", "1")}}});
    std::uint64_t real = 0;
    for (const OoxmlPart& part : parts) {
        real += part.text.size();
    }
    const std::size_t first_filler = parts.size();
    for (int i = 0; i < 4; ++i) {
        parts.push_back({"filler" + std::to_string(i), "x"});
    }
    std::vector<std::uint8_t> bytes = write_ooxml_package(parts);
    std::uint64_t left = total - real;
    for (std::size_t i = 0; i < 4; ++i) {
        // Capping each filler at the entry limit makes sure the total alone decides the outcome.
        // For 16 MiB, three fillers declare 4 MiB each and the last declares 4 MiB less the size
        // of the real parts.
        const std::uint64_t size = std::min<std::uint64_t>(left, kMaxWorkbookEntryBytes);
        mirvok::testing::declare_size(bytes, first_filler + i, static_cast<std::uint32_t>(size));
        left -= size;
    }
    return bytes;
}

// Each limit is inclusive: the exact value still gives a grid and one more is refused. The sizes
// judged are the declared ones, as the added parts really hold four bytes. The styles limit goes
// by the part's name in any letter case, but not by names that merely begin with it, such as
// xl/styles.xml.rels.
TEST(ExcelPreviewScreening, LimitsAtTheirBoundsAndOnePast) {
    const auto with_part = [](std::string name, std::uint32_t declared) {
        std::vector<OoxmlPart> parts = workbook_parts({{{"S", cell("A1", "1")}}});
        parts.push_back({std::move(name), "<x/>"});
        std::vector<std::uint8_t> bytes = write_ooxml_package(parts);
        mirvok::testing::declare_size(bytes, parts.size() - 1, declared);
        return bytes;
    };
    // `count` includes the workbook's own parts, so only the difference is added. Numbering by
    // current size keeps the names distinct.
    const auto with_entries = [](std::size_t count) {
        std::vector<OoxmlPart> parts = workbook_parts({{{"S", cell("A1", "1")}}});
        while (parts.size() < count) {
            parts.push_back({"extra/" + std::to_string(parts.size()), ""});
        }
        return write_ooxml_package(parts);
    };
    const auto styles_declaring = [](std::uint32_t declared) {
        std::vector<std::uint8_t> bytes = workbook({{{"S", cell("A1", "1")}}});
        mirvok::testing::declare_size(bytes, 3, declared);  // "xl/styles.xml"
        return bytes;
    };
    std::vector<OoxmlPart> cp437 = workbook_parts({{{"S", cell("A1", "1")}}});
    // The literal is split after \x81 because "b" and "e" are hex digits too and would otherwise
    // be read as part of the escape.
    cp437.push_back(
        {"docProps/\x81"
         "ber.xml",
         "<x/>"});  // ü in code page 437
    std::vector<std::uint8_t> broken_header = workbook({{{"S", cell("A1", "1")}}});
    // Entry 1 is neither the workbook part nor the sheet, yet its broken header makes the whole
    // package unreadable.
    mirvok::testing::break_local_header(broken_header, 1);

    // Must match the marker `failure_of` style of reporting a grid, and must outlive the table
    // below, which holds only views of its texts.
    const std::string fits = "(a grid)";
    const struct {
        const char* label;
        std::vector<std::uint8_t> bytes;
        std::string_view text;
    } cases[] = {
        {"styles at 128 KiB", styles_declaring(131'072), fits},
        {"styles one past", styles_declaring(131'073), kExcelTooLargeText},
        {"another part at 128 KiB + 1", with_part("xl/styles.xml.rels", 131'073), fits},
        {"entry at 4 MiB", with_part("xl/media/a.bin", 4'194'304), fits},
        {"entry one past", with_part("xl/media/a.bin", 4'194'305), kExcelTooLargeText},
        {"styles by any case one past", with_part("XL/Styles.XML", 131'073), kExcelTooLargeText},
        {"styles by any case at 128 KiB", with_part("XL/Styles.XML", 131'072), fits},
        {"total at 16 MiB", declaring_total(16'777'216), fits},
        {"total one past", declaring_total(16'777'217), kExcelTooLargeText},
        {"512 entries", with_entries(512), fits},
        {"513 entries", with_entries(513), kExcelTooManyEntriesText},
        {"a code page 437 name", write_ooxml_package(cp437), fits},
        {"an unreadable local header", broken_header, kExcelUnreadableText},
        {"no zip", {'n', 'o', 't', ' ', 'z', 'i', 'p'}, kExcelUnreadableText},
    };
    for (const auto& c : cases) {
        const ExcelPreviewResult result = build_excel_preview(c.bytes, 0);
        const auto* failure = std::get_if<std::string>(&result);
        EXPECT_EQ(failure ? *failure : fits, c.text) << c.label;
    }
}

// The refusal text depends on the part at fault: trouble in the workbook part or the shared
// strings means the book isn't opened, while a DTD in the sheet is reported as unreadable cells.
TEST(ExcelPreviewParts, ReadNoFurtherThanDeclaredAndRefuseDtds) {
    // Nested entities: &b; would expand to five times 16 letters, 80 in all. That is small, so the
    // refusal comes from the DTD and not from a size limit.
    const std::string entity =
        "<!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>";
    std::vector<OoxmlPart> dtd_strings = workbook_parts({{{"S", cell("A1", "0", "s")}}});
    dtd_strings.push_back(
        {"xl/sharedStrings.xml",
         entity + "<sst xmlns=\"" + std::string(ns::kSheetMain) + "\"><si><t>&b;</t></si></sst>"});
    std::vector<OoxmlPart> dtd_sheet = workbook_parts({{{"S", ""}}});
    dtd_sheet[2].text = "<!DOCTYPE worksheet>" + dtd_sheet[2].text;
    std::vector<OoxmlPart> no_book = workbook_parts({{{"S", ""}}});
    // Differs from the expected name only in the capital W. Unlike the styles limit, the lookup of
    // the workbook part minds letter case.
    no_book[0].name = "xl/Workbook.xml";
    std::vector<OoxmlPart> no_sheet_part = workbook_parts({{{"S", ""}}});
    // The workbook still lists its sheet, but the part behind it is gone, so the failure concerns
    // the sheet and not the book.
    no_sheet_part[2].name = "xl/worksheets/other.xml";
    std::vector<OoxmlPart> wrong_root = workbook_parts({{{"S", ""}}});
    wrong_root[0].text = "<book xmlns=\"" + std::string(ns::kSheetMain) + "\"/>";

    // The sheet really holds over 8,000 bytes but declares 1,024. Its one value can't end the scan
    // early, so reading runs into the declared size.
    std::vector<std::uint8_t> lying_sheet =
        workbook({{{"S", cell("A1", "1") + std::string(8'000, ' ')}}});
    mirvok::testing::declare_size(lying_sheet, 2, 1'024);
    std::vector<std::uint8_t> lying_book = workbook({{{"S", cell("A1", "1")}}});
    mirvok::testing::declare_size(lying_book, 0, 16);
    std::vector<std::uint8_t> honest_sheet = workbook({{{"S", cell("A1", "1")}}});

    const struct {
        const char* label;
        std::vector<std::uint8_t> bytes;
        std::string_view text;
    } cases[] = {
        {"entities in the shared strings", write_ooxml_package(dtd_strings), kExcelNotOpenedText},
        {"a DTD in the sheet", write_ooxml_package(dtd_sheet), kExcelCellsUnreadableText},
        {"no workbook part by its exact name", write_ooxml_package(no_book), kExcelNotOpenedText},
        {"a workbook of another root", write_ooxml_package(wrong_root), kExcelNotOpenedText},
        {"no sheet part", write_ooxml_package(no_sheet_part), kExcelSheetNotOpenedText},
        {"a sheet larger than declared", lying_sheet, kExcelTooLargeText},
        {"a workbook part larger than declared", lying_book, kExcelTooLargeText},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure_of(c.bytes), c.text) << c.label;
    }
    // The control: the same small book with its sizes left true gives a grid, so the refusals
    // above come from the altered sizes.
    EXPECT_EQ(preview_of(honest_sheet).rows, Rows{grid_row({"1"})});
}

// Reads one value in KiB from the process status that Linux provides, or -1 if the field is
// absent. The colon in the prefix keeps a longer field name from matching, and stoll skips the
// blanks before the number and stops at the unit after it.
std::int64_t status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stoll(line.substr(prefix.size()));
        }
    }
    return -1;
}

TEST(ExcelPreviewParts, ASheetDeclaredAt1KiBInflatingTo64MiBCostsLittleMemory) {
    // One valued cell, then 64 MiB of cells without a value: the scan never stops on its own.
    std::string cells = "<row r=\"1\">" + cell("A1", "1");
    const std::string empty = "<c/>";
    cells.reserve(64u << 20);
    while (cells.size() < (64u << 20)) {
        cells += empty;
    }
    std::vector<OoxmlPart> parts = workbook_parts({{{"S", cells + "</row>"}}});
    // Assigning a new string gives the 64 MiB buffer back; clear() would usually keep the
    // capacity. The package parts go too, so the test's own copies don't weigh on the measurement.
    cells = std::string();
    std::vector<std::uint8_t> bytes = write_ooxml_package(parts);
    parts.clear();
    mirvok::testing::declare_size(bytes, 2, 1'024);

    // Writing 5 here makes Linux reset the peak resident size to the current one; otherwise the
    // peak would still include building the sheet. The temporary stream closes at the end of the
    // statement, so the reset is done before `before` is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::int64_t before = status_kib("VmRSS");
    EXPECT_EQ(failure_of(bytes), kExcelTooLargeText);
    const std::int64_t added_kib = status_kib("VmHWM") - before;
    // Holding the inflated sheet in memory would add at least 64 MiB, so a bound of 20 MiB tells
    // reading in pieces from reading it whole, with room for allocator noise.
    EXPECT_LT(added_kib, 20 * 1024) << "peak grew by " << added_kib << " KiB";
}

}  // namespace
}  // namespace mirvok::window::test
