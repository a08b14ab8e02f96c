/*
 * Gathers the text of one slide from the bytes of a presentation package. The index picks a slide
 * entry in ppt/presentation.xml, the entry's relationship id picks a target in the .rels part, and
 * the target names the slide part whose drawing text is joined into one string. Each step needs
 * the result of the one before, and the first that fails returns its failure text. The namespaces
 * to search for follow from the family of the root element, which is worked out separately for the
 * deck and for the slide.
 */
#include "mirvok-window/presentation_preview/presentation_preview.hpp"

#include <optional>

#include "mirvok-window/ooxml_package/ooxml_namespaces.hpp"
#include "mirvok-window/ooxml_package/package_archive.hpp"
#include "mirvok-window/ooxml_package/preview_text.hpp"

namespace mirvok::window {
namespace {

// A part read and parsed, or the failure text.
std::variant<XmlDocument, std::string> read_deck_part(const OoxmlPackage& package,
                                                      std::string_view name) {
    // Only an oversized part has a text of its own; other read failures and XML that doesn't parse
    // share the unreadable text.
    const std::expected<std::string, PartFailure> part = read_package_part_text(package, name);
    if (!part) {
        return std::string(part.error() == PartFailure::TooLarge ? kSlideTooLargeText
                                                                 : kSlideUnreadableText);
    }
    std::optional<XmlDocument> document = parse_package_xml(*part);
    if (!document) {
        return std::string(kSlideUnreadableText);
    }
    return std::move(*document);
}

// The first attribute with that local name, whatever its namespace.
const std::string* attribute_by_local_name(const XmlNode& element, std::string_view local) {
    for (const XmlAttribute& attribute : element.attributes) {
        if (attribute.local == local) {
            return &attribute.value;
        }
    }
    return nullptr;
}

// The type must be a known relationship namespace followed by "/slide", so a type ending in
// "/slideLayout" is turned down, and so is "/slide" after an unknown prefix. A missing
// `TargetMode` counts as internal.
bool is_slide_relationship(const XmlNode& node, std::string_view id) {
    constexpr std::string_view kSlideSuffix = "/slide";
    const std::string* rel_id = attribute_by_local_name(node, "Id");
    const std::string* type = attribute_by_local_name(node, "Type");
    const std::string* mode = attribute_by_local_name(node, "TargetMode");
    if (rel_id == nullptr || *rel_id != id || type == nullptr || !type->ends_with(kSlideSuffix) ||
        !is_relationship_namespace(
            std::string_view(*type).substr(0, type->size() - kSlideSuffix.size()))) {
        return false;
    }
    return mode == nullptr || *mode == "Internal";
}

// The slide part a relationship target names.
std::optional<std::string> slide_part_name(std::string_view target) {
    // "slides/slide3.xml" and "/ppt/slides/slide3.xml" both give "ppt/slides/slide3.xml"; 7 and 12
    // are the lengths of the two prefixes.
    std::string_view file;
    if (target.starts_with("slides/")) {
        file = target.substr(7);
    } else if (target.starts_with("/ppt/slides/")) {
        file = target.substr(12);
    } else {
        return std::nullopt;
    }
    // A further slash, a backslash, a query or a fragment is refused, so the name stays directly
    // inside the slides folder.
    if (!file.ends_with(".xml") || file.find_first_of("/?\\#") != std::string_view::npos) {
        return std::nullopt;
    }
    return "ppt/slides/" + std::string(file);
}

}  // namespace

// Gives positions in `tree.nodes`, not the id values. It scans the whole tree, so entries count
// wherever they stand, not just directly under the slide list.
std::vector<std::uint32_t> collect_slide_ids(const XmlDocument& tree, std::string_view ns) {
    std::vector<std::uint32_t> ids;
    for (std::uint32_t at = 0; at < tree.nodes.size(); ++at) {
        const XmlNode& node = tree.nodes[at];
        if (node.element && node.local == "sldId" && node.ns == ns) {
            ids.push_back(at);
        }
    }
    return ids;
}

SlidePreviewResult build_powerpoint_preview(std::span<const std::uint8_t> content,
                                            std::int32_t slide_index) {
    const std::string unreadable(kSlideUnreadableText);
    // A negative index wraps to a huge number, −1 to 4294967295, and so ends as a missing slide at
    // the size check below.
    const auto index = static_cast<std::uint32_t>(slide_index);
    const std::optional<OoxmlPackage> package = OoxmlPackage::open(content);
    if (!package) {
        return unreadable;
    }
    auto presentation = read_deck_part(*package, "ppt/presentation.xml");
    if (auto* failure = std::get_if<std::string>(&presentation)) {
        return std::move(*failure);
    }
    const XmlDocument& deck = std::get<XmlDocument>(presentation);
    const std::optional<OoxmlFamily> family =
        deck.root().local == "presentation"
            ? ooxml_family(OoxmlVocabulary::Presentation, deck.root().ns)
            : std::nullopt;
    if (!family) {
        return unreadable;
    }
    const std::string_view p = deck.root().ns;
    // The relationship namespace must come from the deck's own family, or the `id` lookup on the
    // slide entry would find nothing.
    const std::string_view r = ooxml_namespace(OoxmlVocabulary::OfficeRelationships, *family);
    if (!deck.child(0, p, "sldIdLst")) {
        return unreadable;
    }
    const std::vector<std::uint32_t> entries = collect_slide_ids(deck, p);
    if (index >= entries.size()) {
        return std::string(kSlideMissingText);
    }
    const std::string* id = xml_attribute(deck.nodes[entries[index]], r, "id");
    if (id == nullptr) {
        return std::string(kSlideMissingText);
    }

    auto relationships = read_deck_part(*package, "ppt/_rels/presentation.xml.rels");
    if (auto* failure = std::get_if<std::string>(&relationships)) {
        return std::move(*failure);
    }
    const XmlDocument& rels = std::get<XmlDocument>(relationships);
    // `target` points into `relationships`, which must stay alive until the part name has been
    // built.
    const std::string* target = nullptr;
    bool matched = false;
    for (const XmlNode& node : rels.nodes) {
        if (node.element && node.local == "Relationship" &&
            node.ns == kPackageRelationshipsNamespace && is_slide_relationship(node, *id)) {
            // The first matching relationship decides: if it has no `Target`, the result is
            // unreadable and later ones aren't tried.
            target = attribute_by_local_name(node, "Target");
            matched = true;
            break;
        }
    }
    if (!matched || target == nullptr) {
        return unreadable;
    }
    const std::optional<std::string> part = slide_part_name(*target);
    if (!part) {
        return unreadable;
    }

    auto slide_part = read_deck_part(*package, *part);
    if (auto* failure = std::get_if<std::string>(&slide_part)) {
        return std::move(*failure);
    }
    const XmlDocument& slide = std::get<XmlDocument>(slide_part);
    const std::optional<OoxmlFamily> slide_family =
        slide.root().local == "sld" ? ooxml_family(OoxmlVocabulary::Presentation, slide.root().ns)
                                    : std::nullopt;
    if (!slide_family) {
        return unreadable;
    }
    const std::string_view d = ooxml_namespace(OoxmlVocabulary::Drawing, *slide_family);
    PreviewText gathered;
    for (std::uint32_t at = 0; at < slide.nodes.size(); ++at) {
        const XmlNode& node = slide.nodes[at];
        if (!node.element || node.ns != d) {
            continue;
        }
        std::string_view piece;
        if (node.local == "p") {
            // The line break goes before a paragraph, and only once there is text: paragraphs "A"
            // and "B" give "A\nB", and empty paragraphs at the start add no blank lines.
            piece = gathered.text.empty() ? "" : "\n";
        } else if (node.local == "br") {
            piece = "\n";
        } else if (node.local == "t") {
            piece = slide.first_text(at);
        }
        // A false return ends the walk, and what was gathered up to then is still returned along
        // with the `truncated` flag.
        if (!gathered.append(piece)) {
            break;
        }
    }
    // The count is that of the deck's slide entries, whether or not their parts can be read;
    // `index` is still zero-based.
    return SlidePreview{std::move(gathered.text), static_cast<std::uint32_t>(entries.size()), index,
                        gathered.truncated};
}

}  // namespace mirvok::window
