// Bot tables in the real timeline: the bubble's shown rows, height and button label, a press
// that opens the viewer against a drag that pans, the pan limits, and a narrow table whose wheel
// scrolls the timeline; the one grid painter's header fill, selection and empty cells.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "bot_table_rows.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/bot_table/bot_table_bubble.hpp"
#include "mirvok-window/bot_table/table_grid.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window {
namespace {

using test::kOther;
using test::kPeer;
using test::PaneFixture;

constexpr const char* kTableBot = "bot_0123456789abcdef0123";

TableRows bubble_rows(std::size_t count, std::size_t columns) {
    return test::bot_table_rows(count, true, columns, "单元 ");
}

ChatMessage table_message(std::uint64_t seq, TableRows rows,
                          std::optional<std::uint64_t> paged_total = std::nullopt) {
    ChatMessage m = test::message(kPeer, kTableBot, seq);
    m.text = "[表格]";
    m.content_type = 1;
    if (paged_total) {
        m.detail = MessageDetail{
            MessageDetail::PagedBotTable{BotTableRows(std::move(rows)), *paged_total, 1}};
    } else {
        m.detail = MessageDetail{MessageDetail::BotTable{BotTableRows(std::move(rows))}};
    }
    return m;
}

struct BubbleFixture : PaneFixture {
    std::vector<ChatMessage> opened;
    explicit BubbleFixture(std::vector<ChatMessage> messages) {
        chat().features().timeline.bot_table_clicked = [this](const ChatMessage& m) {
            opened.push_back(m);
        };
        chat().session.stored_messages[kPeer] = std::move(messages);
        ++chat().session.revision;
        chat().request_render();
        settle();
    }
    const BotTableBubblePart* part(std::uint64_t seq) {
        for (const MessageRow* row : view().painted_rows()) {
            if (row->message().seq == seq) {
                return row->bot_table();
            }
        }
        return nullptr;
    }
    BubblePan& pan(const std::string& id) {
        return *chat().features().timeline.bot_table_pans->find(bot_table_element_id(id));
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, view().viewport()->mapToGlobal(at), Qt::LeftButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(view().viewport(), &e);
    }
    // A press on the table, a move of `dx` and a release there.
    void drag_table(const std::string& id, int dx) {
        const QRect table = *view().element_rect(bot_table_element_id(id));
        const QPointF start = table.center();
        mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
        mouse(QEvent::MouseMove, start + QPointF(dx, 0), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, start + QPointF(dx, 0), Qt::NoButton);
        settle();
    }
};

TEST(BotTableBubble, ShownRowsHeightsAndLabels) {
    BubbleFixture f({table_message(1, bubble_rows(20, 2)), table_message(2, bubble_rows(21, 2)),
                     table_message(3, bubble_rows(5, 2), 300)});
    struct Case {
        std::uint64_t seq;
        int height;
        QString label;
    };
    const Case cases[] = {
        {1, 480, QStringLiteral("全屏查看表格")},
        {2, 144, QStringLiteral("共 21 行 · 查看完整表格")},
        {3, 120, QStringLiteral("共 300 行 · 查看完整表格")},
    };
    for (const Case& c : cases) {
        const std::string id = "m" + std::to_string(c.seq);
        // Scroll the row into view: the pane shows about one table at a time.
        f.view().select_text({}, 0, 0);
        const BotTableBubblePart* part = nullptr;
        for (int i = 0; i < 40 && !(part = f.part(c.seq)); ++i) {
            QWheelEvent up({100, 100}, f.view().mapToGlobal(QPointF(100, 100)), QPoint(),
                           QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(f.view().viewport(), &up);
            f.settle();
        }
        ASSERT_TRUE(part) << c.seq;
        EXPECT_EQ(part->label(), c.label);
        const auto table = f.view().element_rect(bot_table_element_id(id));
        ASSERT_TRUE(table) << c.seq;
        EXPECT_EQ(table->height(), c.height) << c.seq;
        const auto button = f.view().element_rect(open_bot_table_element_id(id));
        ASSERT_TRUE(button);
        // The whole label fits: it is never elided while the bubble has room.
        EXPECT_GE(button->width() - 16,
                  QFontMetricsF(components::program_font(12, 400)).horizontalAdvance(c.label))
            << c.seq;
    }
}

TEST(BotTableBubble, ShortDragOpensLongDragPansWithinLimits) {
    BubbleFixture f({table_message(1, bubble_rows(3, 14))});
    BubblePan& pan = f.pan("m1");
    ASSERT_TRUE(pan.pannable()) << pan.total() << " in " << pan.viewport;
    f.mouse(QEvent::MouseMove, f.view().element_rect(bot_table_element_id("m1"))->center(),
            Qt::NoButton);
    EXPECT_EQ(f.view().viewport()->cursor().shape(), Qt::OpenHandCursor) << "a table that pans";
    f.drag_table("m1", -3);
    ASSERT_EQ(f.opened.size(), 1u) << "3 px is still a click";
    EXPECT_EQ(f.opened[0].id, "m1");
    EXPECT_EQ(pan.offset, 0);
    f.drag_table("m1", -5);
    EXPECT_EQ(f.opened.size(), 1u) << "5 px pans";
    EXPECT_EQ(pan.offset, 5);
    f.drag_table("m1", -5000);
    EXPECT_FLOAT_EQ(pan.offset, pan.total() - pan.viewport);
    f.drag_table("m1", 5000);
    EXPECT_EQ(pan.offset, 0);
    // The button opens the viewer too.
    f.click(open_bot_table_element_id("m1"));
    EXPECT_EQ(f.opened.size(), 2u);
    // The wheel pans a wide table sideways, and the pan survives a new row list's arrival only
    // in its offset.
    const QRect table = *f.view().element_rect(bot_table_element_id("m1"));
    QWheelEvent side(table.center(), f.view().mapToGlobal(table.center()), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.view().viewport(), &side);
    EXPECT_EQ(pan.offset, kTableWheelLinePx * static_cast<float>(QApplication::wheelScrollLines()))
        << "one notch is a line count of 28 px";
}

TEST(BotTableBubble, NarrowTableWheelScrollsTimeline) {
    std::vector<ChatMessage> list;
    for (std::uint64_t s = 1; s <= 30; ++s) {
        list.push_back(test::message(kPeer, kOther, s));
    }
    list.push_back(table_message(31, bubble_rows(3, 2)));
    BubbleFixture f(std::move(list));
    BubblePan& pan = f.pan("m31");
    EXPECT_FALSE(pan.pannable());
    const QRect table = *f.view().element_rect(bot_table_element_id("m31"));
    f.mouse(QEvent::MouseMove, table.center(), Qt::NoButton);
    EXPECT_EQ(f.view().viewport()->cursor().shape(), Qt::PointingHandCursor);
    const ScrollTop before = f.chat().features().timeline.timeline.logical_scroll_top();
    QWheelEvent up(table.center(), f.view().mapToGlobal(table.center()), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.view().viewport(), &up);
    EXPECT_TRUE(test::run_until(
        [&] { return !(f.chat().features().timeline.timeline.logical_scroll_top() == before); }));
    EXPECT_EQ(pan.offset, 0);
}

TEST(TableGridPainter, HeaderFillSelectionAndEmptyCells) {
    const components::Theme& theme = components::current_theme();
    TableRows rows{{{"头", true}, {"头2", true}}, {{"a\r\nb", false}}};
    EXPECT_EQ(table_cell_text(rows[1][0]), QStringLiteral("a  b"));
    const std::vector<float> widths{100, 100};
    TableGrid grid{rows, widths, 0, 13, 28, 2, 0, TableSelection{{1, 1}, {0, 1}}};
    EXPECT_EQ(table_grid_size(grid), QSizeF(400, 112));
    QImage image(400, 112, QImage::Format_ARGB32);
    image.fill(theme.color(components::Role::Background));
    {
        QPainter painter(&image);
        paint_table_grid(painter, {0, 0}, grid);
    }
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) <
               12;
    };
    EXPECT_TRUE(near(image.pixelColor(4, 4), theme.color(components::Role::MutedBackground)))
        << "a header cell";
    EXPECT_FALSE(near(image.pixelColor(204, 4), theme.color(components::Role::MutedBackground)))
        << "a selected header cell takes the selection fill";
    EXPECT_TRUE(near(image.pixelColor(204, 60), image.pixelColor(204, 4)))
        << "the row beyond a short row is selected too: either corner order";
    EXPECT_TRUE(near(image.pixelColor(199, 60), theme.color(components::Role::Border)))
        << "the unselected cell's own right border";
    EXPECT_FALSE(near(image.pixelColor(198, 60), theme.color(components::Role::Border)))
        << "borders stay 1 px at zoom 2";
    const TableSelection s{{3, 4}, {1, 2}};
    EXPECT_TRUE(table_cell_selected(s, 2, 3));
    EXPECT_FALSE(table_cell_selected(s, 0, 3));
    EXPECT_FALSE(table_cell_selected(s, 2, 5));
}

}  // namespace
}  // namespace mirvok::window
