// The development world's merged forward of documents, on a real store file: the oldest message of
// 王芳's history with 赵磊, read by the core's payload reader as a forward of eight file messages
// whose files are kept, and read by the window's own document readers as the preview pane will
// read them: three PDF pages that differ, the CSV's quoted commas and Chinese, the UTF-16 TSV,
// the legacy Word notice; all of it the same when the world is opened again.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "mirvok-core/payload/detail.hpp"
#include "mirvok-window/media/file_preview.hpp"
#include "mirvok-window/pdf_preview/pdf_preview.hpp"
#include "mirvok-window/spreadsheet_preview/csv_preview.hpp"
#include "testing/dev_service/dev_documents.hpp"
#include "testing/dev_service/dev_office_documents.hpp"
#include "testing/dev_service/dev_world.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::dev {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// ADD_FAILURE marks the test failed without ending it, so for a path the world does not keep the
// caller goes on with an empty vector, and the reader it feeds will usually report a second
// failure.
std::vector<std::uint8_t> kept(const DevWorld& world, const std::string& path) {
    const auto file = world.file(path);
    if (!file) {
        ADD_FAILURE() << "not kept: " << path;
        return {};
    }
    // The store hands out characters while the window's readers take std::uint8_t, so the range
    // constructor converts the bytes one by one into a copy of their own.
    return std::vector<std::uint8_t>(file->bytes.begin(), file->bytes.end());
}

// The reader answers with a variant: a string is its failure text, which becomes the test's
// message, and otherwise the sheet's rows are taken.
Rows grid_of(const DevWorld& world, const char* path, char delimiter) {
    auto result = window::build_csv_preview(kept(world, path), "f", delimiter);
    if (const auto* failure = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << *failure;
        return {};
    }
    Rows rows = std::get<window::SheetPreview>(result).rows;
    // Trailing empty cells are cut so that expected grids can be written without padding: {"a",
    // "", "b", "", ""} becomes {"a", "", "b"}. A gap between filled cells stays, and a row of
    // nothing but empty cells stays as an empty row.
    for (auto& row : rows) {
        while (!row.empty() && row.back().empty()) {
            row.pop_back();
        }
    }
    return rows;
}

// Asks for one page of up to 50 messages and takes the front one, so it is the oldest only while
// the seeded history fits that page.
Json oldest_with_zhao(const DevWorld& world) {
    const std::optional<Json> page = world.history("u-wang", "u-zhao", kPersonChannel, 0, 50, 0);
    if (!page || !page->contains("messages") || (*page)["messages"].empty()) {
        ADD_FAILURE() << "no history";
        return {};
    }
    return (*page)["messages"].front()["payload"];
}

TEST(DevWorldDocuments, AMergedForwardOfFilesTheReadersRead) {
    mirvok::testing::TempDir dir;
    const auto file = dir.path() / "world.db";
    Json first;
    {
        auto store = DevStore::open(file);
        ASSERT_TRUE(store) << store.error();
        // The world takes the store over and both end with this block, so the second opening below
        // reads what reached the file and not what this world held in memory.
        DevWorld world(std::move(*store));
        first = oldest_with_zhao(world);
        EXPECT_EQ(first.value("type", 0), 11);
        const auto detail = core::payload::parse_message_detail(first);
        ASSERT_TRUE(detail);
        const auto* forward = std::get_if<MessageDetail::Forward>(&detail->value);
        ASSERT_TRUE(forward);
        // Stored path and shown name, in the order the forward lists them; the loop pairs entry i
        // with message i, which is why the sizes are asserted equal first.
        const std::vector<std::pair<const char*, const char*>> files = {
            {kForwardPdf, "quarter.pdf"},   {kForwardCsv, "budget.csv"},
            {kForwardTsv, "stock.tsv"},     {kForwardText, "readme.txt"},
            {kForwardDoc, "minutes.doc"},   {kForwardWorkbook, "ledger.xlsx"},
            {kForwardWord, "minutes.docx"}, {kForwardDeck, "plan.pptx"}};
        ASSERT_EQ(forward->messages.size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            const ForwardItem& item = forward->messages[i];
            EXPECT_EQ(item.sender, "赵磊");
            ASSERT_TRUE(item.attachment) << i;
            EXPECT_EQ(item.attachment->kind, 8);
            EXPECT_EQ(item.attachment->path, files[i].first);
            EXPECT_EQ(item.attachment->name, files[i].second);
            EXPECT_TRUE(world.file(files[i].first)) << files[i].first;
        }

        const std::vector<std::uint8_t> pdf = kept(world, kForwardPdf);
        std::vector<std::uint64_t> pages;
        // The two comparisons after the loop index pages 0 to 2, so kForwardPdfPages must stay at
        // least 3.
        for (std::int32_t index = 0; index < kForwardPdfPages; ++index) {
            auto page = window::render_pdf_preview(pdf, index);
            ASSERT_TRUE(std::holds_alternative<window::PdfPagePreview>(page)) << index;
            const auto& shown = std::get<window::PdfPagePreview>(page);
            EXPECT_EQ(shown.page_count, static_cast<std::uint32_t>(kForwardPdfPages));
            pages.push_back(shown.image->content_id());
        }
        EXPECT_NE(pages[0], pages[1]);
        EXPECT_NE(pages[1], pages[2]);

        // The comma in "差旅, 北京" must stay inside its cell: splitting without regard to quotes
        // would give that row four cells instead of three.
        EXPECT_EQ(grid_of(world, kForwardCsv, ','), (Rows{{"项目", "金额", "备注"},
                                                          {"差旅, 北京", "1200", "含税"},
                                                          {"设备, 相机", "3500", "二手"},
                                                          {"办公用品", "280", "纸, 笔"}}));
        const std::vector<std::uint8_t> tsv = kept(world, kForwardTsv);
        ASSERT_GE(tsv.size(), 2U);
        // FF FE is the byte order mark of little-endian UTF-16. Checking it on the stored bytes
        // shows that the grid below really comes from decoding UTF-16.
        EXPECT_EQ(tsv[0], 0xFF);
        EXPECT_EQ(tsv[1], 0xFE);
        EXPECT_EQ(
            grid_of(world, kForwardTsv, '\t'),
            (Rows{{"商品", "库存", "仓库"}, {"相机", "4", "上海"}, {"三脚架", "12", "北京"}}));
        EXPECT_TRUE(window::legacy_office_notice("minutes.doc"));
        EXPECT_TRUE(window::plain_text_preview(kept(world, kForwardText)));
    }
    auto again = DevStore::open(file);
    ASSERT_TRUE(again) << again.error();
    DevWorld reopened(std::move(*again));
    // The whole payload is compared, so a change in any of the forward's items across the
    // reopening fails here.
    EXPECT_EQ(oldest_with_zhao(reopened), first);
    EXPECT_TRUE(reopened.file(kForwardPdf));
}

}  // namespace
}  // namespace mirvok::dev
