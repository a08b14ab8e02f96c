// The package layer shared by the Office previews: the namespace table, the text accumulator at
// its limit, part reads at their size bounds (declared and real, the false declared size, the
// cut inside a character past the limit), exact part names and the XML set-up (namespaces, DTD
// refusal, the node cap at its bound and one past).
#include "testing/ooxml_package.hpp"
#include "mirvok-window/ooxml_package/ooxml_namespaces.hpp"
#include "mirvok-window/ooxml_package/package_archive.hpp"
#include "mirvok-window/ooxml_package/package_xml.hpp"
#include "mirvok-window/ooxml_package/preview_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mirvok::window::test {
namespace {

using mirvok::testing::OoxmlPart;
using mirvok::testing::write_ooxml_package;
namespace ns = mirvok::testing::ooxml;

TEST(OoxmlNamespaces, RelationshipNamespacesAreExactBytes) {
    // The match is on the bytes of the URI alone: a slash at the end or a scheme in capitals makes
    // it another namespace, though a web address would mean the same. The package's own
    // relationship namespace is a different one and must not match.
    const struct {
        std::string uri;
        bool relationship;
    } cases[] = {
        {std::string(ns::kRelationships), true},
        {std::string(ns::kRelationshipsStrict), true},
        {std::string(ns::kPackageRelationships), false},
        {std::string(ns::kRelationships) + "/", false},
        {"HTTP://schemas.openxmlformats.org/officeDocument/2006/relationships", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_relationship_namespace(c.uri), c.relationship) << c.uri;
    }
}

TEST(OoxmlNamespaces, FamilyComesFromTheVocabularysOwnUris) {
    const struct {
        OoxmlVocabulary vocabulary;
        std::string_view uri;
        // None means the URI belongs to another vocabulary: the presentation namespace is valid in
        // itself but has no family when asked for as word processing.
        std::optional<OoxmlFamily> family;
    } cases[] = {
        {OoxmlVocabulary::Wordprocessing, ns::kWordMain, OoxmlFamily::Transitional},
        {OoxmlVocabulary::Wordprocessing, ns::kWordStrict, OoxmlFamily::Strict},
        {OoxmlVocabulary::Presentation, ns::kPresentationStrict, OoxmlFamily::Strict},
        {OoxmlVocabulary::Drawing, ns::kDrawingMain, OoxmlFamily::Transitional},
        {OoxmlVocabulary::Spreadsheet, ns::kSheetStrict, OoxmlFamily::Strict},
        {OoxmlVocabulary::Wordprocessing, ns::kPresentationMain, std::nullopt},
        {OoxmlVocabulary::Drawing, ns::kWordMain, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ooxml_family(c.vocabulary, c.uri), c.family) << c.uri;
    }
    // This is the table read the other way, from vocabulary and family to the URI.
    EXPECT_EQ(ooxml_namespace(OoxmlVocabulary::Drawing, OoxmlFamily::Strict), ns::kDrawingStrict);
    EXPECT_EQ(ooxml_namespace(OoxmlVocabulary::OfficeRelationships, OoxmlFamily::Transitional),
              ns::kRelationships);
}

TEST(PreviewTextAppend, CutsOnACharacterBoundaryAtTheLimit) {
    // The fill leaves room for two bytes, so a three-byte character finds no place at all, and
    // after an "a" just one byte is left for it. In both cases the whole character is dropped,
    // never a part of it.
    const std::string fill(kPreviewTextBytes - 2, 'x');
    // Reaching the limit exactly is not a cut: "ab" fills the room and append still answers true.
    // Only a further piece that is not empty turns the answer to false and sets truncated.
    const struct {
        std::string before;
        std::vector<std::string> pieces;
        std::string appended;  // what the pieces added
        bool going;            // the last append's answer
        bool truncated;
    } cases[] = {
        {fill, {"abc"}, "ab", false, true},
        {fill, {"\xE4\xB8\xAD"}, "", false, true},    // 3-byte character, room 2
        {fill, {"a\xE4\xB8\xAD"}, "a", false, true},  // its first byte would fit
        {fill, {"ab"}, "ab", true, false},            // fits exactly
        {fill, {"ab", "c"}, "ab", false, true},       // the next piece sets it
        {fill, {"ab", "", ""}, "ab", true, false},    // empty pieces never do
        {"",
         {std::string(kPreviewTextBytes + 5, 'y')},
         std::string(kPreviewTextBytes, 'y'),
         false,
         true},
        {fill, {"abc", "d"}, "ab", false, true},  // nothing after the cut
    };
    for (const auto& c : cases) {
        // The accumulator starts with the earlier text already in place, so each case begins right
        // at the edge it is about.
        PreviewText gathered{c.before, false};
        bool going = true;
        for (const std::string& piece : c.pieces) {
            going = gathered.append(piece);
        }
        EXPECT_EQ(gathered.text, c.before + c.appended);
        EXPECT_EQ(going, c.going);
        EXPECT_EQ(gathered.truncated, c.truncated);
        EXPECT_LE(gathered.text.size(), kPreviewTextBytes);
    }
}

std::string xml_of_size(std::size_t size) {
    const std::string open = "<r>";
    const std::string close = "</r>";
    // The tags take 7 bytes, so a size of 4096 gets 4089 letters. The size must be at least 7, or
    // the unsigned subtraction would wrap round.
    return open + std::string(size - open.size() - close.size(), 'a') + close;
}

TEST(PackagePartRead, BoundsTheDeclaredAndTheRealSize) {
    constexpr std::size_t limit = kMaxPackagePartBytes;
    const std::string part = "word/document.xml";
    // The limit falls inside the 4-byte character: still too large, the length is tested first.
    const std::string cut_character =
        "<r>" + std::string(limit - 4, 'a') + "\xF0\x9F\x98\x80" + "</r>";
    // In cut_character the tag's 3 bytes and the limit - 4 letters make limit - 1, so just the
    // first byte of the 4-byte character lies within the limit. Judged as text first, that prefix
    // would look like broken UTF-8 and give Unreadable instead of TooLarge.
    const struct {
        const char* label;
        std::string text;
        // The size written into the archive in place of the true one; none leaves the true one. A
        // declared size past the limit is refused by itself, even for the 4 bytes of "<r/>", while
        // one that is too small must not hide a part that is really too large.
        std::optional<std::uint32_t> declared;
        std::optional<PartFailure> failure;
    } cases[] = {
        {"exactly the limit", xml_of_size(limit), std::nullopt, std::nullopt},
        {"one past, declared", xml_of_size(limit + 1), std::nullopt, PartFailure::TooLarge},
        {"one past, declared as the limit", xml_of_size(limit + 1), limit, PartFailure::TooLarge},
        {"one past, declared as 1 KiB", xml_of_size(limit + 1), 1024, PartFailure::TooLarge},
        {"declared one past, holding less", "<r/>", limit + 1, PartFailure::TooLarge},
        // The bound is the part limit, not the declared size.
        {"more than declared, under the limit", xml_of_size(4096), 1024, std::nullopt},
        {"cut inside a character", cut_character, std::nullopt, PartFailure::TooLarge},
        {"not UTF-8", "<r>\xFF</r>", std::nullopt, PartFailure::Unreadable},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes = write_ooxml_package({{part, c.text}});
        if (c.declared) {
            // The archive has a single part, so its index is 0.
            mirvok::testing::declare_size(bytes, 0, *c.declared);
        }
        const std::optional<OoxmlPackage> package = OoxmlPackage::open(bytes);
        // A false size does not keep the package from opening; it shows only when the part is
        // read.
        ASSERT_TRUE(package) << c.label;
        const auto read = read_package_part_text(*package, part);
        if (c.failure) {
            ASSERT_FALSE(read) << c.label;
            EXPECT_EQ(read.error(), *c.failure) << c.label;
        } else {
            ASSERT_TRUE(read) << c.label;
            EXPECT_EQ(*read, c.text) << c.label;
        }
    }
}

TEST(PackagePartRead, NamesAreExactAndHeadersMustRead) {
    const std::vector<std::uint8_t> bytes =
        write_ooxml_package({{"Word/Document.xml", "<r/>"}, {"word/other.xml", "<r/>"}});
    const std::optional<OoxmlPackage> package = OoxmlPackage::open(bytes);
    ASSERT_TRUE(package);
    // The names differ from the stored ones in letter case, in a leading slash, and in a zero byte
    // with an x after it. The last is given its length of 16, and a lookup that stopped at the
    // zero byte would find word/other.xml after its 14 characters.
    for (const std::string& name :
         {std::string("word/document.xml"), std::string("/Word/Document.xml"),
          std::string("word/other.xml\0x", 16)}) {
        const auto read = read_package_part_text(*package, name);
        ASSERT_FALSE(read) << name;
        EXPECT_EQ(read.error(), PartFailure::Unreadable);
    }
    // The stored spelling does read, so the refusals above come from the names and not from the
    // archive.
    EXPECT_TRUE(read_package_part_text(*package, "Word/Document.xml"));

    std::vector<std::uint8_t> broken = bytes;
    // Only the second entry is damaged, yet the whole package must be refused, although the first
    // part could still be read.
    mirvok::testing::break_local_header(broken, 1);
    // The consistency check compares every local header with its central record.
    EXPECT_FALSE(OoxmlPackage::open(broken));
    // These six bytes begin like a ZIP file but have no central directory, so the signature alone
    // must not be enough.
    const std::vector<std::uint8_t> not_zip = {'P', 'K', 3, 4, 0, 0};
    EXPECT_FALSE(OoxmlPackage::open(not_zip));
}

std::string elements(std::size_t count) {
    std::string out = "<r>";
    // The loop starts at 1 because the root counts as a node: a count of 3 gives the root with two
    // children. Counts of 0 and 1 both give the bare root.
    for (std::size_t i = 1; i < count; ++i) {
        out += "<a/>";
    }
    return out + "</r>";
}

TEST(PackageXml, RefusesWhatCouldGrowOrHide) {
    // Any DTD is refused, even one that declares nothing. Entities could make a small text grow:
    // here b stands for four times a, so three characters would become 40, and more levels would
    // multiply that again. The node cap is tested at exactly its value and one past it.
    const struct {
        const char* label;
        std::string text;
        bool parses;
    } cases[] = {
        {"a plain root", "<r/>", true},
        {"a DTD", "<!DOCTYPE r><r/>", false},
        {"an entity declared",
         "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><r>&b;</r>", false},
        {"100,000 nodes", elements(kMaxPackageXmlNodes), true},
        {"100,001 nodes", elements(kMaxPackageXmlNodes + 1), false},
        {"no root", "<?xml version=\"1.0\"?>", false},
        {"not well formed", "<r><a></r>", false},
        {"a second root", "<r/><r/>", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_package_xml(c.text).has_value(), c.parses) << c.label;
    }
}

TEST(PackageXml, KeepsNamespacesTextRunsAndOrder) {
    const std::optional<XmlDocument> document = parse_package_xml(
        "<w:doc xmlns:w=\"urn:w\" xmlns:x=\"urn:x\"><w:t x:a=\"1\" b=\"2\">one<!-- c -->two</w:t>"
        "<x:t/><t>three</t></w:doc>");
    ASSERT_TRUE(document);
    const std::vector<XmlNode>& n = document->nodes;
    // The six nodes are the four elements and two text nodes. The comment makes no node and does
    // not split the text around it, or there would be seven.
    ASSERT_EQ(n.size(), 6u);
    EXPECT_EQ(n[0].ns, "urn:w");
    EXPECT_EQ(n[0].local, "doc");
    // The end is one past the last node below this one, so the root's end equals the number of
    // nodes.
    EXPECT_EQ(n[0].end, 6u);
    EXPECT_EQ(document->first_text(1), "onetwo");
    ASSERT_NE(xml_attribute(n[1], "urn:x", "a"), nullptr);
    // Attributes are found by namespace and local name together. The prefixed a is not found
    // without its namespace, and b, having no prefix, has no namespace even though its element has
    // one.
    EXPECT_EQ(*xml_attribute(n[1], "urn:x", "a"), "1");
    EXPECT_EQ(*xml_attribute(n[1], "", "b"), "2");
    EXPECT_EQ(xml_attribute(n[1], "", "a"), nullptr);
    EXPECT_EQ(n[3].ns, "urn:x");
    // No default namespace is declared, so an element without a prefix has an empty one and does
    // not inherit that of its parent.
    EXPECT_EQ(n[4].ns, "");
    // Three children share the local name t, and the namespace tells them apart. The answer is an
    // index into the nodes, not a position among the children.
    EXPECT_EQ(document->child(0, "urn:x", "t"), 3u);
    EXPECT_EQ(document->child(0, "urn:w", "t"), 1u);
    // The search covers the children only, so the root does not find itself.
    EXPECT_FALSE(document->child(0, "urn:w", "doc"));
    // An element without text gives an empty string.
    EXPECT_EQ(document->first_text(3), "");
}

}  // namespace
}  // namespace mirvok::window::test
