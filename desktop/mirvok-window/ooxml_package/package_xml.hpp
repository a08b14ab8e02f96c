// XML of package parts through expat: one set-up for every reader. A parser resolves namespaces
// (an element or attribute name arrives as its namespace URI and local name), reads its input as
// UTF-8 and refuses document type declarations: its doctype handler stops the parse, so no
// entity is ever declared or expanded. Readers that stream a part derive their handler record
// from `PackageXmlHandler` and stop the parse through it.
//
// `parse_package_xml` builds the tree of a whole part: elements and text runs (adjacent character
// data joined) in document order, at most 100,000 of them; comments and processing instructions
// are not kept. A DTD, a parse error, no root element or more nodes fail. Any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct XML_ParserStruct;

namespace mirvok::window {

inline constexpr std::size_t kMaxPackageXmlNodes = 100'000;

struct XmlName {
    std::string_view ns;  // empty without a namespace
    std::string_view local;
};
// The URI and local name of a name as the parser hands it out.
XmlName split_xml_name(const char* name);

struct XmlParserFree {
    void operator()(XML_ParserStruct* parser) const;
};
using XmlParser = std::unique_ptr<XML_ParserStruct, XmlParserFree>;

enum class XmlStep : std::uint8_t { Going, Stopped, Failed };

// The record a parser hands its handlers (as their user data): derive from it.
struct PackageXmlHandler {
    XML_ParserStruct* parser = nullptr;
    bool stopped = false;
    bool failed = false;
    // Ends the parse; `failure` makes it fail.
    void stop(bool failure);
};

// A parser over `handler`, or null when out of memory.
XmlParser make_package_parser(PackageXmlHandler& handler);
// Parses `piece`; `last` ends the document.
XmlStep feed_package_xml(PackageXmlHandler& handler, std::string_view piece, bool last);

// Names and namespaces are views of the document's own copies of them, one per distinct text.
struct XmlAttribute {
    std::string_view ns;
    std::string_view local;
    std::string value;
};

struct XmlNode {
    bool element = true;
    std::string_view ns;     // element
    std::string_view local;  // element
    std::string text;        // text run
    std::vector<XmlAttribute> attributes;
    std::uint32_t end = 0;  // one past the node's last descendant
};

struct XmlNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
        return std::hash<std::string_view>{}(name);
    }
};

// Nodes in document order, an element before its descendants; node 0 is the root element.
// Moving a document keeps its names where they are.
struct XmlDocument {
    std::vector<XmlNode> nodes;
    std::unordered_set<std::string, XmlNameHash, std::equal_to<>> names;
    // The names interned last: most elements repeat their neighbours' names and namespaces.
    std::array<std::string_view, 8> recent{};
    std::size_t next_recent = 0;

    // The document's copy of `name`.
    std::string_view intern(std::string_view name);

    const XmlNode& root() const { return nodes.front(); }
    // The first child element of `parent` with that namespace and local name.
    std::optional<std::uint32_t> child(std::uint32_t parent, std::string_view ns,
                                       std::string_view local) const;
    // The text of the node's first child when that is a text run, else empty.
    std::string_view first_text(std::uint32_t element) const;
};

// The value of the attribute with that namespace and local name.
const std::string* xml_attribute(const XmlNode& element, std::string_view ns,
                                 std::string_view local);

std::optional<XmlDocument> parse_package_xml(std::string_view text);

}  // namespace mirvok::window
