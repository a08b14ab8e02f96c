/*
 * Feeds part text to expat and turns its callbacks into a flat list of nodes. Start, end and text
 * callbacks share one builder, whose stack of open elements lets each closing tag record where its
 * subtree ends; lookups then skip from sibling to sibling by that mark. Names are interned in the
 * document, since the parser's own strings do not outlast the callback. A handler stops the parse
 * through the shared record, and the feeding step reads that record to tell a wanted stop from a
 * failure.
 */
#include "mirvok-window/ooxml_package/package_xml.hpp"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

namespace mirvok::window {
namespace {

// Never a character of an XML document, so never part of a URI or a name.
constexpr XML_Char kNameSeparator = '\x1F';

void XMLCALL refuse_doctype(void* user_data, const XML_Char*, const XML_Char*, const XML_Char*,
                            int) {
    static_cast<PackageXmlHandler*>(user_data)->stop(true);
}

// Builds the tree; `open` holds the indexes of the elements not yet closed.
struct TreeBuilder final : PackageXmlHandler {
    XmlDocument document;
    std::vector<std::uint32_t> open;
    // True while the last node is a text run that can still grow; expat may deliver one run in
    // several calls.
    bool in_text = false;

    bool add_node() {
        // Text runs count towards the cap too: node 100,000 is added, and the next one fails the
        // parse.
        if (document.nodes.size() >= kMaxPackageXmlNodes) {
            stop(true);
            return false;
        }
        document.nodes.emplace_back();
        return true;
    }
};

void XMLCALL tree_start(void* user_data, const XML_Char* name, const XML_Char** attributes) {
    // Cast in two steps: the user data was stored as a pointer to the base record, so it must be
    // read back as that type before going down to the builder.
    auto& builder = *static_cast<TreeBuilder*>(static_cast<PackageXmlHandler*>(user_data));
    // Expat may still report what it had read when a handler stopped it.
    if (builder.stopped) {
        return;
    }
    builder.in_text = false;
    if (!builder.add_node()) {
        return;
    }
    XmlDocument& document = builder.document;
    XmlNode& node = document.nodes.back();
    const XmlName split = split_xml_name(name);
    node.ns = document.intern(split.ns);
    node.local = document.intern(split.local);
    // Expat passes names and values alternately, ended by a null. An attribute without a prefix
    // has no namespace, even under a default one.
    for (const XML_Char** at = attributes; *at != nullptr; at += 2) {
        const XmlName attribute = split_xml_name(at[0]);
        node.attributes.push_back(
            XmlAttribute{document.intern(attribute.ns), document.intern(attribute.local), at[1]});
    }
    // The stack keeps indexes because growing the node vector would invalidate pointers.
    builder.open.push_back(static_cast<std::uint32_t>(builder.document.nodes.size() - 1));
}

void XMLCALL tree_end(void* user_data, const XML_Char*) {
    auto& builder = *static_cast<TreeBuilder*>(static_cast<PackageXmlHandler*>(user_data));
    // Expat may still report what it had read when a handler stopped it.
    if (builder.stopped) {
        return;
    }
    builder.in_text = false;
    // For <a><b>x</b><c/></a> the nodes are a 0, b 1, x 2, c 3; b ends at 3, c and a at 4.
    builder.document.nodes[builder.open.back()].end =
        static_cast<std::uint32_t>(builder.document.nodes.size());
    builder.open.pop_back();
}

void XMLCALL tree_text(void* user_data, const XML_Char* text, int length) {
    auto& builder = *static_cast<TreeBuilder*>(static_cast<PackageXmlHandler*>(user_data));
    // Expat may still report what it had read when a handler stopped it.
    if (builder.stopped) {
        return;
    }
    // Text outside any open element gets no node, so node 0 stays the root element.
    if (builder.open.empty()) {
        return;
    }
    if (!builder.in_text) {
        if (!builder.add_node()) {
            return;
        }
        XmlNode& node = builder.document.nodes.back();
        node.element = false;
        // A text run has no descendants, so it ends right after itself.
        node.end = static_cast<std::uint32_t>(builder.document.nodes.size());
        builder.in_text = true;
    }
    builder.document.nodes.back().text.append(text, static_cast<std::size_t>(length));
}

// A comment or processing instruction splits no text run in two.
void XMLCALL tree_skip_comment(void*, const XML_Char*) {}
void XMLCALL tree_skip_instruction(void*, const XML_Char*, const XML_Char*) {}

}  // namespace

// The results are views into the given name and live no longer than it does; a handler must intern
// or copy what it keeps.
XmlName split_xml_name(const char* name) {
    const std::string_view whole(name);
    const std::size_t separator = whole.find(kNameSeparator);
    if (separator == std::string_view::npos) {
        return {{}, whole};
    }
    return {whole.substr(0, separator), whole.substr(separator + 1)};
}

void XmlParserFree::operator()(XML_ParserStruct* parser) const {
    XML_ParserFree(parser);
}

void PackageXmlHandler::stop(bool failure) {
    // A failure sticks: a later stop without failure does not clear it.
    failed = failed || failure;
    if (!stopped) {
        stopped = true;
        // XML_FALSE makes the stop final, so the parser cannot be resumed.
        XML_StopParser(parser, XML_FALSE);
    }
}

// The parser keeps the handler's address, so the handler must stay in place while parsing. Callers
// add their own callbacks but must leave the user data alone, as the doctype handler casts it to
// the base record.
XmlParser make_package_parser(PackageXmlHandler& handler) {
    XmlParser parser(XML_ParserCreateNS("UTF-8", kNameSeparator));
    if (!parser) {
        return parser;
    }
    handler.parser = parser.get();
    XML_SetUserData(parser.get(), &handler);
    XML_SetStartDoctypeDeclHandler(parser.get(), refuse_doctype);
    return parser;
}

XmlStep feed_package_xml(PackageXmlHandler& handler, std::string_view piece, bool last) {
    if (handler.stopped) {
        return handler.failed ? XmlStep::Failed : XmlStep::Stopped;
    }
    // Expat takes the length as an int; a larger piece would be cut or turn negative in the cast.
    if (piece.size() > static_cast<std::size_t>(INT_MAX)) {
        return XmlStep::Failed;
    }
    const XML_Status status = XML_Parse(
        handler.parser, piece.data(), static_cast<int>(piece.size()), last ? XML_TRUE : XML_FALSE);
    // Looked at before the status, because expat reports a handler's stop as an error and a wanted
    // stop would otherwise read as Failed.
    if (handler.stopped) {
        return handler.failed ? XmlStep::Failed : XmlStep::Stopped;
    }
    return status == XML_STATUS_OK ? XmlStep::Going : XmlStep::Failed;
}

std::string_view XmlDocument::intern(std::string_view name) {
    for (const std::string_view seen : recent) {
        // Unused slots are null views that equal an empty name; the null test sends the first
        // empty name to the set, so the result always points at a stored string.
        if (seen == name && seen.data() != nullptr) {
            return seen;
        }
    }
    auto at = names.find(name);
    if (at == names.end()) {
        at = names.emplace(name).first;
    }
    // Views stay valid while the set grows, since rehashing does not move its strings. The slots
    // form a ring: after slot 7 the next is 0, overwriting the oldest.
    recent[next_recent] = *at;
    next_recent = (next_recent + 1) % recent.size();
    return *at;
}

std::optional<std::uint32_t> XmlDocument::child(std::uint32_t parent, std::string_view ns,
                                                std::string_view local) const {
    // Jumping to a node's end skips its descendants, so only direct children are compared. In the
    // example of a, b, x and c, the search under a visits 1, then 3, and ends at 4.
    for (std::uint32_t at = parent + 1; at < nodes[parent].end; at = nodes[at].end) {
        const XmlNode& node = nodes[at];
        if (node.element && node.ns == ns && node.local == local) {
            return at;
        }
    }
    return std::nullopt;
}

std::string_view XmlDocument::first_text(std::uint32_t element) const {
    const std::uint32_t first = element + 1;
    // An element without children ends at its own index plus one, so the bound keeps the next
    // sibling from being read as its child.
    if (first < nodes[element].end && !nodes[first].element) {
        return nodes[first].text;
    }
    return {};
}

// The pointer leads into the node and is valid only while that node stays in place; null means
// absent, which differs from an empty value.
const std::string* xml_attribute(const XmlNode& element, std::string_view ns,
                                 std::string_view local) {
    for (const XmlAttribute& attribute : element.attributes) {
        if (attribute.ns == ns && attribute.local == local) {
            return &attribute.value;
        }
    }
    return nullptr;
}

std::optional<XmlDocument> parse_package_xml(std::string_view text) {
    TreeBuilder builder;
    // About one node to 16 bytes of text; never more than the cap.
    builder.document.nodes.reserve(std::min(text.size() / 16, kMaxPackageXmlNodes));
    const XmlParser parser = make_package_parser(builder);
    if (!parser) {
        return std::nullopt;
    }
    XML_SetElementHandler(parser.get(), tree_start, tree_end);
    XML_SetCharacterDataHandler(parser.get(), tree_text);
    XML_SetCommentHandler(parser.get(), tree_skip_comment);
    XML_SetProcessingInstructionHandler(parser.get(), tree_skip_instruction);
    // The whole text is given as the last piece, so an element left open is a parse error.
    if (feed_package_xml(builder, text, true) != XmlStep::Going || builder.document.nodes.empty()) {
        return std::nullopt;
    }
    return std::move(builder.document);
}

}  // namespace mirvok::window
