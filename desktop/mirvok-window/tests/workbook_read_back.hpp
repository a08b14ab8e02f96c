// A workbook's bytes read back for the export tests: its sheet names and cells through the
// preview's own reader, each cell text's boldness from its format and the fonts, and the column
// widths, from the parts' XML.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "mirvok-window/ooxml_package/package_archive.hpp"
#include "mirvok-window/spreadsheet_preview/workbook_reader.hpp"

namespace mirvok::window::test {

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a workbook holds, as the preview reader and the sheet's own XML tell it.
struct ReadBack {
    std::vector<std::string> sheet_names;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> cells;
    std::map<std::string, bool> bold_by_text;    // from each cell's style
    std::map<std::uint32_t, double> col_widths;  // 0-based column → width in characters
};

inline ReadBack read_back(const std::vector<std::uint8_t>& bytes) {
    ReadBack out;
    std::optional<OoxmlPackage> package = OoxmlPackage::open(bytes);
    EXPECT_TRUE(package.has_value());
    if (!package) {
        return out;
    }
    auto workbook = open_workbook(*package);
    EXPECT_TRUE(workbook.has_value());
    if (!workbook) {
        return out;
    }
    for (const WorkbookSheet& sheet : workbook->sheets) {
        out.sheet_names.push_back(sheet.name);
    }
    // The reader stops by itself at the end of the cells.
    const CellScan scan =
        scan_sheet_cells(*package, *workbook, workbook->sheets.at(0), [&](const SheetCell& cell) {
            out.cells[{cell.row, cell.column}] = cell.text.value_or("");
            return true;
        });
    EXPECT_TRUE(scan == CellScan::Stopped || scan == CellScan::End);
    const auto sheet_xml = read_package_part_text(*package, workbook->sheets.at(0).part);
    const auto styles_xml = read_package_part_text(*package, "xl/styles.xml");
    EXPECT_TRUE(sheet_xml && styles_xml);
    if (!sheet_xml || !styles_xml) {
        return out;
    }
    // The cell formats in order, each bold when its font is.
    std::smatch fonts_block;
    std::regex_search(*styles_xml, fonts_block, std::regex("<fonts[^>]*>([\\s\\S]*?)</fonts>"));
    std::vector<bool> font_bold;
    const std::string fonts = fonts_block[1];
    const std::regex font_re("<font>([\\s\\S]*?)</font>");
    for (std::sregex_iterator it(fonts.begin(), fonts.end(), font_re); it != std::sregex_iterator();
         ++it) {
        font_bold.push_back((*it)[1].str().find("<b/>") != std::string::npos);
    }
    std::smatch xfs_block;
    std::regex_search(*styles_xml, xfs_block, std::regex("<cellXfs[^>]*>([\\s\\S]*?)</cellXfs>"));
    const std::string xfs = xfs_block[1];
    std::vector<bool> xf_bold;
    const std::regex xf_re("<xf [^>]*fontId=\"(\\d+)\"");
    for (std::sregex_iterator it(xfs.begin(), xfs.end(), xf_re); it != std::sregex_iterator();
         ++it) {
        xf_bold.push_back(font_bold.at(std::stoul((*it)[1])));
    }
    const std::string& sheet = *sheet_xml;
    const std::regex cell_re(
        "<c r=\"[A-Z]+\\d+\"( s=\"(\\d+)\")?[^>]*>[\\s\\S]*?<t[^>]*>([^<]*)</t>");
    for (std::sregex_iterator it(sheet.begin(), sheet.end(), cell_re); it != std::sregex_iterator();
         ++it) {
        const std::size_t xf = (*it)[2].matched ? std::stoul((*it)[2]) : 0;
        out.bold_by_text[(*it)[3]] = xf_bold.at(xf);
    }
    const std::regex col_re("<col min=\"(\\d+)\" max=\"(\\d+)\" width=\"([0-9.]+)\"");
    for (std::sregex_iterator it(sheet.begin(), sheet.end(), col_re); it != std::sregex_iterator();
         ++it) {
        for (auto c = std::stoul((*it)[1]); c <= std::stoul((*it)[2]); ++c) {
            out.col_widths[static_cast<std::uint32_t>(c - 1)] = std::stod((*it)[3]);
        }
    }
    return out;
}

// The number of rows that hold a cell.
inline std::size_t workbook_rows(const std::filesystem::path& path) {
    std::map<std::uint32_t, bool> rows;
    for (const auto& [at, text] : read_back(file_bytes(path)).cells) {
        rows[at.first] = true;
    }
    return rows.size();
}

}  // namespace mirvok::window::test
