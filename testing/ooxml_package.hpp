// A small writer of Office packages for tests and the development world: libzip writes named
// parts from their text into memory (deflated), and a few edits then break what a reader must
// refuse. `declare_size` rewrites an entry's declared uncompressed size in both its central
// record and its local header (so the archive stays consistent and only the content disagrees);
// `break_local_header` spoils an entry's local header signature. Names are stored as given:
// bytes that are not UTF-8 are kept raw, as code page 437 names are. The `ooxml` namespaces
// are spelled out here on purpose, apart from the reader's table.
//
// Above the writer, the parts of the three kinds of document in their simplest complete form: a
// workbook of sheets (each its cells, its state, or a chart sheet) with shared strings, a Word
// document of a body, and a deck whose slide list names its slides in an order of its own.
#pragma once

#include <zip.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirvok::testing {

struct OoxmlPart {
    std::string name;
    std::string text;
};

namespace ooxml {
inline constexpr std::string_view kWordMain =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kWordStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
inline constexpr std::string_view kPresentationMain =
    "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr std::string_view kPresentationStrict =
    "http://purl.oclc.org/ooxml/presentationml/main";
inline constexpr std::string_view kDrawingMain =
    "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kDrawingStrict = "http://purl.oclc.org/ooxml/drawingml/main";
inline constexpr std::string_view kSheetMain =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kSheetStrict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
inline constexpr std::string_view kRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kRelationshipsStrict =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";
inline constexpr std::string_view kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";
}  // namespace ooxml

inline std::vector<std::uint8_t> write_ooxml_package(const std::vector<OoxmlPart>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (memory == nullptr) {
        throw std::runtime_error("zip buffer");
    }
    zip_source_keep(memory);
    zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        zip_source_free(memory);
        throw std::runtime_error("zip open");
    }
    for (const OoxmlPart& part : parts) {
        zip_source_t* data = zip_source_buffer(archive, part.text.data(), part.text.size(), 0);
        if (data == nullptr || zip_file_add(archive, part.name.c_str(), data, 0) < 0) {
            zip_source_free(data);
            zip_discard(archive);
            zip_source_free(memory);
            throw std::runtime_error("zip add " + part.name);
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(memory);
        throw std::runtime_error("zip close");
    }
    std::vector<std::uint8_t> bytes;
    zip_stat_t stat;
    if (zip_source_stat(memory, &stat) == 0 && zip_source_open(memory) == 0) {
        bytes.resize(stat.size);
        const zip_int64_t got = zip_source_read(memory, bytes.data(), bytes.size());
        zip_source_close(memory);
        if (got != static_cast<zip_int64_t>(bytes.size())) {
            bytes.clear();
        }
    }
    zip_source_free(memory);
    zip_error_fini(&error);
    return bytes;
}

namespace detail {

inline std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8 |
           std::uint32_t{b.at(at + 2)} << 16 | std::uint32_t{b.at(at + 3)} << 24;
}

inline std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        b.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The offsets of the central record and the local header of entry `index`.
inline std::pair<std::size_t, std::size_t> entry_headers(const std::vector<std::uint8_t>& b,
                                                         std::size_t index) {
    std::size_t end = b.size() - 22;
    while (le32(b, end) != 0x06054b50) {
        if (end == 0) {
            throw std::runtime_error("no end of central directory");
        }
        --end;
    }
    std::size_t central = le32(b, end + 16);
    for (std::size_t i = 0; i < index; ++i) {
        central += 46 + le16(b, central + 28) + le16(b, central + 30) + le16(b, central + 32);
    }
    if (le32(b, central) != 0x02014b50) {
        throw std::runtime_error("no central record");
    }
    return {central, le32(b, central + 42)};
}

}  // namespace detail

inline void declare_size(std::vector<std::uint8_t>& package, std::size_t index,
                         std::uint32_t size) {
    const auto [central, local] = detail::entry_headers(package, index);
    detail::put32(package, central + 24, size);
    detail::put32(package, local + 22, size);
}

inline void break_local_header(std::vector<std::uint8_t>& package, std::size_t index) {
    const auto [central, local] = detail::entry_headers(package, index);
    (void)central;
    package.at(local) = 'X';
}

struct OoxmlSheet {
    OoxmlSheet(std::string name, std::string cells, std::string state = "", bool chart = false)
        : name(std::move(name)), cells(std::move(cells)), state(std::move(state)), chart(chart) {}
    std::string name;
    std::string cells;  // the inside of "sheetData"
    std::string state;  // "", "hidden" or "veryHidden"
    bool chart = false;
};

// "xl/workbook.xml", its relationships, one part per sheet ("xl/worksheets/sheetN.xml" or
// "xl/chartsheets/sheetN.xml"), "xl/sharedStrings.xml" when `shared` (each the inside of one
// "si") is not empty, and "xl/styles.xml", in that order.
inline std::vector<OoxmlPart> ooxml_workbook_parts(
    const std::vector<OoxmlSheet>& sheets, const std::vector<std::string>& shared = {},
    std::string_view sheet_ns = ooxml::kSheetMain,
    std::string_view relationships_ns = ooxml::kRelationships) {
    const std::string s(sheet_ns);
    const std::string r(relationships_ns);
    std::string list;
    std::string rels;
    std::vector<OoxmlPart> parts;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const OoxmlSheet& sheet = sheets[i];
        const std::string n = std::to_string(i + 1);
        list += "<sheet name=\"" + sheet.name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"" +
                (sheet.state.empty() ? "" : " state=\"" + sheet.state + "\"") + "/>";
        const std::string folder = sheet.chart ? "chartsheets" : "worksheets";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + r +
                (sheet.chart ? "/chartsheet" : "/worksheet") + "\" Target=\"" + folder + "/sheet" +
                n + ".xml\"/>";
        parts.push_back({"xl/" + folder + "/sheet" + n + ".xml",
                         sheet.chart ? "<chartsheet xmlns=\"" + s + "\"/>"
                                     : "<worksheet xmlns=\"" + s + "\"><sheetData>" + sheet.cells +
                                           "</sheetData></worksheet>"});
    }
    parts.insert(parts.begin(),
                 {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" +
                                                    std::string(ooxml::kPackageRelationships) +
                                                    "\">" + rels + "</Relationships>"});
    parts.insert(parts.begin(),
                 {"xl/workbook.xml", "<workbook xmlns=\"" + s + "\" xmlns:r=\"" + r +
                                         "\"><sheets>" + list + "</sheets></workbook>"});
    if (!shared.empty()) {
        std::string sst = "<sst xmlns=\"" + s + "\">";
        for (const std::string& item : shared) {
            sst += "<si>" + item + "</si>";
        }
        parts.push_back({"xl/sharedStrings.xml", sst + "</sst>"});
    }
    parts.push_back({"xl/styles.xml", "<styleSheet xmlns=\"" + s + "\"/>"});
    return parts;
}

// A cell at `ref` whose value is `value`, of type `type` when given.
inline std::string ooxml_cell(const std::string& ref, const std::string& value,
                              const std::string& type = "") {
    return "<c r=\"" + ref + "\"" + (type.empty() ? "" : " t=\"" + type + "\"") + "><v>" + value +
           "</v></c>";
}

// A paragraph of one run of `text`.
inline std::string ooxml_paragraph(const std::string& text) {
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// "word/document.xml" with the body `body` (elements of the prefix "w").
inline std::vector<OoxmlPart> ooxml_word_parts(const std::string& body,
                                               std::string_view w = ooxml::kWordMain) {
    return {{"[Content_Types].xml", "<Types/>"},
            {"word/document.xml", "<w:document xmlns:w=\"" + std::string(w) + "\"><w:body>" + body +
                                      "</w:body></w:document>"}};
}

struct OoxmlSlide {
    std::string file;                     // "slideN.xml" in "ppt/slides/"
    std::vector<std::string> paragraphs;  // of one text shape
};

// A deck whose slide list holds `slides` in their order, each under its own file name.
inline std::vector<OoxmlPart> ooxml_deck_parts(const std::vector<OoxmlSlide>& slides) {
    const std::string p(ooxml::kPresentationMain);
    const std::string a(ooxml::kDrawingMain);
    std::string list = "<p:sldIdLst>";
    std::string rels;
    std::vector<OoxmlPart> parts(2);
    for (std::size_t i = 0; i < slides.size(); ++i) {
        const std::string id = "rId" + std::to_string(i + 2);
        list += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"" + id + "\"/>";
        rels += "<Relationship Id=\"" + id + "\" Type=\"" + std::string(ooxml::kRelationships) +
                "/slide\" Target=\"slides/" + slides[i].file + "\"/>";
        std::string body;
        for (const std::string& text : slides[i].paragraphs) {
            body += "<a:p><a:r><a:t>" + text + "</a:t></a:r></a:p>";
        }
        parts.push_back(
            {"ppt/slides/" + slides[i].file, "<p:sld xmlns:p=\"" + p + "\" xmlns:a=\"" + a +
                                                 "\"><p:cSld><p:spTree><p:sp><p:txBody>" + body +
                                                 "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>"});
    }
    parts[0] = {"ppt/presentation.xml", "<p:presentation xmlns:p=\"" + p + "\" xmlns:r=\"" +
                                            std::string(ooxml::kRelationships) + "\">" + list +
                                            "</p:sldIdLst></p:presentation>"};
    parts[1] = {"ppt/_rels/presentation.xml.rels", "<Relationships xmlns=\"" +
                                                       std::string(ooxml::kPackageRelationships) +
                                                       "\">" + rels + "</Relationships>"};
    return parts;
}

}  // namespace mirvok::testing
