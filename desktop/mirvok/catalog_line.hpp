// `CatalogLine`: one server line of the signed line catalogue, and the reading of the catalogue's
// line entries under the record's invariants.
//
// Every line that exists satisfies them: a label of 1 to 40 characters without control
// characters, trimmed of Unicode white space; an https API base address whose path is "/v1",
// stored in the parser's normalised form without trailing '/'; a backup-pin flag only on a
// production line whose host is an IP address and whose port is 443. A list holds at most 8
// lines, in catalogue order, with no address twice.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mirvok/json_text.hpp"

namespace mirvok {

struct CatalogLine {
    std::string label;
    std::string url;
    bool pin_backup_key = false;
    bool operator==(const CatalogLine&) const = default;
};

enum class CatalogEnvironment : bool { Production = false, Test = true };

// A downloaded catalogue's two verified lists, each in catalogue order.
struct CatalogDownload {
    std::vector<CatalogLine> production;
    std::vector<CatalogLine> test;
    bool operator==(const CatalogDownload&) const = default;
};

inline constexpr std::size_t kMaxCatalogLines = 8;
inline constexpr std::size_t kMaxCatalogLabelChars = 40;

// One entry of a catalogue's "lines": an object with the strings "label" and "url" and an
// optional boolean "pin_backup_key". None when the entry breaks an invariant.
std::optional<CatalogLine> catalog_line_from_json(const JsonValue& entry,
                                                  CatalogEnvironment environment);

// All entries of one environment, or none when one of them breaks an invariant, two share an
// address, or there are more than 8.
std::optional<std::vector<CatalogLine>> catalog_lines_from_json(std::span<const JsonValue> entries,
                                                                CatalogEnvironment environment);

}  // namespace mirvok
