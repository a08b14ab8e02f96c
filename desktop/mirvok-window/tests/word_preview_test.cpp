// The Word body preview over documents the test writes: what each element of the body adds,
// the 16,384-byte cut and the exact fill, the body found in the root's own family, and the
// failures with their texts.
#include "mirvok-window/word_preview/word_preview.hpp"
#include "mirvok-window/ooxml_package/package_archive.hpp"
#include "mirvok-window/ooxml_package/preview_text.hpp"
#include "testing/ooxml_package.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirvok::window::test {
namespace {

using mirvok::testing::write_ooxml_package;
namespace ns = mirvok::testing::ooxml;

// Builds small Word packages in memory and checks what the preview makes of them. Markup passes
// from `para` through `document_xml` and `docx` to `build_word_preview`, and `word` joins the last
// three steps for a body in the default namespace. The result holds either a `WordPreview`, with
// its text and a truncated flag, or a string with the failure text, so the tests check which one
// they got or let `std::get` throw on the wrong one. The namespace bound to the prefix w can be
// swapped, which lets the same body be tried under another one.
std::string document_xml(const std::string& body, std::string_view w = ns::kWordMain) {
    return "<w:document xmlns:w=\"" + std::string(w) + "\" xmlns:o=\"urn:other\"><w:body>" + body +
           "</w:body></w:document>";
}

// The content types part is a bare stub that names no document, and previews still succeed with
// it. The document is written second, a position the size change in the failure test relies on.
std::vector<std::uint8_t> docx(const std::string& xml) {
    return write_ooxml_package({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", xml}});
}

// The text is pasted in unescaped, so a `<` or `&` in it would be read as markup.
std::string para(const std::string& text) {
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

WordPreviewResult word(const std::string& body) {
    return build_word_preview(docx(document_xml(body)));
}

TEST(WordPreviewBody, WhatEachElementAdds) {
    // The newline is put before each paragraph after the first, even when the earlier one added
    // nothing: an empty paragraph and then X give "\nX". A tab element counts wherever it stands,
    // so a tab stop in the paragraph properties also adds "\t". In the last case X is lost because
    // the text element starts with a child element, yet its paragraph still counts, giving "\nY".
    const struct {
        const char* label;
        std::string body;
        std::string text;
    } cases[] = {
        {"two paragraphs", para("X") + para("Y"), "X\nY"},
        {"an empty first paragraph", "<w:p/>" + para("X"), "\nX"},
        {"a line break", "<w:p><w:r><w:t>X</w:t><w:br/><w:t>Y</w:t></w:r></w:p>", "X\nY"},
        {"a carriage return", "<w:p><w:r><w:t>X</w:t><w:cr/><w:t>Y</w:t></w:r></w:p>", "X\nY"},
        {"a tab between runs", "<w:p><w:r><w:t>X</w:t></w:r><w:r><w:tab/><w:t>Y</w:t></w:r></w:p>",
         "X\tY"},
        {"tab stops in paragraph properties",
         "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
         "<w:r><w:t>X</w:t></w:r></w:p>",
         "\tX"},
        {"table cells one per line",
         "<w:tbl><w:tr><w:tc>" + para("A") + "</w:tc><w:tc>" + para("B") +
             "</w:tc></w:tr></w:tbl>" + para("C"),
         "A\nB\nC"},
        {"other namespaces walked through",
         "<w:p><o:wrap><w:r><w:t>X</w:t></w:r></o:wrap><o:t>hidden</o:t></w:p>", "X"},
        {"deleted text and field codes left out",
         "<w:p><w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:ins><w:r><w:t>new</w:t>"
         "</w:r></w:ins><w:r><w:instrText>PAGE</w:instrText></w:r></w:p>",
         "new"},
        {"spaces kept", "<w:p><w:r><w:t xml:space=\"preserve\"> 中文 </w:t></w:r></w:p>", " 中文 "},
        {"a text element whose first child is no text",
         "<w:p><w:r><w:t><o:x/>X</w:t></w:r></w:p>" + para("Y"), "\nY"},
    };
    for (const auto& c : cases) {
        const WordPreviewResult result = word(c.body);
        // An ASSERT, since `std::get` below would throw on a failure string; it ends the whole
        // test at the first such case.
        ASSERT_TRUE(std::holds_alternative<WordPreview>(result)) << c.label;
        EXPECT_EQ(std::get<WordPreview>(result), (WordPreview{c.text, false})) << c.label;
    }
}

TEST(WordPreviewBody, CutsAt16KiBAndSkipsTheEmptinessTestAfterACut) {
    const std::string big(20'000, 'a');
    const WordPreviewResult cut = word(para(big));
    ASSERT_TRUE(std::holds_alternative<WordPreview>(cut));
    EXPECT_EQ(std::get<WordPreview>(cut), (WordPreview{std::string(kPreviewTextBytes, 'a'), true}));

    // Exactly full, and ending there.
    const WordPreviewResult exact = word(para(std::string(kPreviewTextBytes, 'b')));
    // The limit is inclusive: text that fills it to the last byte is not marked as cut.
    EXPECT_EQ(std::get<WordPreview>(exact).truncated, false);
    // Exactly full, then one more paragraph: its separator does not fit.
    const WordPreviewResult more = word(para(std::string(kPreviewTextBytes, 'b')) + "<w:p/>");
    EXPECT_EQ(std::get<WordPreview>(more).truncated, true);
    // CJK text is cut on a character boundary.
    std::string cjk;
    while (cjk.size() < 20'000) {
        cjk += "中";
    }
    const WordPreview cjk_cut = std::get<WordPreview>(word(para(cjk)));
    EXPECT_TRUE(cjk_cut.truncated);
    // The character takes 3 bytes in UTF-8 and 16,384 % 3 is 1, so the cut text has 16,383 bytes,
    // or 5,461 whole characters.
    EXPECT_EQ(cjk_cut.text.size(), kPreviewTextBytes - kPreviewTextBytes % 3);
    // Only white space, but cut: the text stands.
    const WordPreview spaces = std::get<WordPreview>(word(para(std::string(20'000, ' '))));
    EXPECT_TRUE(spaces.truncated);
}

TEST(WordPreviewBody, FailuresAndTheirTexts) {
    // The root is in the strict namespace and its body in the transitional one, so a search by the
    // local name "body" alone would wrongly find it.
    const std::string strict_root_transitional_body =
        "<w:document xmlns:w=\"" + std::string(ns::kWordStrict) + "\" xmlns:t=\"" +
        std::string(ns::kWordMain) + "\"><t:body>" + para("X") + "</t:body></w:document>";
    // The padding sits between the paragraph and the end of the body, so the part really is over
    // the limit while its text is just "x".
    std::vector<std::uint8_t> lying =
        docx(document_xml(para("x") + std::string(kMaxPackagePartBytes + 1, ' ')));
    // Index 1 is the document part. With 1,024 bytes declared, a check of the declared size alone
    // would let it through; the limit has to hold for the unpacked bytes too.
    mirvok::testing::declare_size(lying, 1, 1'024);
    // `word/Document.xml` differs from the expected part name in case only, so names are matched
    // exactly. The ideographic space U+3000 counts as white space, as do the newlines between
    // paragraphs, so that body is reported as empty.
    const struct {
        const char* label;
        std::vector<std::uint8_t> bytes;
        std::string_view text;
    } cases[] = {
        {"no zip", {'%', 'P', 'K'}, kWordUnreadableText},
        {"no document part", write_ooxml_package({{"word/Document.xml", document_xml(para("X"))}}),
         kWordUnreadableText},
        {"a DTD", docx("<!DOCTYPE w:document>" + document_xml(para("X"))), kWordUnreadableText},
        {"not XML", docx("<w:document"), kWordUnreadableText},
        {"another root name",
         docx("<w:doc xmlns:w=\"" + std::string(ns::kWordMain) + "\"><w:body/></w:doc>"),
         kWordUnreadableText},
        {"another namespace", docx(document_xml(para("X"), ns::kPresentationMain)),
         kWordUnreadableText},
        {"no body", docx("<w:document xmlns:w=\"" + std::string(ns::kWordMain) + "\"/>"),
         kWordUnreadableText},
        {"a strict root with a transitional body", docx(strict_root_transitional_body),
         kWordUnreadableText},
        {"only empty paragraphs and spaces", docx(document_xml("<w:p/>" + para("  \u3000 "))),
         kWordEmptyText},
        {"larger than declared and than the limit", lying, kWordTooLargeText},
        {"over the limit", docx(document_xml(para("x") + std::string(kMaxPackagePartBytes, ' '))),
         kWordTooLargeText},
    };
    for (const auto& c : cases) {
        const WordPreviewResult result = build_word_preview(c.bytes);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.label;
        EXPECT_EQ(std::get<std::string>(result), c.text) << c.label;
    }
    // The counterpart to the mixed case above: with root and body both in the strict namespace,
    // the document is read normally.
    const WordPreviewResult strict =
        build_word_preview(docx(document_xml(para("严格"), ns::kWordStrict)));
    EXPECT_EQ(std::get<WordPreview>(strict).text, "严格");
}

}  // namespace
}  // namespace mirvok::window::test
