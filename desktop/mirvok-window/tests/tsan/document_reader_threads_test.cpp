// Document readers run at once on several threads over one shared buffer: PDF pages
// (Qt PDF serialises its engine internally; each task loads its own document) and CSV grids come
// out as they do one at a time, and the buffer is left as it was.
#include "mirvok-window/attachments/document_preview.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "../pdf_fixtures.hpp"

namespace mirvok::window::test {
namespace {

TEST(DocumentReaderThreads, ConcurrentReadsOfOneBufferAgree) {
    const auto pdf = std::make_shared<const Bytes>(make_pdf({{595, 842}, {842, 595}}));
    const std::string csv_text = "a,\"b,c\"\n名称,2\n";
    const auto csv = std::make_shared<const Bytes>(csv_text.begin(), csv_text.end());
    const Bytes pdf_before = *pdf;

    std::vector<DocumentRequest> requests;
    for (std::uint32_t i = 0; i < 6; ++i) {
        requests.push_back({"r.pdf", pdf, i % 2, {DocumentReader::Pdf}});
        requests.push_back({"t.csv", csv, 0, {DocumentReader::DelimitedText, ','}});
    }
    std::vector<DocumentPreviewResult> alone;
    for (const DocumentRequest& r : requests) {
        alone.push_back(document_preview_task(r));
    }
    // Plain threads: the sanitizer sees their start and join, which it cannot in Qt's pool.
    std::vector<DocumentPreviewResult> together(requests.size());
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            threads.emplace_back([&, i] { together[i] = document_preview_task(requests[i]); });
        }
    }
    for (std::size_t i = 0; i < together.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(together[i].index(), alone[i].index());
        if (const auto* page = std::get_if<PdfPagePreview>(&together[i])) {
            const auto& first = std::get<PdfPagePreview>(alone[i]);
            EXPECT_EQ(page->page_index, first.page_index);
            EXPECT_EQ(page->page_count, 2U);
            EXPECT_EQ(page->image->content_id(), first.image->content_id());
        } else {
            EXPECT_EQ(std::get<SheetPreview>(together[i]), std::get<SheetPreview>(alone[i]));
        }
    }
    EXPECT_EQ(*pdf, pdf_before);
}

}  // namespace
}  // namespace mirvok::window::test
