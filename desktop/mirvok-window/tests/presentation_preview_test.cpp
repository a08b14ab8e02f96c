// The slide preview over decks the test writes: slide order from the slide list, the
// relationship's matching rules (local-name attributes, type of either family, target mode), the
// target forms, the slide's own family, what each DrawingML element adds, the cut, the index
// bounds and the failures with their texts; and the slide list collector.
#include "mirvok-window/presentation_preview/presentation_preview.hpp"
#include "mirvok-window/ooxml_package/package_archive.hpp"
#include "mirvok-window/ooxml_package/preview_text.hpp"
#include "testing/ooxml_package.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirvok::window::test {
namespace {

using mirvok::testing::OoxmlPart;
using mirvok::testing::write_ooxml_package;
namespace ns = mirvok::testing::ooxml;

// Builds small decks as XML strings, packs them into package bytes and checks what
// build_powerpoint_preview returns for a slide index. A slide is reached in three steps: the entry
// at that index in the slide list gives a relationship id, the relationship gives a target, and
// the target names the slide part. The helpers mirror those steps, and the tests break or vary one
// of them at a time. Namespaces are parameters, so a deck can mix the transitional and strict
// families. Strings are pasted in unescaped, so ids, targets and texts must already be valid XML.
std::string presentation_xml(const std::string& list, std::string_view p = ns::kPresentationMain,
                             std::string_view r = ns::kRelationships) {
    return "<p:presentation xmlns:p=\"" + std::string(p) + "\" xmlns:r=\"" + std::string(r) +
           "\">" + list + "</p:presentation>";
}

// Numeric ids count up from 256 in list order, while r:id carries the given relationship id:
// {"rId3", "rId1"} yields 256 with rId3 and 257 with rId1.
std::string slide_list(const std::vector<std::string>& ids) {
    std::string list = "<p:sldIdLst>";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        list += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"" + ids[i] + "\"/>";
    }
    return list + "</p:sldIdLst>";
}

// The extra text is pasted directly after the closing quote of Target, so it must bring its own
// leading space, as in " TargetMode=\"External\"".
std::string relationship(const std::string& id, const std::string& target,
                         const std::string& extra = "",
                         const std::string& type = std::string(ns::kRelationships) + "/slide") {
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"" +
           extra + "/>";
}

std::string relationships_xml(const std::string& items) {
    return "<Relationships xmlns=\"" + std::string(ns::kPackageRelationships) + "\">" + items +
           "</Relationships>";
}

// The presentation and drawing namespaces are separate parameters so that a test can pair a strict
// slide with transitional drawing text.
std::string slide_xml(const std::string& shapes, std::string_view p = ns::kPresentationMain,
                      std::string_view a = ns::kDrawingMain) {
    return "<p:sld xmlns:p=\"" + std::string(p) + "\" xmlns:a=\"" + std::string(a) +
           "\"><p:cSld><p:spTree>" + shapes + "</p:spTree></p:cSld></p:sld>";
}

// All paragraphs go into one text body. An empty string becomes a paragraph with no run at all,
// which differs from a run holding empty text.
std::string shape(const std::vector<std::string>& paragraphs) {
    std::string body = "<p:sp><p:txBody>";
    for (const std::string& text : paragraphs) {
        body += text.empty() ? "<a:p/>" : "<a:p><a:r><a:t>" + text + "</a:t></a:r></a:p>";
    }
    return body + "</p:txBody></p:sp>";
}

// Raw part contents rather than a model, so a test can replace one part with something malformed.
// The entries in slides carry full part names such as ppt/slides/s.xml.
struct Deck {
    std::string presentation;
    std::string relationships;
    std::vector<OoxmlPart> slides;
};

// The presentation and its relationships are written even when their strings are empty, so a
// package that lacks one of these parts has to be built with write_ooxml_package directly.
std::vector<std::uint8_t> deck_bytes(const Deck& deck) {
    std::vector<OoxmlPart> parts = {{"ppt/presentation.xml", deck.presentation},
                                    {"ppt/_rels/presentation.xml.rels", deck.relationships}};
    parts.insert(parts.end(), deck.slides.begin(), deck.slides.end());
    return write_ooxml_package(parts);
}

// Three slides whose list order (slide3, slide1, slide2) differs from their file names.
Deck three_slides() {
    return {presentation_xml(slide_list({"rId3", "rId1", "rId2"})),
            relationships_xml(relationship("rId1", "slides/slide1.xml") +
                              relationship("rId2", "slides/slide2.xml") +
                              relationship("rId3", "slides/slide3.xml")),
            {{"ppt/slides/slide1.xml", slide_xml(shape({"一"}))},
             {"ppt/slides/slide2.xml", slide_xml(shape({"二"}))},
             {"ppt/slides/slide3.xml", slide_xml(shape({"三"}))}}};
}

// A deck of one slide "rId1" whose relationships are `items` and whose slide parts are `slides`.
Deck one_slide(const std::string& items, std::vector<OoxmlPart> slides) {
    // The slide list asks for rId1 whatever the arguments are, so the relationships alone decide
    // whether the slide is found.
    return {presentation_xml(slide_list({"rId1"})), relationships_xml(items), std::move(slides)};
}

// Folds both outcomes into one string for table tests. The "failure: " prefix keeps an error from
// passing as slide text.
std::string text_of(const Deck& deck, std::int32_t index = 0) {
    SlidePreviewResult result = build_powerpoint_preview(deck_bytes(deck), index);
    if (auto* failure = std::get_if<std::string>(&result)) {
        return "failure: " + *failure;
    }
    return std::get<SlidePreview>(result).text;
}

TEST(PowerPointPreviewSlides, OrderComesFromTheSlideList) {
    const Deck deck = three_slides();
    const std::vector<std::uint8_t> bytes = deck_bytes(deck);
    // Index 0 takes rId3 from the list and so reads slide3.xml, giving 三. With three entries, 3 is
    // the first index past the end, and -1 checks the lower bound.
    const struct {
        std::int32_t index;
        std::string text;
    } cases[] = {
        {0, "三"},
        {1, "一"},
        {2, "二"},
        {3, "failure: " + std::string(kSlideMissingText)},
        {-1, "failure: " + std::string(kSlideMissingText)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_of(deck, c.index), c.text) << c.index;
    }
    const SlidePreview second = std::get<SlidePreview>(build_powerpoint_preview(bytes, 1));
    // Besides the text, the result carries the number of slides in the list, 3, and the index that
    // was asked for, 1.
    EXPECT_EQ(second, (SlidePreview{"一", 3, 1, false}));
}

TEST(PowerPointPreviewSlides, RelationshipMatchingAndTargets) {
    const std::string slide2 = slide_xml(shape({"two"}));
    // Shares the id and the target with a real slide relationship, so only the type can tell the
    // two apart.
    const std::string notes = std::string(ns::kRelationships) + "/notesSlide";
    const std::string strict_type = std::string(ns::kRelationshipsStrict) + "/slide";
    const std::string unreadable = "failure: " + std::string(kSlideUnreadableText);
    // The deck holds one slide part, slide2.xml, so "two" means that the lookup ended there. In
    // the case with the notes type first, two relationships share rId1 and the first names a part
    // that is not in the package; getting "two" shows that matching goes on past a wrong type. In
    // the local-name case x:Id comes before Id, and its rId1 wins over rId9.
    const struct {
        const char* label;
        std::string items;
        std::string text;
    } cases[] = {
        {"relative target", relationship("rId1", "slides/slide2.xml"), "two"},
        {"absolute target", relationship("rId1", "/ppt/slides/slide2.xml"), "two"},
        {"climbing target", relationship("rId1", "../slides/slide2.xml"), unreadable},
        {"a number sign", relationship("rId1", "slides/slide2.xml#x"), unreadable},
        {"a question mark", relationship("rId1", "slides/slide2.xml?x"), unreadable},
        {"a backslash", relationship("rId1", "slides/a\\slide2.xml"), unreadable},
        {"a deeper folder", relationship("rId1", "slides/a/slide2.xml"), unreadable},
        {"not .xml", relationship("rId1", "slides/slide2.bin"), unreadable},
        {"notes type only", relationship("rId1", "slides/slide2.xml", "", notes), unreadable},
        {"notes type before the slide",
         relationship("rId1", "slides/other.xml", "", notes) +
             relationship("rId1", "slides/slide2.xml"),
         "two"},
        {"external", relationship("rId1", "slides/slide2.xml", " TargetMode=\"External\""),
         unreadable},
        {"internal", relationship("rId1", "slides/slide2.xml", " TargetMode=\"Internal\""), "two"},
        {"strict type in a transitional deck",
         relationship("rId1", "slides/slide2.xml", "", strict_type), "two"},
        {"type with a slash more",
         relationship("rId1", "slides/slide2.xml", "", std::string(ns::kRelationships) + "//slide"),
         unreadable},
        {"type too short", relationship("rId1", "slides/slide2.xml", "", "slide"), unreadable},
        {"another id", relationship("rId2", "slides/slide2.xml"), unreadable},
        {"no target",
         "<Relationship Id=\"rId1\" Type=\"" + std::string(ns::kRelationships) + "/slide\"/>",
         unreadable},
        {"attributes by local name, the first deciding",
         "<Relationship xmlns:x=\"urn:x\" x:Id=\"rId1\" Id=\"rId9\" Type=\"" +
             std::string(ns::kRelationships) + "/slide\" Target=\"slides/slide2.xml\"/>",
         "two"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_of(one_slide(c.items, {{"ppt/slides/slide2.xml", slide2}})), c.text)
            << c.label;
    }
    // A relationship element outside the package namespace is not one.
    const Deck foreign = one_slide("", {{"ppt/slides/slide2.xml", slide2}});
    // The relationships part is replaced whole, because one_slide would wrap the items in the
    // package namespace. The relationship element has no prefix, so it inherits urn:x from its
    // parent.
    Deck renamed = foreign;
    renamed.relationships = "<Relationships xmlns=\"urn:x\">" +
                            relationship("rId1", "slides/slide2.xml") + "</Relationships>";
    EXPECT_EQ(text_of(renamed), unreadable);
}

TEST(PowerPointPreviewSlides, TextOfASlide) {
    std::string long_text;
    // Each character takes three UTF-8 bytes, so the loop stops at 20001 bytes, well over the cut.
    while (long_text.size() < 20'000) {
        long_text += "字";
    }
    // Paragraphs are joined by a line break, also across shapes, and a:br adds one inside a
    // paragraph, but empty paragraphs ahead of the first text add none. The slide's root picks the
    // drawing namespace that counts, so strict drawing text is read under a strict root and
    // transitional text there is not. The cut falls on a whole character: for 16384 bytes the
    // remainder by 3 is 1, which leaves 16383 bytes or 5461 characters.
    const struct {
        const char* label;
        std::string slide;
        std::string text;
        bool truncated;
    } cases[] = {
        {"title and body", slide_xml(shape({"X"}) + shape({"Y", "Z"})), "X\nY\nZ", false},
        {"leading empty paragraphs", slide_xml(shape({"", "", "X"})), "X", false},
        {"a line break",
         slide_xml("<p:sp><p:txBody><a:p><a:r><a:t>X</a:t></a:r><a:br/><a:r><a:t>Y</a:t></a:r>"
                   "</a:p></p:txBody></p:sp>"),
         "X\nY", false},
        {"pictures only", slide_xml("<p:pic/>"), "", false},
        {"text of other namespaces", slide_xml("<p:sp><p:t>no</p:t></p:sp>"), "", false},
        {"a strict slide in a transitional deck",
         slide_xml(shape({"严"}), ns::kPresentationStrict, ns::kDrawingStrict), "严", false},
        {"a strict slide with transitional drawing text",
         slide_xml(shape({"严"}), ns::kPresentationStrict, ns::kDrawingMain), "", false},
        {"more than 16 KiB", slide_xml(shape({long_text})),
         long_text.substr(0, kPreviewTextBytes - kPreviewTextBytes % 3), true},
    };
    for (const auto& c : cases) {
        const SlidePreviewResult result =
            build_powerpoint_preview(deck_bytes(one_slide(relationship("rId1", "slides/s.xml"),
                                                          {{"ppt/slides/s.xml", c.slide}})),
                                     0);
        // Stops the test before std::get, which throws when the variant holds a failure text
        // instead.
        ASSERT_TRUE(std::holds_alternative<SlidePreview>(result)) << c.label;
        // Compares the whole result instead of using text_of, since the truncated flag is part of
        // what is tested; 1 is the slide count and 0 the index.
        EXPECT_EQ(std::get<SlidePreview>(result), (SlidePreview{c.text, 1, 0, c.truncated}))
            << c.label;
    }
}

TEST(PowerPointPreviewSlides, FailuresAndTheirTexts) {
    const std::string unreadable(kSlideUnreadableText);
    const std::string rel = relationship("rId1", "slides/s.xml");
    const std::vector<OoxmlPart> slide = {{"ppt/slides/s.xml", slide_xml(shape({"X"}))}};
    // The decks from here on start from a relationship and a slide that work together, and each
    // changes one thing, so a failure can be put down to that change.
    Deck no_list = one_slide(rel, slide);
    no_list.presentation = presentation_xml("");
    Deck empty_list = one_slide(rel, slide);
    // A list that is present but empty counts as a missing slide, while a presentation with no
    // list element at all is unreadable.
    empty_list.presentation = presentation_xml("<p:sldIdLst/>");
    Deck no_id = one_slide(rel, slide);
    // The entry has its numeric id but no r:id, so there is nothing to look up in the
    // relationships.
    no_id.presentation = presentation_xml("<p:sldIdLst><p:sldId id=\"256\"/></p:sldIdLst>");
    Deck wrong_root = one_slide(rel, slide);
    // The namespace and the slide list are right and just the root's local name differs, so the
    // root check alone must reject it.
    wrong_root.presentation = "<p:pres xmlns:p=\"" + std::string(ns::kPresentationMain) + "\">" +
                              slide_list({"rId1"}) + "</p:pres>";
    Deck strict = one_slide(rel, slide);
    // Strict root and strict ids, but a transitional relationship type and slide: the one deck
    // here that must open, checked after the table.
    strict.presentation =
        presentation_xml(slide_list({"rId1"}), ns::kPresentationStrict, ns::kRelationshipsStrict);
    Deck strict_with_transitional_ids = one_slide(rel, slide);
    // The root is strict while the r prefix is bound to the transitional namespace, so the id is
    // not seen and the entry counts as having none.
    strict_with_transitional_ids.presentation =
        presentation_xml(slide_list({"rId1"}), ns::kPresentationStrict, ns::kRelationships);
    // The slide behind the declaration is the one that works elsewhere, so the DTD alone causes
    // the refusal.
    Deck dtd_slide = one_slide(rel, {{"ppt/slides/s.xml", "<!DOCTYPE p:sld>" + slide[0].text}});
    Deck slide_root = one_slide(rel, {{"ppt/slides/s.xml", presentation_xml("")}});
    Deck missing_slide = one_slide(rel, {});
    Deck no_rels = one_slide(rel, slide);
    // The padding already equals the limit, and the markup around it pushes the part over.
    Deck big_slide =
        one_slide(rel, {{"ppt/slides/s.xml", slide_xml(std::string(kMaxPackagePartBytes, ' '))}});
    // Written directly because deck_bytes would add a relationships part.
    std::vector<std::uint8_t> no_rels_bytes =
        write_ooxml_package({{"ppt/presentation.xml", no_rels.presentation}, slide[0]});

    // The text member is a view, so the string it refers to, such as unreadable, has to outlive
    // the table.
    const struct {
        const char* label;
        std::vector<std::uint8_t> bytes;
        std::int32_t index;
        std::string_view text;
    } cases[] = {
        {"no zip", {'P', 'K'}, 0, unreadable},
        {"no slide list", deck_bytes(no_list), 0, unreadable},
        {"an empty slide list", deck_bytes(empty_list), 0, kSlideMissingText},
        {"an entry without an id", deck_bytes(no_id), 0, kSlideMissingText},
        {"another root", deck_bytes(wrong_root), 0, unreadable},
        {"ids in the other family", deck_bytes(strict_with_transitional_ids), 0, kSlideMissingText},
        {"a DTD in the slide", deck_bytes(dtd_slide), 0, unreadable},
        {"a slide part of another root", deck_bytes(slide_root), 0, unreadable},
        {"no slide part", deck_bytes(missing_slide), 0, unreadable},
        {"no relationships part", no_rels_bytes, 0, unreadable},
        {"a slide over the limit", deck_bytes(big_slide), 0, kSlideTooLargeText},
    };
    for (const auto& c : cases) {
        const SlidePreviewResult result = build_powerpoint_preview(c.bytes, c.index);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.label;
        EXPECT_EQ(std::get<std::string>(result), c.text) << c.label;
    }
    EXPECT_EQ(text_of(strict), "X");
}

TEST(PowerPointPreviewSlides, CollectSlideIdsKeepsDocumentOrderAndNamespace) {
    // The second sldId is nested inside the first, and one from another namespace stands before
    // the third. The latter also has an n attribute, so collecting it by mistake would show up as
    // "x".
    const std::optional<XmlDocument> tree = parse_package_xml(
        "<p:presentation xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><p:sldIdLst><p:sldId n=\"1\">"
        "<p:sldId n=\"2\"/></p:sldId><q:sldId n=\"x\"/><p:sldId n=\"3\"/></p:sldIdLst>"
        "</p:presentation>");
    ASSERT_TRUE(tree);
    std::vector<std::string> order;
    // The collector returns positions in tree->nodes, not ids, so they make sense only together
    // with the same tree.
    for (const std::uint32_t at : collect_slide_ids(*tree, "urn:p")) {
        order.push_back(*xml_attribute(tree->nodes[at], "", "n"));
    }
    // The nested entry comes right after its parent and before the parent's next sibling, which is
    // document order.
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(collect_slide_ids(*tree, "urn:none").empty());
}

}  // namespace
}  // namespace mirvok::window::test
