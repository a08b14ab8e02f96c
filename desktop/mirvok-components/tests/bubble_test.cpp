// The bubble's layout, hit testing and selection painting.
#include <gtest/gtest.h>

#include <QPainter>

#include "bubble_part_fixtures.hpp"
#include "mirvok-components/message_bubble.hpp"
#include "widget_helpers.hpp"

namespace mirvok::components {
namespace {

using namespace test;

// Paints the bubble at (1, 1) into an image 2 px larger than its layout, which leaves a white
// margin of 1 px on every side. With the default empty range no selection is asked for.
QImage paint(const MessageBubble& bubble, const BubbleLayout& layout, TextRange selection = {}) {
    QImage image(layout.size + QSize(2, 2), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    bubble.paint(painter, {1, 1}, layout, selection);
    return image;
}

// Counts exact matches only, so blended edge pixels do not count. `color` is 0xRRGGBB without
// alpha; a theme colour has to be masked before it is passed in.
int count_color(const QImage& image, QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += rgb(image.pixelColor(x, y)) == color;
        }
    }
    return n;
}

TEST(BubbleLayoutTest, TextAloneHas7PxOfVerticalPaddingAndTextWithContent4) {
    MessageBubble text_only("你好", false, false);
    const BubbleLayout a = text_only.layout(600);
    // Each distance is the 1 px border plus the padding. With 8 px above and below one 18 px line,
    // the frame is 34 px high.
    EXPECT_EQ(a.body.top() - a.frame.top(), 1 + 7);
    EXPECT_EQ(a.frame.bottom() - a.body.bottom(), 1 + 7);
    EXPECT_EQ(a.body.left() - a.frame.left(), 1 + 10);
    EXPECT_EQ(a.body.height(), 18);

    MessageBubble with_content("你好", false, false);
    with_content.set_content(swatch("image", 120, 80));
    const BubbleLayout b = with_content.layout(600);
    EXPECT_EQ(b.body.top() - b.frame.top(), 1 + 4);
    // `QRect::bottom()` is the last row inside the rect, so a neighbour after a 3 px gap starts at
    // bottom + 4; hence the extra 1 here and in the sums below.
    EXPECT_EQ(b.content.top() - b.text_row.bottom() - 1, 3) << "0.1875 rem between children";
    EXPECT_EQ(b.frame.bottom() - b.content.bottom(), 1 + 4);

    MessageBubble content_only("", false, false);
    content_only.set_content(swatch("image", 120, 80));
    // 1 px border plus 4 px padding: content without any text also takes the smaller padding.
    EXPECT_EQ(content_only.layout(600).content.top() - content_only.layout(600).frame.top(), 5);
}

// Every slot is filled although the body text is empty. The parts that depend on the text
// (override, trailing, selection) must drop out, while top, content and extra content stay.
TEST(BubbleLayoutTest, WithoutBodyTextTheOverrideTrailingAndSelectionAreNotShown) {
    MessageBubble bubble("", true, false);
    bubble.set_body_override(swatch("override", 50, 20))
        .set_text_trailing(swatch("time", 30, 14))
        .set_selectable("message-body-7")
        .set_top(swatch("sender", 60, 18))
        .set_content(swatch("image", 100, 60))
        .set_content_extra(swatch("reactions", 80, 20));
    const BubbleLayout l = bubble.layout(600);
    EXPECT_TRUE(l.text_row.isEmpty());
    EXPECT_TRUE(l.trailing.isEmpty());
    EXPECT_EQ(l.body_lines, nullptr);
    // The missing text row takes neither height nor a gap of its own: the content follows the top
    // part after a single 3 px gap.
    EXPECT_EQ(l.content.top(), l.top.bottom() + 1 + 3);
    EXPECT_EQ(l.content_extra.top(), l.content.bottom() + 1 + 3);
    EXPECT_EQ(bubble.part_at(l, l.top.center()), "sender");
    EXPECT_EQ(bubble.part_at(l, l.content_extra.center()), "reactions");
    EXPECT_FALSE(bubble.text_position_at(l, l.content.center()).has_value());
}

TEST(BubbleLayoutTest, ABareBubbleHasNoFrameAndA4PxGap) {
    MessageBubble bubble("hi", false, false, true);
    bubble.set_top(swatch("sender", 60, 18)).set_content(swatch("sticker", 90, 90));
    const BubbleLayout l = bubble.layout(600);
    EXPECT_EQ(l.top.topLeft(), l.frame.topLeft());
    EXPECT_EQ(l.text_row.top() - l.top.bottom() - 1, 4);
    EXPECT_EQ(l.frame.bottom(), l.content.bottom());
    // Over grey, a framed bubble of another user would show white and its border.
    QImage image(l.size, QImage::Format_ARGB32);
    image.fill(QColor(0x80, 0x80, 0x80));
    {
        // The inner scope ends the painter before the pixels are counted.
        QPainter painter(&image);
        bubble.paint(painter, {0, 0}, l);
    }
    EXPECT_EQ(count_color(image, 0xFFFFFF), 0) << "no fill";
    EXPECT_EQ(count_color(image, 0xC6D4E1), 0) << "no border";
    EXPECT_GT(count_color(image, 0x8E44AD), 0);
}

TEST(BubbleLayoutTest, LongTextWrapsWithinEightyTwoPercent) {
    const QString text = QString("消息很长，需要换行显示。").repeated(20);
    MessageBubble bubble(text, true, false);
    const BubbleLayout l = bubble.layout(500);
    // 410 is 82 % of 500. The lower bound shows that the lines fill the width before they wrap:
    // 240 characters of about 13 px need far more than one line.
    EXPECT_LE(l.size.width(), 410);
    EXPECT_GE(l.size.width(), 390);
    EXPECT_GT(l.body_lines->line_count(), 3);
    EXPECT_EQ(l.body.height(), l.body_lines->line_count() * 18);

    MessageBubble short_text("ok", true, false);
    EXPECT_LT(short_text.layout(500).size.width(), 60) << "a short text keeps the bubble small";
}

TEST(BubbleLayoutTest, AboveAndBelowSitOutsideTheFrameInAnEightyTwoPercentColumn) {
    MessageBubble bubble("hello", false, false);
    // `SwatchPart::measure` cuts the 900 px quote down to the width on offer, 410. That makes the
    // column 410 wide, and the frame around the short "hello" has to follow it.
    bubble.set_above(swatch("quote", 900, 30))
        .set_below(std::make_unique<FooterRow>(std::make_unique<TextPart>("status", "已读"),
                                               std::make_unique<TextPart>("time", "12:30")));
    const BubbleLayout l = bubble.layout(500);
    EXPECT_EQ(l.above.width(), 410);
    EXPECT_EQ(l.size.width(), 410);
    EXPECT_EQ(l.frame.top(), l.above.bottom() + 1 + 3);
    EXPECT_EQ(l.below.top(), l.frame.bottom() + 1 + 3);
    EXPECT_EQ(l.frame.width(), 410) << "the frame stretches to the column";
    EXPECT_EQ(bubble.part_at(l, {l.below.left() + 2, l.below.center().y()}), "status");
    EXPECT_EQ(bubble.part_at(l, {l.below.right() - 2, l.below.center().y()}), "time");
    EXPECT_EQ(bubble.part_at(l, l.above.center()), "quote");
    // 3 px in from the corner is past the border but still in the padding, so no part is hit and
    // the frame itself answers. Outside the layout the answer is an empty string.
    EXPECT_EQ(bubble.part_at(l, {l.frame.right() - 3, l.frame.top() + 3}), "bubble");
    EXPECT_EQ(bubble.part_at(l, l.body.center()), "body");
    EXPECT_EQ(bubble.part_at(l, {l.size.width() + 5, 5}), "");
}

TEST(BubbleLayoutTest, TheTrailingSlotSitsAfterTheBodyAtTheRowsBottom) {
    MessageBubble bubble(QString("第一行文字很长").repeated(10), false, false);
    bubble.set_text_trailing(swatch("edited", 40, 14));
    const BubbleLayout l = bubble.layout(400);
    // 70 characters wrap within 328 px (82 % of 400), so the row has several lines. The 14 px
    // swatch stands 6 px right of the body and on the last line's bottom, not the first's.
    EXPECT_EQ(l.trailing.left(), l.body.right() + 1 + 6);
    EXPECT_EQ(l.trailing.bottom(), l.text_row.bottom());
    // 11 is the 1 px border plus 10 px side padding, which the trailing part must not enter.
    EXPECT_LE(l.trailing.right(), l.frame.right() - 11);
}

TEST(BubbleSelectionTest, ASelectableBodyMapsPointsAndPaintsOnlyItsRange) {
    const QString text = "select me please";
    MessageBubble bubble(text, false, false);
    bubble.set_selectable("message-body-42");
    const BubbleLayout l = bubble.layout(600);
    EXPECT_EQ(bubble.part_at(l, l.body.center()), "message-body-42");
    // The body's left edge maps to position 0 and the point just past its right edge to the text's
    // length, 16, so a drag can cover the whole text.
    EXPECT_EQ(bubble.text_position_at(l, {l.body.left(), l.body.center().y()}), 0);
    EXPECT_EQ(bubble.text_position_at(l, {l.body.right() + 1, l.body.center().y()}), text.size());
    const int middle = *bubble.text_position_at(l, l.body.center());
    EXPECT_GT(middle, 3);
    EXPECT_LT(middle, text.size() - 3);

    const QRgb highlight = current_theme().rgb(Role::Selection) & 0xFFFFFF;
    // No highlight pixel without a selection: this shows that the colour occurs nowhere else in
    // the picture, so the counts below measure the selection alone.
    EXPECT_EQ(count_color(paint(bubble, l), highlight), 0);
    const int half = count_color(paint(bubble, l, {0, 6}), highlight);
    const int all = count_color(paint(bubble, l, {0, static_cast<int>(text.size())}), highlight);
    EXPECT_GT(half, 0);
    // "select" is 6 of 16 characters, so the highlight of the full text must cover more than twice
    // its area.
    EXPECT_GT(all, half * 2);

    MessageBubble plain(text, false, false);
    EXPECT_EQ(count_color(paint(plain, plain.layout(600), {0, 6}), highlight), 0)
        << "a body that is not selectable paints no selection";
    EXPECT_FALSE(plain.text_position_at(plain.layout(600), l.body.center()).has_value());
}

TEST(BubbleSelectionTest, AnOverrideHidesTheBodyAndItsSelection) {
    MessageBubble bubble("secret text", false, false);
    // The body is made selectable first and then overridden; the override wins. The body rect
    // takes the swatch's 120 × 24 size, and a hit reports the swatch's name instead of the
    // selectable id.
    bubble.set_selectable("message-body-1").set_body_override(swatch("voice", 120, 24));
    const BubbleLayout l = bubble.layout(600);
    EXPECT_FALSE(bubble.selectable());
    EXPECT_EQ(l.body_lines, nullptr);
    EXPECT_EQ(l.body.size(), QSize(120, 24));
    EXPECT_EQ(bubble.part_at(l, l.body.center()), "voice");
    EXPECT_FALSE(bubble.text_position_at(l, l.body.center()).has_value());
}

}  // namespace
}  // namespace mirvok::components
