// The delimited-text reader and the grid's names: sizes, byte-order marks, UTF-16, quoting, the
// 30-record window, the 8-field row and the 160-character cell; the column letters and the range
// caption with its saturated numbers.
#include "mirvok-window/spreadsheet_preview/csv_preview.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace mirvok::window::test {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
using Row = std::vector<std::string>;

// Copies the characters one for one without a terminator, so an escape such as \xff arrives as the
// byte 0xFF. A view made from a plain literal ends at its first zero byte, which is why content
// holding zeros is built with utf16 or a byte list instead.
Bytes8 bytes(std::string_view text) {
    return Bytes8(text.begin(), text.end());
}

// The mark, then each character of `text` (ASCII or BMP) as one unit in that byte order.
Bytes8 utf16(std::u16string_view text, bool little_endian, bool mark = true) {
    Bytes8 out;
    const auto put = [&](char16_t u) {
        // U+4E2D splits into lo 0x2D and hi 0x4E, so little-endian stores 2D 4E and big-endian 4E
        // 2D.
        const auto lo = static_cast<std::uint8_t>(u & 0xFF);
        const auto hi = static_cast<std::uint8_t>(u >> 8);
        out.push_back(little_endian ? lo : hi);
        out.push_back(little_endian ? hi : lo);
    };
    if (mark) {
        // The mark goes through the same put as the text, giving FF FE or FE FF to match the byte
        // order. The decoder tests pass mark = false because decode_utf16_bytes is told the order
        // by its argument.
        put(u'\uFEFF');
    }
    for (const char16_t u : text) {
        put(u);
    }
    return out;
}

Row row(std::vector<std::string> cells) {
    // Pads with empty strings to the full grid width, since a preview row has all its columns even
    // when the record is short. A list longer than the grid would be cut here as well.
    cells.resize(kSheetPreviewColumns);
    return cells;
}

// Counts pieces, not bytes: 200 times "表" is 200 characters but 600 bytes of UTF-8, which lets a
// test tell a character limit from a byte limit.
std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += piece;
    }
    return out;
}

// `count` lines of `piece` repeated `times`, each ended by `end`.
std::u16string repeat_units(std::u16string_view piece, std::size_t times, std::u16string_view end,
                            std::size_t count) {
    // With u"x", 300, u"\n" and 40 this makes 40 lines of 301 units, 12040 units or 24080 bytes
    // before the mark.
    std::u16string out;
    for (std::size_t line = 0; line < count; ++line) {
        for (std::size_t i = 0; i < times; ++i) {
            out += piece;
        }
        out += end;
    }
    return out;
}

// The last line is ended too, so n lines are exactly n complete records.
std::string numbered_lines(std::size_t n) {
    std::string out;
    for (std::size_t i = 1; i <= n; ++i) {
        out += std::to_string(i) + "\n";
    }
    return out;
}

// The grid expected from numbered_lines: the number in the first cell, the rest of the row padded
// by row().
std::vector<Row> first_column(std::size_t n) {
    std::vector<Row> rows;
    for (std::size_t i = 1; i <= n; ++i) {
        rows.push_back(row({std::to_string(i)}));
    }
    return rows;
}

TEST(CsvPreview, GridsAndFailuresByCase) {
    const std::string read_failed(kCsvReadFailedText);
    const std::string cjk200 = repeat("表", 200);
    struct Case {
        const char* name;
        Bytes8 content;
        char delimiter;
        // The rows of a success, or the failure text.
        std::variant<std::vector<Row>, std::string> expected;
    };
    // The mark and three units take 8 bytes, and the extra one leaves half a unit at the end.
    // decode_utf16_bytes ignores such a byte, yet the preview has to refuse the file.
    Bytes8 odd = utf16(u"a,b", true);
    odd.push_back('c');
    // After the mark, 00 DC reads as the unit 0xDC00, a low surrogate with no high one before it.
    Bytes8 lone_low = {0xFF, 0xFE, 0x00, 0xDC};
    // The bad bytes lie inside the window, so the good first record is not returned: the whole
    // preview fails.
    Bytes8 bad_second = bytes("a,b\n\xff\xfe,c\n");
    // Thirty complete records come first, so reading stops before the same bad bytes and the grid
    // succeeds.
    Bytes8 bad_31st = bytes(numbered_lines(30) + "\xff\xfe\n");
    // The size limit is inclusive: kMaxCsvPreviewBytes bytes pass and one more is refused. In the
    // case of the pair at the slice's end, 4094 letters and a comma fill 4095 units after the
    // mark, so the high surrogate is unit 4096 and the low one is the first of the next 4096.
    const std::vector<Case>
        cases =
            {
                {"empty file", {}, ',', std::vector<Row>{}},
                {"exactly the largest size", bytes(std::string(kMaxCsvPreviewBytes, 'a')), ',',
                 std::vector<Row>{row({std::string(kSheetCellChars, 'a')})}},
                {"one byte over the largest size", bytes(std::string(kMaxCsvPreviewBytes + 1, 'a')),
                 ',', std::string(kCsvTooLargeText)},
                {"single letter", bytes("a"), ',', std::vector<Row>{row({"a"})}},
                {"UTF-16LE", utf16(u"a,b", true), ',', std::vector<Row>{row({"a", "b"})}},
                {"UTF-16BE", utf16(u"a,b", false), ',', std::vector<Row>{row({"a", "b"})}},
                {"UTF-16 CJK and a surrogate pair", utf16(u"中文\tx\U0001F600", true), '\t',
                 std::vector<Row>{row({"中文", "x\U0001F600"})}},
                {"UTF-16LE ASCII runs around CJK",
                 utf16(u"name,value\n中文字段,12345678\nab", true), ',',
                 std::vector<Row>{row({"name", "value"}), row({"中文字段", "12345678"}),
                                  row({"ab"})}},
                {"UTF-16BE ASCII runs around CJK",
                 utf16(u"name,value\n中文字段,12345678\nab", false), ',',
                 std::vector<Row>{row({"name", "value"}), row({"中文字段", "12345678"}),
                                  row({"ab"})}},
                // Beyond the first slice of a UTF-16 file: long records, a pair cut by the slice's
                // end, a stray surrogate far after the 30th record.
                {"UTF-16 records past the first slice",
                 utf16(repeat_units(u"x", 300, u"\n", 40), true), ',',
                 std::vector<Row>(30, row({std::string(kSheetCellChars, 'x')}))},
                {"UTF-16 pair at the end of the first slice",
                 utf16(std::u16string(4094, u'a') + u",\U0001F600x", true), ',',
                 std::vector<Row>{row({std::string(kSheetCellChars, 'a'), "\U0001F600x"})}},
                {"UTF-16 stray surrogate after the 30th record",
                 [] {
                     // The 40 short lines take 160 units and the filler 5000 more, so the stray
                     // unit sits far behind the 30 records shown. The file still fails, unlike
                     // UTF-8 text with bad bytes in its 31st record.
                     Bytes8 b = utf16(
                         repeat_units(u"row", 1, u"\n", 40) + std::u16string(5000, u'z'), true);
                     b.insert(b.end(), {0x00, 0xDC});
                     return b;
                 }(),
                 ',', read_failed},
                {"UTF-16 mark alone", utf16(u"", true), ',', std::vector<Row>{}},
                {"UTF-16 odd length", odd, ',', read_failed},
                {"UTF-16 lone low surrogate", lone_low, ',', read_failed},
                {"45 lines", bytes(numbered_lines(45)), ',', first_column(30)},
                {"12 fields keep 8", bytes("1,2,3,4,5,6,7,8,9,10,11,12"), ',',
                 std::vector<Row>{row({"1", "2", "3", "4", "5", "6", "7", "8"})}},
                {"3 fields padded", bytes("x,y,z"), ',', std::vector<Row>{row({"x", "y", "z"})}},
                {"200 CJK characters keep 160", bytes(cjk200), ',',
                 std::vector<Row>{row({repeat("表", kSheetCellChars)})}},
                {"quoted comma", bytes("\"a,b\",c"), ',', std::vector<Row>{row({"a,b", "c"})}},
                {"doubled quote", bytes("\"say \"\"hi\"\"\",x"), ',',
                 std::vector<Row>{row({"say \"hi\"", "x"})}},
                {"quoted line break counts once", bytes("\"a\nb\",c\n" + numbered_lines(30)), ',',
                 [] {
                     // The quoted record spans two lines of the file but takes one place of the
                     // 30, leaving room for 29 of the 30 numbered lines. Counting the inner break
                     // as a record end would leave 28.
                     std::vector<Row> rows{row({"a\nb", "c"})};
                     std::vector<Row> rest = first_column(29);
                     rows.insert(rows.end(), rest.begin(), rest.end());
                     return rows;
                 }()},
                {"tab delimiter keeps commas", bytes("a,b\tc"), '\t',
                 std::vector<Row>{row({"a,b", "c"})}},
                {"UTF-8 mark skipped", bytes("\xEF\xBB\xBFname,x"), ',',
                 std::vector<Row>{row({"name", "x"})}},
                {"CR, LF and CR LF end records", bytes("a\rb\nc\r\nd"), ',',
                 std::vector<Row>{row({"a"}), row({"b"}), row({"c"}), row({"d"})}},
                // Chosen rule: an empty line is no record and does not count toward the 30.
                {"empty lines are no records", bytes("a\n\n\r\n\rb\n"), ',',
                 std::vector<Row>{row({"a"}), row({"b"})}},
                {"an empty quoted field is a record", bytes("\"\"\nb"), ',',
                 std::vector<Row>{row({""}), row({"b"})}},
                {"trailing delimiter adds an empty field", bytes("a,\n"), ',',
                 std::vector<Row>{row({"a", ""})}},
                {"not UTF-8 in the second record", bad_second, ',', read_failed},
                {"not UTF-8 in the 31st record is never read", bad_31st, ',', first_column(30)},
                {"unterminated quote", bytes("a\n\"open,b\n"), ',', read_failed},
                {"text after a closing quote", bytes("\"a\"b,c"), ',', read_failed},
            };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CsvPreviewResult result = build_csv_preview(c.content, "data.csv", c.delimiter);
        // The alternative held by expected chooses the branch: a string means the build must fail
        // with that text.
        if (const auto* text = std::get_if<std::string>(&c.expected)) {
            // An ASSERT, because std::get on the wrong alternative in the next step would throw.
            ASSERT_TRUE(std::holds_alternative<std::string>(result));
            EXPECT_EQ(std::get<std::string>(result), *text);
            continue;
        }
        // The message is evaluated when the assertion fails, so the failure text is read from a
        // result that holds no sheet.
        ASSERT_TRUE(std::holds_alternative<SheetPreview>(result)) << std::get<std::string>(result);
        const SheetPreview& sheet = std::get<SheetPreview>(result);
        EXPECT_EQ(sheet.rows, std::get<std::vector<Row>>(c.expected));
        EXPECT_EQ(sheet.name, "data.csv");
        // Delimited text is described as one sheet that starts at the origin. The delimited_text
        // flag checked below is what makes spreadsheet_caption show its fixed range.
        EXPECT_EQ(sheet.sheet_count, 1U);
        EXPECT_EQ(sheet.sheet_index, 0U);
        EXPECT_EQ(sheet.first_row, 0U);
        EXPECT_EQ(sheet.first_column, 0U);
        EXPECT_TRUE(sheet.delimited_text);
    }
}

TEST(CsvPreview, RecordFieldsFromAnIndexUpToALimit) {
    // The third field is 170 characters but 340 bytes; the cut to 160 must fall between
    // characters, at byte 320.
    const std::vector<std::string> record = {"a", "b", repeat("é", 170), "d"};
    // A limit beyond the end returns the four fields there are. Padding to the grid width is not
    // done at this level.
    EXPECT_EQ(collect_csv_record_fields(record, 0, 8),
              (std::vector<std::string>{"a", "b", repeat("é", 160), "d"}));
    EXPECT_EQ(collect_csv_record_fields(record, 1, 2),
              (std::vector<std::string>{"b", repeat("é", 160)}));
    // A start equal to the record's size gives an empty list rather than an error.
    EXPECT_TRUE(collect_csv_record_fields(record, 4, 8).empty());
}

TEST(Utf16Decoding, TextOrFirstUnpairedUnitByCase) {
    struct Case {
        const char* name;
        Bytes8 content;
        bool little_endian;
        // A failure is the unpaired unit's value, not its position.
        std::variant<std::string, std::uint16_t> expected;
    };
    // The pair 0xD83D 0xDE00 decodes as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. For an unpaired
    // high surrogate the reported unit is that high one, whatever follows it.
    const std::vector<Case> cases = {
        {"empty", {}, true, std::string()},
        {"A little-endian", {0x41, 0x00}, true, std::string("A")},
        {"A big-endian", {0x00, 0x41}, false, std::string("A")},
        {"odd trailing byte ignored", {0x41, 0x00, 0x42}, true, std::string("A")},
        {"two and three byte forms", utf16(u"é中", true, false), true, std::string("é中")},
        {"surrogate pair", {0x3D, 0xD8, 0x00, 0xDE}, true, std::string("\U0001F600")},
        {"a run of ASCII then a pair", utf16(u"abcdefgh\U0001F600i", true, false), true,
         std::string("abcdefgh\U0001F600i")},
        {"a run of ASCII big-endian", utf16(u"abcdefghij", false, false), false,
         std::string("abcdefghij")},
        {"a run of ASCII then a lone low surrogate",
         [] {
             // Eight bytes of plain characters come first, then eight whose first unit is the bad
             // one and whose others are plain again, so neither neighbour may hide it.
             Bytes8 b = utf16(u"abcd", true, false);
             b.insert(b.end(), {0x00, 0xDC, 0x41, 0x00, 0x42, 0x00, 0x43, 0x00});
             return b;
         }(),
         true, std::uint16_t{0xDC00}},
        {"A then a lone low surrogate", {0x41, 0x00, 0x00, 0xDC}, true, std::uint16_t{0xDC00}},
        {"high surrogate at the end", {0x41, 0x00, 0x3D, 0xD8}, true, std::uint16_t{0xD83D}},
        {"high surrogate before a plain unit",
         {0x3D, 0xD8, 0x41, 0x00},
         true,
         std::uint16_t{0xD83D}},
        {"high surrogate before another high one",
         {0xD8, 0x3D, 0xD8, 0x3D},
         false,
         std::uint16_t{0xD83D}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_utf16_bytes(c.content, c.little_endian), c.expected);
    }
}

TEST(SheetNames, ColumnNamesByIndex) {
    // The letters count in base 26 without a zero digit: 25 is Z, 26 is AA, and 701 is ZZ because
    // 26 * 26 + 26 - 1 = 701. The largest index guards the arithmetic, as adding one to it in 32
    // bits would wrap to 0.
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {0, "A"},
        {7, "H"},
        {25, "Z"},
        {26, "AA"},
        {27, "AB"},
        {51, "AZ"},
        {52, "BA"},
        {701, "ZZ"},
        {702, "AAA"},
        {16383, "XFD"},
        {std::numeric_limits<std::uint32_t>::max(), "MWLQKWV"},
    };
    for (const auto& [index, name] : cases) {
        EXPECT_EQ(spreadsheet_column_name(index), name) << index;
    }
}

TEST(SheetNames, RangeCaptions) {
    constexpr std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        SheetPreview sheet;
        std::string caption;
    };
    // Stored numbers start at 0 and shown ones at 1: row 4 and column 2 become C5, and a window of
    // 30 rows by 8 columns ends at J34. At the top, row top - 10 is shown as 4294967286, while the
    // sheet number, the last row and the last column stop at their largest value instead of
    // wrapping.
    const std::vector<Case> cases = {
        {{.sheet_count = 1, .delimited_text = true}, "预览范围 · A1:H30"},
        // Delimited text keeps the fixed range whatever the numbers say.
        {{.sheet_count = 1, .first_row = 9, .first_column = 3, .delimited_text = true},
         "预览范围 · A1:H30"},
        {{.sheet_count = 2, .sheet_index = 0, .first_row = 4, .first_column = 2},
         "工作表 1 / 2 · C5:J34"},
        {{.sheet_count = top, .sheet_index = top, .first_row = top - 10, .first_column = top - 3},
         "工作表 4294967295 / 4294967295 · MWLQKWS4294967286:MWLQKWV4294967295"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spreadsheet_caption(c.sheet), c.caption);
    }
}

}  // namespace
}  // namespace mirvok::window::test
