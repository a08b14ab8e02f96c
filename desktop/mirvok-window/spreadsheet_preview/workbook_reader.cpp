/*
 * Reads a workbook in two stages: `open_workbook` gathers the sheet list, the part behind each
 * sheet and the shared strings, and `scan_sheet_cells` later streams one sheet's cells to a
 * visitor. The workbook part and its relationships are parsed into trees, while shared strings and
 * cells pass through Expat handlers that keep their state in a reader struct.
 * `stream_workbook_xml` drives both streamed parts and turns the outcome into a `CellScan`. In a
 * reader `stop(true)` marks a failure and `stop(false)` a wanted early end, and the handlers test
 * `stopped` before they change anything. A scan needs the shared strings loaded first, because
 * cells of type "s" are indexes into them.
 */
#include "mirvok-window/spreadsheet_preview/workbook_reader.hpp"

#include <expat.h>
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "mirvok-window/ooxml_package/ooxml_namespaces.hpp"
#include "mirvok-window/ooxml_package/package_xml.hpp"

namespace mirvok::window {
namespace {

constexpr std::string_view kWorksheetRelationship = "/worksheet";

// A part read no further than its declared size.
std::expected<std::string, WorkbookFailure> read_workbook_part(const OoxmlPackage& package,
                                                               std::uint64_t index) {
    const std::optional<std::uint64_t> size = package.declared_size(index);
    if (!size) {
        return std::unexpected(WorkbookFailure::Unreadable);
    }
    // The declared size is the read limit, so a part that unpacks to more ends as `TooLarge` and
    // not as a longer text.
    std::expected<std::string, EntryRead> bytes = package.read(index, *size);
    if (!bytes) {
        return std::unexpected(bytes.error() == EntryRead::TooLarge ? WorkbookFailure::TooLarge
                                                                    : WorkbookFailure::Unreadable);
    }
    return std::move(*bytes);
}

std::expected<XmlDocument, WorkbookFailure> parse_workbook_part(const OoxmlPackage& package,
                                                                std::string_view name) {
    const std::optional<std::uint64_t> index = package.locate(name);
    // A part that cannot be located is a failure here; `read_shared_strings` looks its own part
    // up, because that one may be absent.
    if (!index) {
        return std::unexpected(WorkbookFailure::Unreadable);
    }
    std::expected<std::string, WorkbookFailure> text = read_workbook_part(package, *index);
    if (!text) {
        return std::unexpected(text.error());
    }
    std::optional<XmlDocument> document = parse_package_xml(*text);
    if (!document) {
        return std::unexpected(WorkbookFailure::Unreadable);
    }
    return std::move(*document);
}

// A target of the workbook's relationships as a part name: relative to "xl/", or from the
// package root after a "/"; a target that climbs out of the package names none.
std::string workbook_target_part(std::string_view target) {
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", "/xl/a.xml" becomes "xl/a.xml",
    // "../x.xml" becomes "x.xml", and "../../x.xml" gives the empty name.
    std::string path =
        target.starts_with('/') ? std::string(target.substr(1)) : "xl/" + std::string(target);
    // The segments are views into `path`, which must stay unchanged until they are joined below.
    std::vector<std::string_view> segments;
    std::string_view rest = path;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        if (segment == "..") {
            if (segments.empty()) {
                return {};
            }
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            // Empty segments and "." are dropped, so "a//./b" ends up as "a/b" under the base.
            segments.push_back(segment);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    std::string part;
    for (const std::string_view segment : segments) {
        part += part.empty() ? "" : "/";
        part += segment;
    }
    return part;
}

// `part` is empty when the target is absent, not internal or outside the package. That is no error
// until the sheet is scanned, where `scan_sheet_cells` answers `NotOpened`.
struct WorkbookRelationship {
    std::string type;
    std::string part;
};
using WorkbookRelationships = std::unordered_map<std::string, WorkbookRelationship>;

// The workbook's relationships by id, the first of an id kept: looked up once per sheet, so a
// workbook of many sheets costs no more than its parts.
std::expected<WorkbookRelationships, WorkbookFailure> read_workbook_relationships(
    const OoxmlPackage& package) {
    std::expected<XmlDocument, WorkbookFailure> rels =
        parse_workbook_part(package, "xl/_rels/workbook.xml.rels");
    if (!rels) {
        return std::unexpected(rels.error());
    }
    WorkbookRelationships by_id;
    for (const XmlNode& node : rels->nodes) {
        if (!node.element || node.local != "Relationship" ||
            node.ns != kPackageRelationshipsNamespace) {
            continue;
        }
        const std::string* id = xml_attribute(node, "", "Id");
        // A relationship without an id cannot be referred to, so it is passed over rather than
        // failing the workbook.
        if (id == nullptr || by_id.contains(*id)) {
            continue;
        }
        const std::string* type = xml_attribute(node, "", "Type");
        const std::string* target = xml_attribute(node, "", "Target");
        const std::string* mode = xml_attribute(node, "", "TargetMode");
        // An absent mode counts as internal. The target of any other mode is not turned into a
        // part name.
        const bool internal = mode == nullptr || *mode == "Internal";
        by_id.emplace(*id, WorkbookRelationship{
                               type ? *type : std::string(),
                               target && internal ? workbook_target_part(*target) : std::string()});
    }
    return by_id;
}

// A sheet as the workbook part lists it.
struct ListedSheet {
    std::string name;
    std::string id;
    std::uint8_t visibility = 0;
};

// The "sheets" of "xl/workbook.xml" in order; the part's tree is gone when this returns.
std::expected<std::vector<ListedSheet>, WorkbookFailure> read_sheet_list(
    const OoxmlPackage& package) {
    std::expected<XmlDocument, WorkbookFailure> book =
        parse_workbook_part(package, "xl/workbook.xml");
    if (!book) {
        return std::unexpected(book.error());
    }
    // The root must be "workbook" in a known SpreadsheetML namespace. Its family then decides
    // which relationships namespace the "id" attributes are looked up in.
    const std::optional<OoxmlFamily> family =
        book->root().local == "workbook"
            ? ooxml_family(OoxmlVocabulary::Spreadsheet, book->root().ns)
            : std::nullopt;
    if (!family) {
        return std::unexpected(WorkbookFailure::Unreadable);
    }
    // A view into the tree, valid as long as `book` lives.
    const std::string_view s = book->root().ns;
    const std::string_view r = ooxml_namespace(OoxmlVocabulary::OfficeRelationships, *family);
    const std::optional<std::uint32_t> sheets = book->child(0, s, "sheets");
    if (!sheets) {
        return std::unexpected(WorkbookFailure::Unreadable);
    }
    std::vector<ListedSheet> listed;
    const std::vector<XmlNode>& nodes = book->nodes;
    // `end` is the index just past a node's subtree, so jumping to it visits the direct children
    // of "sheets" and skips whatever they contain.
    for (std::uint32_t at = *sheets + 1; at < nodes[*sheets].end; at = nodes[at].end) {
        const XmlNode& node = nodes[at];
        if (!node.element || node.ns != s || node.local != "sheet") {
            continue;
        }
        const std::string* name = xml_attribute(node, "", "name");
        const std::string* id = xml_attribute(node, r, "id");
        // One sheet without a name or id fails the whole list; skipping it would shift the index
        // of the sheets after it.
        if (name == nullptr || id == nullptr) {
            return std::unexpected(WorkbookFailure::Unreadable);
        }
        const std::string* state = xml_attribute(node, "", "state");
        // 0 is visible, 1 hidden, and any other state becomes 2, so an unknown state is treated as
        // not visible.
        const std::uint8_t visibility = state == nullptr || *state == "visible" ? 0
                                        : *state == "hidden"                    ? 1
                                                                                : 2;
        // Name and id are copied because the tree they sit in ends with this function.
        listed.push_back(ListedSheet{*name, *id, visibility});
    }
    return listed;
}

bool is_worksheet_type(std::string_view type) {
    // The suffix test runs first, so the length subtraction cannot go below zero. What precedes
    // the suffix must itself be a relationships namespace; a type that merely ends in "/worksheet"
    // is refused.
    return type.ends_with(kWorksheetRelationship) &&
           is_relationship_namespace(type.substr(0, type.size() - kWorksheetRelationship.size()));
}

// Streams a part into a parser; `handler` was set up by `make_package_parser`.
CellScan stream_workbook_xml(const OoxmlPackage& package, std::uint64_t index,
                             PackageXmlHandler& handler) {
    const std::optional<std::uint64_t> size = package.declared_size(index);
    if (!size) {
        return CellScan::NotOpened;
    }
    // Set by the callback and read after the stream: when `EntryRead` says no more than `Stopped`,
    // `step` tells whether the parser ended early on purpose or failed.
    XmlStep step = XmlStep::Going;
    const EntryRead read = package.stream(index, *size, [&](std::string_view piece) {
        step = feed_package_xml(handler, piece, false);
        // Returning false ends the stream, so the rest of the part is not read once the parser has
        // stopped.
        return step == XmlStep::Going;
    });
    switch (read) {
        case EntryRead::Done:
            // The final empty feed tells the parser that the input is over. It is given just when
            // the part was read to its end; after a stop, `step` must keep its value.
            step = feed_package_xml(handler, {}, true);
            break;
        case EntryRead::Stopped:
            break;
        case EntryRead::TooLarge:
            return CellScan::TooLarge;
        case EntryRead::Failed:
            return CellScan::Failed;
    }
    return step == XmlStep::Going     ? CellScan::End
           : step == XmlStep::Stopped ? CellScan::Stopped
                                      : CellScan::Failed;
}

// A streamed part of the workbook: its root must be the expected element in either
// SpreadsheetML namespace, whose family's namespace is then the only one looked at.
struct SpreadsheetPartReader : PackageXmlHandler {
    // Set by `takes_spreadsheet_element` once the root is accepted; the end handlers compare with
    // it directly.
    std::string_view ns;
    bool root_seen = false;
};

// Whether the reader takes the element: the root is checked (and the parse failed when it is
// not `root`), elements of other namespaces are passed over.
bool takes_spreadsheet_element(SpreadsheetPartReader& r, const XmlName& element,
                               std::string_view root) {
    // Past the root, the namespace alone decides; a foreign element is ignored and does not fail
    // the parse.
    if (r.root_seen) {
        return element.ns == r.ns;
    }
    r.root_seen = true;
    const std::optional<OoxmlFamily> family =
        ooxml_family(OoxmlVocabulary::Spreadsheet, element.ns);
    if (element.local != root || !family) {
        r.stop(true);
        return false;
    }
    r.ns = ooxml_namespace(OoxmlVocabulary::Spreadsheet, *family);
    // The accepted root returns false as well: it has been dealt with, and the handlers have
    // nothing to do for it.
    return false;
}

// The shared-string table: the text of each "si", its "t" runs joined outside "rPh".
struct SharedStringsReader final : SpreadsheetPartReader {
    bool in_item = false;
    bool in_text = false;
    int phonetic = 0;
    std::string item;
    std::vector<std::string> strings;
};

void XMLCALL shared_strings_start(void* user_data, const XML_Char* name, const XML_Char**) {
    // `user_data` holds a `PackageXmlHandler` pointer, so the cast goes back to that type first
    // and from there down to the reader.
    auto& r = *static_cast<SharedStringsReader*>(static_cast<PackageXmlHandler*>(user_data));
    // Expat may still deliver a few callbacks after a parse was stopped.
    if (r.stopped) {
        return;
    }
    const XmlName element = split_xml_name(name);
    if (!takes_spreadsheet_element(r, element, "sst")) {
        return;
    }
    if (element.local == "si") {
        r.in_item = true;
        r.item.clear();
    } else if (element.local == "rPh") {
        ++r.phonetic;
    } else if (element.local == "t" && r.in_item && r.phonetic == 0) {
        // `item` is not cleared between runs, so an entry with the runs "Q" and "1" becomes "Q1".
        r.in_text = true;
    }
}

void XMLCALL shared_strings_end(void* user_data, const XML_Char* name) {
    auto& r = *static_cast<SharedStringsReader*>(static_cast<PackageXmlHandler*>(user_data));
    const XmlName element = split_xml_name(name);
    if (r.stopped || element.ns != r.ns) {
        return;
    }
    if (element.local == "si" && r.in_item) {
        // Pushed even when empty: cells refer to entries by position, and a missing one would
        // shift those after it.
        r.strings.push_back(std::move(r.item));
        r.item.clear();
        r.in_item = false;
    } else if (element.local == "rPh" && r.phonetic > 0) {
        --r.phonetic;
    } else if (element.local == "t") {
        r.in_text = false;
    }
}

void XMLCALL shared_strings_text(void* user_data, const XML_Char* text, int length) {
    auto& r = *static_cast<SharedStringsReader*>(static_cast<PackageXmlHandler*>(user_data));
    if (!r.stopped && r.in_text) {
        // Expat may hand over one text in several pieces, hence the append.
        r.item.append(text, static_cast<std::size_t>(length));
    }
}

std::expected<std::vector<std::string>, WorkbookFailure> read_shared_strings(
    const OoxmlPackage& package) {
    const std::optional<std::uint64_t> index = package.locate("xl/sharedStrings.xml");
    if (!index) {
        // A workbook need not have shared strings. The table is then empty, and a cell that refers
        // to it fails its scan.
        return std::vector<std::string>{};
    }
    SharedStringsReader reader;
    const XmlParser parser = make_package_parser(reader);
    if (!parser) {
        return std::unexpected(WorkbookFailure::Unreadable);
    }
    XML_SetElementHandler(parser.get(), shared_strings_start, shared_strings_end);
    XML_SetCharacterDataHandler(parser.get(), shared_strings_text);
    switch (stream_workbook_xml(package, *index, reader)) {
        case CellScan::End:
            return std::move(reader.strings);
        case CellScan::TooLarge:
            return std::unexpected(WorkbookFailure::TooLarge);
        // Unlike in a cell scan, stopping early is no success here: cells may refer to any entry,
        // so a partial table is refused.
        case CellScan::Stopped:
        case CellScan::NotOpened:
        case CellScan::Failed:
            break;
    }
    return std::unexpected(WorkbookFailure::Unreadable);
}

std::optional<std::uint32_t> parse_u32(std::string_view digits) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be digits that fit: "", "+5", "12a" and "4294967296" give none, while
    // "007" gives 7.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// The sheet part's cells, handed to `visit` as each "c" ends.
struct SheetCellReader final : SpreadsheetPartReader {
    const std::vector<std::string>* shared = nullptr;
    const std::function<bool(const SheetCell&)>* visit = nullptr;
    std::optional<std::uint32_t> row;  // of the last "row"
    std::uint32_t next_column = 0;
    bool in_cell = false;
    std::uint32_t cell_row = 0;
    std::uint32_t cell_column = 0;
    std::string type;
    bool has_value = false;
    bool has_inline = false;
    bool in_value = false;
    bool in_inline_text = false;
    int inline_depth = 0;
    int phonetic = 0;
    std::string value;
    std::string inline_text;
};

const char* find_expat_attribute(const XML_Char** attributes, std::string_view local) {
    // Expat passes names and values alternating, closed by a null name. A prefixed attribute does
    // not match, because its namespace is not empty.
    for (const XML_Char** at = attributes; *at != nullptr; at += 2) {
        const XmlName name = split_xml_name(at[0]);
        if (name.ns.empty() && name.local == local) {
            return at[1];
        }
    }
    return nullptr;
}

void start_sheet_cell(SheetCellReader& r, const XML_Char** attributes) {
    // A cell before any "row" counts as being in row 0.
    const std::uint32_t row = r.row.value_or(0);
    // A cell's own reference wins over the running position, its row included; `row` itself stays
    // as the "row" element set it.
    if (const char* ref = find_expat_attribute(attributes, "r")) {
        const auto place = parse_cell_reference(ref);
        if (!place) {
            r.stop(true);
            return;
        }
        std::tie(r.cell_row, r.cell_column) = *place;
    } else {
        r.cell_row = row;
        r.cell_column = r.next_column;
    }
    // Later cells without a reference continue from here: after "C5" the next one is column 3,
    // which is D.
    r.next_column = r.cell_column + 1;
    const char* type = find_expat_attribute(attributes, "t");
    // A cell without a type is a number.
    r.type = type ? type : "n";
    r.in_cell = true;
    // The parser reuses one reader for the whole sheet, so what the previous cell left must be
    // cleared.
    r.has_value = r.has_inline = false;
    r.value.clear();
    r.inline_text.clear();
}

void XMLCALL sheet_cells_start(void* user_data, const XML_Char* name, const XML_Char** attributes) {
    auto& r = *static_cast<SheetCellReader*>(static_cast<PackageXmlHandler*>(user_data));
    if (r.stopped) {
        return;
    }
    const XmlName element = split_xml_name(name);
    if (!takes_spreadsheet_element(r, element, "worksheet")) {
        return;
    }
    if (element.local == "row") {
        const char* number = find_expat_attribute(attributes, "r");
        if (number != nullptr) {
            const std::optional<std::uint32_t> parsed = parse_u32(number);
            // Row numbers count from 1 in the part and from 0 here, so 0 would wrap in the
            // subtraction below.
            if (!parsed || *parsed == 0) {
                r.stop(true);
                return;
            }
            r.row = *parsed - 1;
        } else {
            // A row without a number follows the last one; the first such row is 0.
            r.row = r.row ? *r.row + 1 : 0;
        }
        r.next_column = 0;
    } else if (element.local == "c") {
        start_sheet_cell(r, attributes);
    } else if (!r.in_cell) {
        // From here on the elements matter just inside a cell.
        return;
    } else if (element.local == "v" && r.inline_depth == 0) {
        // The flag is set at the start tag, so a "v" without text still counts as a value;
        // `sheet_cell_text` decides by type what that means.
        r.in_value = true;
        r.has_value = true;
    } else if (element.local == "is") {
        ++r.inline_depth;
        r.has_inline = true;
    } else if (element.local == "rPh") {
        ++r.phonetic;
    } else if (element.local == "t" && r.inline_depth > 0 && r.phonetic == 0) {
        // As in the shared strings, runs are joined and phonetic text is left out.
        r.in_inline_text = true;
    }
}

// The display text of the ended cell; none without a value, an error for a value that does not
// read as its type.
std::expected<std::optional<std::string>, bool> sheet_cell_text(const SheetCellReader& r) {
    // The inline text comes first, even when empty, and a plain "v" stands in when there is no
    // "is". The `false` in the errors below carries no meaning; the caller tests just whether
    // there is a result.
    if (r.type == "inlineStr") {
        if (r.has_inline) {
            return r.inline_text;
        }
        return r.has_value ? std::optional<std::string>(r.value) : std::nullopt;
    }
    if (!r.has_value) {
        return std::nullopt;
    }
    if (r.type == "s") {
        const std::optional<std::uint32_t> index = parse_u32(r.value);
        // An index past the table is an error, not an empty cell: with 3 strings, 2 is the last
        // one accepted.
        if (!index || *index >= r.shared->size()) {
            return std::unexpected(false);
        }
        return (*r.shared)[*index];
    }
    // Formula texts and dates are shown as they are written, and an empty one is still a value.
    if (r.type == "str" || r.type == "d") {
        return r.value;
    }
    if (r.type == "b") {
        if (r.value == "1" || r.value == "0") {
            return std::string(r.value == "1" ? "true" : "false");
        }
        return std::unexpected(false);
    }
    if (r.type == "e") {
        // This one error is shown under another name; the others keep their own text.
        return r.value == "#GETTING_DATA" ? std::string("#DATA!") : r.value;
    }
    // The types known here have been handled above, so whatever is not a number is refused.
    if (r.type != "n") {
        return std::unexpected(false);
    }
    // For a number an empty "v" counts as no value, unlike for the text types.
    if (r.value.empty()) {
        return std::nullopt;
    }
    double number = 0;
    const char* end = r.value.data() + r.value.size();
    const auto [stop, error] = std::from_chars(r.value.data(), end, number);
    // The whole text must be the number, so "12x" is refused. `std::from_chars` also accepts "inf"
    // and "nan", which the last test keeps out.
    if (error != std::errc() || stop != end || !std::isfinite(number)) {
        return std::unexpected(false);
    }
    return excel_number_text(number);
}

void XMLCALL sheet_cells_end(void* user_data, const XML_Char* name) {
    auto& r = *static_cast<SheetCellReader*>(static_cast<PackageXmlHandler*>(user_data));
    const XmlName element = split_xml_name(name);
    if (r.stopped || element.ns != r.ns) {
        return;
    }
    if (element.local == "sheetData") {
        r.stop(false);  // nothing after the cells is read
    } else if (element.local == "c" && r.in_cell) {
        // The cell's state is closed before its text is built, so nothing between this cell and
        // the next is collected.
        r.in_cell = r.in_value = r.in_inline_text = false;
        r.inline_depth = r.phonetic = 0;
        std::expected<std::optional<std::string>, bool> text = sheet_cell_text(r);
        if (!text) {
            r.stop(true);
            return;
        }
        // The visitor gets cells without a value too. When it returns false, the scan ends as
        // `Stopped` and not as a failure.
        if (!(*r.visit)(SheetCell{r.cell_row, r.cell_column, std::move(*text)})) {
            r.stop(false);
        }
    } else if (element.local == "v") {
        r.in_value = false;
    } else if (element.local == "is" && r.inline_depth > 0) {
        --r.inline_depth;
    } else if (element.local == "rPh" && r.phonetic > 0) {
        --r.phonetic;
    } else if (element.local == "t") {
        r.in_inline_text = false;
    }
}

void XMLCALL sheet_cells_text(void* user_data, const XML_Char* text, int length) {
    auto& r = *static_cast<SheetCellReader*>(static_cast<PackageXmlHandler*>(user_data));
    if (r.stopped) {
        return;
    }
    if (r.in_value) {
        // `value` keeps growing over the pieces of one "v" and is turned into text when the cell
        // ends.
        r.value.append(text, static_cast<std::size_t>(length));
    } else if (r.in_inline_text) {
        r.inline_text.append(text, static_cast<std::size_t>(length));
    }
}

}  // namespace

std::expected<Workbook, WorkbookFailure> open_workbook(const OoxmlPackage& package) {
    // The sheet list is read before the relationships, so each tree is gone before the next part
    // is parsed.
    std::expected<std::vector<ListedSheet>, WorkbookFailure> listed = read_sheet_list(package);
    if (!listed) {
        return std::unexpected(listed.error());
    }
    std::expected<WorkbookRelationships, WorkbookFailure> relationships =
        read_workbook_relationships(package);
    if (!relationships) {
        return std::unexpected(relationships.error());
    }
    Workbook workbook;
    for (ListedSheet& sheet : *listed) {
        const auto relationship = relationships->find(sheet.id);
        // A listed sheet whose id leads nowhere fails the workbook, even when that sheet is hidden
        // or not the one to be shown.
        if (relationship == relationships->end()) {
            return std::unexpected(WorkbookFailure::Unreadable);
        }
        // Sheets of other types stay in the list with type 1 and are filtered out by
        // `collect_visible_sheet_names`.
        const bool worksheet = is_worksheet_type(relationship->second.type);
        workbook.sheets.push_back(WorkbookSheet{std::move(sheet.name),
                                                static_cast<std::uint8_t>(worksheet ? 0 : 1),
                                                sheet.visibility, relationship->second.part});
    }
    // Both go before the shared strings are read.
    std::vector<ListedSheet>().swap(*listed);
    // Swapping with an empty temporary gives the storage back at once, which `clear()` need not
    // do.
    WorkbookRelationships().swap(*relationships);
    std::expected<std::vector<std::string>, WorkbookFailure> strings = read_shared_strings(package);
    if (!strings) {
        return std::unexpected(strings.error());
    }
    workbook.shared_strings = std::move(*strings);
    return workbook;
}

CellScan scan_sheet_cells(const OoxmlPackage& package, const Workbook& workbook,
                          const WorkbookSheet& sheet,
                          const std::function<bool(const SheetCell&)>& visit) {
    const std::optional<std::uint64_t> index =
        sheet.part.empty() ? std::nullopt : package.locate(sheet.part);
    if (!index) {
        return CellScan::NotOpened;
    }
    SheetCellReader reader;
    // Both pointers refer to the caller's objects; that holds because the parse is over before
    // this function returns.
    reader.shared = &workbook.shared_strings;
    reader.visit = &visit;
    const XmlParser parser = make_package_parser(reader);
    if (!parser) {
        return CellScan::NotOpened;
    }
    XML_SetElementHandler(parser.get(), sheet_cells_start, sheet_cells_end);
    XML_SetCharacterDataHandler(parser.get(), sheet_cells_text);
    return stream_workbook_xml(package, *index, reader);
}

std::string excel_number_text(double value) {
    // The shortest text that reads back as the same number. It may be in exponent form, which the
    // rest of the function writes out in full.
    std::string shortest = fmt::format("{}", value);
    const std::size_t e = shortest.find('e');
    if (e == std::string::npos) {
        return shortest;
    }
    const bool negative = shortest.starts_with('-');
    const std::string_view mantissa =
        std::string_view(shortest).substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    int exponent = 0;
    const std::string_view exponent_text = std::string_view(shortest).substr(e + 1);
    // `std::from_chars` does not accept a leading plus sign.
    const std::size_t skip = exponent_text.starts_with('+') ? 1 : 0;
    std::from_chars(exponent_text.data() + skip, exponent_text.data() + exponent_text.size(),
                    exponent);
    std::string digits;
    // Without a point in the mantissa, the point belongs after its last digit.
    std::size_t point = mantissa.size();
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.') {
            point = i;
        } else {
            digits.push_back(mantissa[i]);
        }
    }
    // Where the point falls, counted in digits from the left. For 1.5e-07 the digits are 15 and
    // the result is 1 - 7 = -6, which gives "0." with six zeros and then 15.
    const long shifted = static_cast<long>(point) + exponent;
    std::string out = negative ? "-" : "";
    if (shifted <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-shifted), '0');
        out += digits;
    } else if (static_cast<std::size_t>(shifted) >= digits.size()) {
        // The point falls at or past the last digit, so zeros fill the gap: 1e+20 has one digit
        // and 21 places, so 20 zeros follow.
        out += digits;
        out.append(static_cast<std::size_t>(shifted) - digits.size(), '0');
    } else {
        // The point falls among the digits: 1234 with three places gives "123.4".
        out += digits.substr(0, static_cast<std::size_t>(shifted));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(shifted));
    }
    return out;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_cell_reference(std::string_view ref) {
    std::size_t letters = 0;
    std::uint64_t column = 0;
    while (letters < ref.size() && ref[letters] >= 'A' && ref[letters] <= 'Z') {
        // Letters count from 1 in base 26: in "AB12" A gives 1 and B gives 1 * 26 + 2 = 28, so the
        // result is row 11, column 27, both from 0.
        column = column * 26 + static_cast<std::uint64_t>(ref[letters] - 'A' + 1);
        // Tested at each letter, so a long run of letters cannot overflow the 64-bit value. The
        // largest value let through is 2^32, which still fits a u32 after the subtraction below.
        if (column > std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1) {
            return std::nullopt;
        }
        ++letters;
    }
    const std::optional<std::uint32_t> row = parse_u32(ref.substr(letters));
    // Refuses "12", "AB" and "A0", and also "a1" and "$A$1", as nothing but capital letters may
    // come before the digits. With at least one letter `column` is 1 or more, so subtracting one
    // cannot wrap.
    if (letters == 0 || !row || *row == 0) {
        return std::nullopt;
    }
    return std::pair{*row - 1, static_cast<std::uint32_t>(column - 1)};
}

}  // namespace mirvok::window
