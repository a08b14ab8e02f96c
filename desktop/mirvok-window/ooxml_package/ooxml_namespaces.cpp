/*
 * Maps between a vocabulary with its family and the namespace URI, using one constant table for
 * both directions. The enumerator's value is the row index, so table and enum must keep the same
 * order and length.
 */
#include "mirvok-window/ooxml_package/ooxml_namespaces.hpp"

#include <array>

namespace mirvok::window {
namespace {

struct VocabularyNamespaces {
    std::string_view transitional;
    std::string_view strict;
};

// In the order of `OoxmlVocabulary`.
constexpr std::array<VocabularyNamespaces, 5> kOoxmlNamespaceTable{{
    {"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
     "http://purl.oclc.org/ooxml/wordprocessingml/main"},
    {"http://schemas.openxmlformats.org/presentationml/2006/main",
     "http://purl.oclc.org/ooxml/presentationml/main"},
    {"http://schemas.openxmlformats.org/drawingml/2006/main",
     "http://purl.oclc.org/ooxml/drawingml/main"},
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main",
     "http://purl.oclc.org/ooxml/spreadsheetml/main"},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
     "http://purl.oclc.org/ooxml/officeDocument/relationships"},
}};

}  // namespace

std::string_view ooxml_namespace(OoxmlVocabulary vocabulary, OoxmlFamily family) {
    // The index is not range-checked: a new vocabulary needs its row at the matching position.
    const VocabularyNamespaces& entry = kOoxmlNamespaceTable[static_cast<std::size_t>(vocabulary)];
    return family == OoxmlFamily::Strict ? entry.strict : entry.transitional;
}

// Only the given vocabulary's row is searched, so the strict Drawing URI asked about as
// Wordprocessing gives no family.
std::optional<OoxmlFamily> ooxml_family(OoxmlVocabulary vocabulary, std::string_view uri) {
    const VocabularyNamespaces& entry = kOoxmlNamespaceTable[static_cast<std::size_t>(vocabulary)];
    if (uri == entry.transitional) {
        return OoxmlFamily::Transitional;
    }
    if (uri == entry.strict) {
        return OoxmlFamily::Strict;
    }
    return std::nullopt;
}

// Either family counts, so a caller need not know which one the part uses.
bool is_relationship_namespace(std::string_view uri) {
    return ooxml_family(OoxmlVocabulary::OfficeRelationships, uri).has_value();
}

}  // namespace mirvok::window
