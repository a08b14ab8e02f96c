// The bot table's pure tables and the viewer state without a window: page arithmetic (with a
// header count above the total), the hit test, zoom steps and labels, the centre zoom, a short
// window, the status texts, and the paging rules over a scripted page request.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bot_table_rows.hpp"
#include "mirvok-window/bot_table/table_geometry.hpp"
#include "mirvok-window/bot_table/table_viewer.hpp"

namespace mirvok::window {
namespace {

TableRows numbered_rows(std::size_t count, bool header, std::size_t columns = 3) {
    return test::bot_table_rows(count, header, columns, "r");
}

TEST(TablePages, PageCountsAndExpectedRows) {
    struct Case {
        std::uint64_t total, header;
        std::uint64_t pages;
        std::vector<std::uint64_t> expected;  // per page
    };
    const Case cases[] = {
        {51, 1, 1, {51}},
        {101, 1, 2, {51, 51}},
        {100, 0, 2, {50, 50}},
        {120, 0, 3, {50, 50, 20}},
        {121, 1, 3, {51, 51, 21}},
        {1, 1, 1, {1}},
        {0, 0, 1, {0}},
        // A header count above the total would wrap to an endless page count.
        {1, 2, 1, {1}},
    };
    for (const Case& c : cases) {
        TablePages p{PagedCounts{c.total, c.header}, c.header != 0, 0};
        EXPECT_EQ(p.page_count(), c.pages) << c.total << "/" << c.header;
        for (std::uint64_t page = 0; page < c.expected.size(); ++page) {
            EXPECT_EQ(p.expected_page_rows(page), c.expected[page])
                << c.total << "/" << c.header << " page " << page;
        }
    }
    const TablePages whole{std::nullopt, true, 8};
    EXPECT_EQ(whole.page_count(), 1u);
    EXPECT_EQ(whole.expected_page_rows(0), 8u);
}

TEST(TablePages, StatusTexts) {
    const TablePages paged{PagedCounts{121, 1}, true, 6};
    EXPECT_EQ(table_status_text(paged, 0, 6),
              "第 1 / 3 页 · 1\u2013"
              "50 / 120 行");
    EXPECT_EQ(table_status_text(paged, 2, 6),
              "第 3 / 3 页 · 101\u2013"
              "120 / 120 行");
    EXPECT_EQ(table_status_text({std::nullopt, true, 8}, 0, 8), "共 7 行");
    EXPECT_EQ(table_status_text({std::nullopt, false, 3}, 0, 3), "共 3 行");
    EXPECT_EQ(table_status_text({std::nullopt, true, 1}, 0, 1), "仅表头");
    EXPECT_EQ(table_status_text({std::nullopt, false, 0}, 0, 0), "仅表头");
    EXPECT_EQ(table_status_text({PagedCounts{1, 1}, true, 1}, 0, 1), "仅表头");
}

TEST(TableGeometry, CellAt) {
    const std::vector<float> widths{100, 50};
    const TableVec pan{0, 0};
    struct Case {
        float x, y;
        bool clamp;
        std::optional<TableCell> cell;
    };
    const Case cases[] = {
        {16, 70, false, TableCell{0, 0}},
        {16 + 99.5F, 70 + 27.9F, false, TableCell{0, 0}},
        {16 + 100, 70 + 28, false, TableCell{1, 1}},
        // The right edge of the last column, and the bottom edge of the last row.
        {16 + 150, 80, false, std::nullopt},
        {16 + 150, 80, true, TableCell{0, 1}},
        {20, 70 + 3 * 28, false, std::nullopt},
        {20, 70 + 3 * 28, true, TableCell{2, 0}},
        // Left of and above the origin.
        {15, 80, false, std::nullopt},
        {15, 10, true, TableCell{0, 0}},
        // On the origin itself.
        {16, 70 + 27, false, TableCell{0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table_cell_at(c.x, c.y, pan, 1, widths, 3, c.clamp), c.cell)
            << c.x << "," << c.y << (c.clamp ? " clamped" : "");
    }
    EXPECT_EQ(table_cell_at(16, -0.0F + 70 - 0.01F, pan, 1, widths, 3, false), std::nullopt)
        << "just above the origin";
    EXPECT_EQ(table_cell_at(16, 80, pan, 1, widths, 0, true), std::nullopt) << "a loading page";
    EXPECT_EQ(table_cell_at(16, 80, pan, 1, {}, 3, true), std::nullopt) << "no columns";
    EXPECT_EQ(table_cell_at(16 + 200, 70 + 56, pan, 2, widths, 3, false), (TableCell{1, 1}));
}

TEST(TableGeometry, ContentAndVisibleSizes) {
    EXPECT_EQ(table_content_size({}, 1, 0), (TableVec{32, 32}));
    EXPECT_EQ(table_content_size(std::vector<float>{100, 50}, 2, 3), (TableVec{332, 3 * 56 + 32}));
    EXPECT_EQ(table_visible_size(800, 55), (TableVec{800, 1}));
    EXPECT_EQ(table_visible_size(800, 40), (TableVec{800, 1})) << "a 55 px window or less";
    EXPECT_EQ(clamp_table_pan({-5, 900}, {332, 200}, {300, 100}), (TableVec{0, 100}));
}

TEST(TableGeometry, ZoomLabelsAndSteps) {
    float up = 1;
    std::vector<std::string> ups;
    for (int i = 0; i < 7; ++i) {
        up = clamp_table_zoom(up * kTableZoomStep);
        ups.push_back(table_zoom_label(up));
    }
    EXPECT_EQ(ups,
              (std::vector<std::string>{"125%", "156%", "195%", "244%", "305%", "381%", "400%"}));
    float down = 1;
    std::vector<std::string> downs;
    for (int i = 0; i < 4; ++i) {
        down = clamp_table_zoom(down / kTableZoomStep);
        downs.push_back(table_zoom_label(down));
    }
    EXPECT_EQ(downs, (std::vector<std::string>{"80%", "64%", "51%", "50%"}));
    EXPECT_EQ(table_zoom_label(1), "100%");
    EXPECT_EQ(table_zoom_label(0.995F), "100%") << "half away from zero";
}

TEST(TableGeometry, VisibleRunAndWheel) {
    const std::vector<float> widths(20, 100);
    const TableWindowRun run = table_visible_run(widths, 1, 1000, {250, 28 * 10 + 16}, {400, 280});
    EXPECT_EQ(run.first_row, 10u);
    EXPECT_EQ(run.end_row, 10u + 10 + kTableExtraRows);
    EXPECT_EQ(run.first_column, 2u);
    EXPECT_EQ(run.x0, 200);
    EXPECT_EQ(run.end_column, 7u) << "the column whose left edge reaches 234 + 400 is not built";
    EXPECT_EQ((table_wheel_delta({0, 0}, {0, 120}, 3)), (TableVec{0, 84}));
    EXPECT_EQ((table_wheel_delta({5, -7}, {0, 120}, 3)), (TableVec{5, -7}));
}

// The scripted main window: every request is recorded; `accept` says whether it is taken.
struct PageRequests {
    std::vector<std::uint64_t> asked;
    bool accept = true;
    TableViewer::PageRequest hook() {
        return [this](const PagedTableSource&, std::uint64_t page) {
            asked.push_back(page);
            return accept;
        };
    }
};

TableViewer paged_viewer(PageRequests& requests, std::uint64_t total = 121,
                         std::uint64_t header = 1) {
    PagedTableSource source{{"bot-chat", 1}, "m1", 9, total, header};
    TableViewer v(BotTableRows(numbered_rows(6, header != 0)), std::vector<float>{100, 100, 100},
                  source, requests.hook());
    v.window_size = {1280, 800};
    return v;
}

TEST(TableViewerState, PageZeroAskedAlthoughShownAndRowCountChecked) {
    PageRequests requests;
    TableViewer v = paged_viewer(requests);
    EXPECT_TRUE(v.has_header);
    v.request_page();
    EXPECT_EQ(requests.asked, (std::vector<std::uint64_t>{0}));
    EXPECT_TRUE(v.loading);
    EXPECT_EQ(v.page_rows().size(), 6u) << "the preview until page 0 arrives";
    v.request_page();
    EXPECT_EQ(requests.asked.size(), 1u) << "one request at a time";

    for (const std::size_t wrong : {50u, 52u}) {
        v.apply_page_rows(numbered_rows(wrong, true), 0);
        EXPECT_TRUE(v.load_failed) << wrong;
        EXPECT_FALSE(v.loading);
        EXPECT_TRUE(v.page_cache.empty());
        EXPECT_EQ(v.page_rows().size(), 6u);
        v.request_page();  // retry
        EXPECT_FALSE(v.load_failed);
    }
    v.apply_page_rows(unexpected(std::string("请先登录")), 0);
    EXPECT_TRUE(v.load_failed);
    v.request_page();
    TableRows page0 = numbered_rows(51, true);
    page0[3][1].text = std::string(80, 'W');
    v.apply_page_rows(page0, 0);
    EXPECT_FALSE(v.load_failed);
    EXPECT_EQ(v.page_rows().size(), 51u);
    EXPECT_GT(v.column_widths[1], 100) << "a page's widths merge by maximum";
    EXPECT_EQ(v.column_widths[0], 100) << "widths only grow";

    // A cached page asks nothing and clears a failure.
    v.next_page();
    EXPECT_EQ(requests.asked.back(), 1u);
    v.apply_page_rows(numbered_rows(51, true), 1);
    const std::size_t asked = requests.asked.size();
    v.previous_page();
    v.load_failed = true;
    v.next_page();
    v.previous_page();
    EXPECT_EQ(requests.asked.size(), asked);
    EXPECT_FALSE(v.load_failed);
}

TEST(TableViewerState, BusyBlocksPagingAndKeysNotZoom) {
    PageRequests requests;
    TableViewer v = paged_viewer(requests);
    v.request_page();
    ASSERT_TRUE(v.loading);
    v.next_page();
    EXPECT_FALSE(v.on_key(TableKey::PageDown));
    EXPECT_FALSE(v.on_key(TableKey::End));
    EXPECT_EQ(v.page, 0u);
    EXPECT_EQ(requests.asked.size(), 1u);
    v.on_key(TableKey::Plus);
    EXPECT_FLOAT_EQ(v.zoom, 1.25F);
    EXPECT_TRUE(v.on_key(TableKey::Escape));
}

TEST(TableViewerState, LastPageNextResetsAndRequests) {
    PageRequests requests;
    TableViewer v = paged_viewer(requests, 120, 0);
    v.go_to_page(2);
    v.apply_page_rows(numbered_rows(20, false), 2);
    v.selection = TableSelection{{1, 1}, {2, 2}};
    v.pan.y = 40;
    v.load_failed = true;
    v.drag = TableDrag::Panning;
    const std::size_t asked = requests.asked.size();
    v.next_page();
    EXPECT_EQ(v.page, 2u);
    EXPECT_EQ(v.pan.y, 0);
    EXPECT_EQ(v.drag, TableDrag::Idle);
    EXPECT_FALSE(v.load_failed) << "request_page ran";
    EXPECT_TRUE(v.selection) << "the same page keeps the selection";
    EXPECT_EQ(requests.asked.size(), asked) << "cached";
    v.on_key(TableKey::Home);
    EXPECT_EQ(v.page, 0u);
    EXPECT_FALSE(v.selection) << "a page change clears it";
    v.apply_page_rows(numbered_rows(50, false), 0);
    // A refused hand-over fails at once, with nothing in flight.
    requests.accept = false;
    v.go_to_page(1);
    EXPECT_TRUE(v.load_failed);
    EXPECT_FALSE(v.loading);
    EXPECT_EQ(v.page_rows().size(), 0u) << "another page shows nothing before its answer";
    EXPECT_EQ(v.content_size().y, 50 * 28 + 32) << "but has its expected height";
}

TEST(TableViewerState, WholeTableNeverRequests) {
    PageRequests requests;
    TableViewer v(BotTableRows(numbered_rows(8, true)), {100}, std::nullopt, requests.hook());
    v.request_page();
    v.next_page();
    v.on_key(TableKey::PageDown);
    EXPECT_TRUE(requests.asked.empty());
    EXPECT_EQ(v.page, 0u);
    EXPECT_EQ(v.page_count(), 1u);
    EXPECT_EQ(v.status_text(), "共 7 行");
}

TEST(TableViewerState, ZoomAboutCentreAndBounds) {
    PageRequests requests;
    TableViewer v(BotTableRows(numbered_rows(200, true, 30)), std::vector<float>(30, 100),
                  std::nullopt, requests.hook());
    v.window_size = {800, 654};  // visible 800 × 600, centre (384, 284) from the origin
    v.zoom_about(2, {384, 284});
    const TableVec centre_cell{(v.pan.x + 384) / v.zoom, (v.pan.y + 284) / v.zoom};
    v.reset_zoom();
    EXPECT_FLOAT_EQ(v.zoom, 1);
    EXPECT_FLOAT_EQ(v.pan.x + 384, centre_cell.x) << "reset keeps the centred cell";
    EXPECT_FLOAT_EQ(v.pan.y + 284, centre_cell.y);
    v.zoom = 4;
    const TableVec before = v.pan;
    v.zoom_in();
    EXPECT_FLOAT_EQ(v.zoom, 4);
    EXPECT_EQ(v.pan, before);
    v.zoom = 0.5F;
    v.table_layout_extent(v.pan);
    const TableVec low = v.pan;
    v.zoom_out();
    EXPECT_FLOAT_EQ(v.zoom, 0.5F);
    EXPECT_EQ(v.pan, low);
}

TEST(TableViewerState, PressMoveRelease) {
    PageRequests requests;
    TableViewer v(BotTableRows(numbered_rows(100, true, 30)), std::vector<float>(30, 100),
                  std::nullopt, requests.hook());
    v.window_size = {800, 654};
    // A press on a cell selects; a drag past the grid's edge extends to the nearest cell.
    v.on_press({16 + 150, 70 + 10}, false);
    EXPECT_EQ(v.drag, TableDrag::Selecting);
    EXPECT_TRUE(v.on_move({790, 5}, true));
    ASSERT_TRUE(v.selection);
    EXPECT_EQ(v.selection->anchor, (TableCell{0, 1}));
    EXPECT_EQ(v.selection->focus, (TableCell{0, 7}));
    v.on_release();
    EXPECT_FALSE(v.on_move({100, 100}, true)) << "an idle drag ignores moves";
    // Alt pans from a cell and keeps the selection.
    const TableSelection kept = *v.selection;
    v.on_press({300, 300}, true);
    EXPECT_EQ(v.drag, TableDrag::Panning);
    v.on_move({200, 250}, true);
    EXPECT_EQ(v.pan, (TableVec{100, 50}));
    EXPECT_EQ(v.selection, kept);
    // A move without the button ends the drag.
    EXPECT_TRUE(v.on_move({100, 100}, false));
    EXPECT_EQ(v.drag, TableDrag::Idle);
    // A press off the cells clears the selection and pans.
    v.table_layout_extent({0, 0});
    v.on_press({8, 60}, false);
    EXPECT_FALSE(v.selection);
    EXPECT_EQ(v.drag, TableDrag::Panning);
    // Wheel: Shift turns a purely vertical wheel sideways; Ctrl zooms about the pointer.
    v.on_release();
    v.on_wheel({0, -40}, false, true, {100, 100});
    EXPECT_EQ(v.pan, (TableVec{40, 0}));
    v.on_wheel({-10, -40}, false, true, {100, 100});
    EXPECT_EQ(v.pan, (TableVec{50, 40})) << "with a sideways delta Shift changes nothing";
    v.on_wheel({0, 240}, true, false, {16, 70});
    EXPECT_NEAR(v.zoom, std::exp(1.0F), 1e-5);
    // A pinch zooms by 1 + its delta about the pointer, within the bounds.
    v.zoom = 1;
    v.table_layout_extent({0, 0});
    v.on_pinch({16 + 100, 70 + 50}, 0.5F);
    EXPECT_FLOAT_EQ(v.zoom, 1.5F);
    EXPECT_EQ(v.pan, (TableVec{50, 25})) << "the grid point under the pointer stays there";
    v.on_pinch({16, 70}, 10);
    EXPECT_FLOAT_EQ(v.zoom, 4);
}

}  // namespace
}  // namespace mirvok::window
