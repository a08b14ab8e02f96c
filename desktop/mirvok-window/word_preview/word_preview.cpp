#include "mirvok-window/word_preview/word_preview.hpp"

#include "mirvok-window/ooxml_package/ooxml_namespaces.hpp"
#include "mirvok-window/ooxml_package/package_archive.hpp"
#include "mirvok-window/ooxml_package/package_xml.hpp"
#include "mirvok-window/ooxml_package/preview_text.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

WordPreviewResult build_word_preview(std::span<const std::uint8_t> content) {
    const std::string unreadable(kWordUnreadableText);
    const std::optional<OoxmlPackage> package = OoxmlPackage::open(content);
    if (!package) {
        return unreadable;
    }
    const std::expected<std::string, PartFailure> part =
        read_package_part_text(*package, "word/document.xml");
    if (!part) {
        return part.error() == PartFailure::TooLarge ? std::string(kWordTooLargeText) : unreadable;
    }
    const std::optional<XmlDocument> document = parse_package_xml(*part);
    if (!document || document->root().local != "document") {
        return unreadable;
    }
    const std::string_view w = document->root().ns;
    if (!ooxml_family(OoxmlVocabulary::Wordprocessing, w)) {
        return unreadable;
    }
    const std::optional<std::uint32_t> body = document->child(0, w, "body");
    if (!body) {
        return unreadable;
    }
    PreviewText gathered;
    bool first_paragraph = true;
    for (std::uint32_t at = *body; at < document->nodes[*body].end; ++at) {
        const XmlNode& node = document->nodes[at];
        if (!node.element || node.ns != w) {
            continue;
        }
        std::string_view piece;
        if (node.local == "p") {
            piece = first_paragraph ? "" : "\n";
            first_paragraph = false;
        } else if (node.local == "br" || node.local == "cr") {
            piece = "\n";
        } else if (node.local == "tab") {
            piece = "\t";
        } else if (node.local == "t") {
            piece = document->first_text(at);
        }
        if (!gathered.append(piece)) {
            return WordPreview{std::move(gathered.text), true};
        }
    }
    if (utf8::is_blank(gathered.text)) {
        return std::string(kWordEmptyText);
    }
    return WordPreview{std::move(gathered.text), false};
}

}  // namespace mirvok::window
