// The namespaces that identify the Office vocabularies, each in its two families: transitional
// (ECMA-376 Part 1) and strict (ISO/IEC 29500-1). A part's family is taken from its root
// element's namespace; the other vocabularies it uses come from the same family. URIs compare as
// exact bytes: case matters and there is no trailing slash. Pure, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mirvok::window {

enum class OoxmlVocabulary : std::uint8_t {
    Wordprocessing,
    Presentation,
    Drawing,
    Spreadsheet,
    OfficeRelationships,
};

enum class OoxmlFamily : std::uint8_t { Transitional, Strict };

// The one namespace of the elements of a relationships part.
inline constexpr std::string_view kPackageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";

std::string_view ooxml_namespace(OoxmlVocabulary vocabulary, OoxmlFamily family);

// The family whose namespace of `vocabulary` is exactly `uri`.
std::optional<OoxmlFamily> ooxml_family(OoxmlVocabulary vocabulary, std::string_view uri);

// True exactly for the transitional and the strict office-document relationships namespace.
bool is_relationship_namespace(std::string_view uri);

}  // namespace mirvok::window
