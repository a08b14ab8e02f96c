// The Office readers at once on several threads over shared buffers: each call opens its own
// package and parser, so workbooks, Word bodies and slides come out as they do one at a time, and
// the buffers are left as they were.
#include "mirvok-window/attachments/document_preview.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "testing/ooxml_package.hpp"

namespace mirvok::window::test {
namespace {

using mirvok::testing::ooxml_cell;
using mirvok::testing::OoxmlSheet;
using mirvok::testing::write_ooxml_package;

// The package is moved into one const buffer, and the requests built from the returned pointer all
// read that same storage.
SharedBytes shared(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const Bytes>(std::move(bytes));
}

// Both the same grid, body or slide.
bool same_outcome(const DocumentPreviewResult& a, const DocumentPreviewResult& b) {
    // This check has to come first: the std::get calls below throw if b holds another alternative
    // than a.
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* sheet = std::get_if<SheetPreview>(&a)) {
        return *sheet == std::get<SheetPreview>(b);
    }
    if (const auto* body = std::get_if<WordPreview>(&a)) {
        return *body == std::get<WordPreview>(b);
    }
    // Anything else, a failure text included, leaves slide null and counts as different, so two
    // equal failures never pass as the same outcome.
    const auto* slide = std::get_if<SlidePreview>(&a);
    return slide != nullptr && *slide == std::get<SlidePreview>(b);
}

TEST(OfficeReaderThreads, ConcurrentReadsOfOneBufferAgree) {
    const SharedBytes book = shared(write_ooxml_package(mirvok::testing::ooxml_workbook_parts(
        {OoxmlSheet("一", ooxml_cell("C5", "0", "s") + ooxml_cell("D6", "2.5")),
         OoxmlSheet("二", ooxml_cell("A1", "1", "b"))},
        {"<t>共享</t>"})));
    const SharedBytes word = shared(write_ooxml_package(mirvok::testing::ooxml_word_parts(
        mirvok::testing::ooxml_paragraph("正文") + mirvok::testing::ooxml_paragraph("第二段"))));
    // The first slide listed lives in slide2.xml, so list order and file name order disagree.
    const SharedBytes deck = shared(write_ooxml_package(
        mirvok::testing::ooxml_deck_parts({{"slide2.xml", {"甲"}}, {"slide1.xml", {"乙"}}})));
    // Full copies taken before any reader runs, so the last check compares contents and not
    // pointers.
    const std::vector<Bytes> before = {*book, *word, *deck};

    std::vector<DocumentRequest> requests;
    // Twelve requests in all; i % 2 gives 0, 1, 0, 1, so each sheet and each slide is asked for
    // twice and the Word body four times.
    for (std::uint32_t i = 0; i < 4; ++i) {
        requests.push_back({"b.xlsx", book, i % 2, {DocumentReader::Workbook}});
        requests.push_back({"w.docx", word, 0, {DocumentReader::Word}});
        requests.push_back({"d.pptx", deck, i % 2, {DocumentReader::PowerPoint}});
    }
    std::vector<DocumentPreviewResult> alone;
    for (const DocumentRequest& r : requests) {
        alone.push_back(document_preview_task(r));
        // Index 0 holds the failure text; stopping here prints it, where same_outcome would only
        // say false.
        ASSERT_NE(alone.back().index(), 0U) << "a reader failed: " << std::get<0>(alone.back());
    }
    // Sized before the threads start, so each one writes its own element and nothing reallocates
    // under them.
    std::vector<DocumentPreviewResult> together(requests.size());
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            // i is captured by value because the loop goes on changing it; the jthreads join at
            // the end of the block, before together is read.
            threads.emplace_back([&, i] { together[i] = document_preview_task(requests[i]); });
        }
    }
    for (std::size_t i = 0; i < together.size(); ++i) {
        EXPECT_TRUE(same_outcome(together[i], alone[i])) << requests[i].file_name << " " << i;
    }
    EXPECT_EQ((std::vector<Bytes>{*book, *word, *deck}), before);
}

}  // namespace
}  // namespace mirvok::window::test
