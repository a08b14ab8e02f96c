// Labels and buttons as a user meets them: selecting and copying, keeping a selection across a
// same-text sync, one selection per window, eliding, plain text, 18 px lines with fallback glyphs,
// and buttons that ignore clicks while loading.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>

#include <memory>

#include "mirvok-components/button.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/spinner.hpp"
#include "mirvok-components/text_lines.hpp"
#include "mirvok-components/text_selection.hpp"
#include "mirvok-components/typography.hpp"
#include "testing/build_paths.hpp"
#include "widget_helpers.hpp"

namespace mirvok::components {
namespace {

using namespace test;

// Gives each test a fresh window, because selection is tracked per window. The labels are its
// children and are freed with it, so tests hold plain pointers.
class LabelWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(400, 100);
    }
    // Call this before show(): children present then appear with the window, while a child added
    // to a visible window stays hidden until shown itself.
    SelectableLabel* add_label(const QString& id, const QString& text, int y, int width = 300) {
        auto* label = selectable_text(id, text, window_.get());
        label->setGeometry(10, y, width, 18);
        return label;
    }
    void show() {
        window_->show();
        window_->activateWindow();
        // Keyboard focus and key events need an active window, and activation arrives
        // asynchronously, hence the wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    // Both x values are in the label's own coordinates; y 9 is the middle of its 18 px line.
    static void drag_select(SelectableLabel* label, int from_x, int to_x) {
        press(label, {from_x, 9});
        drag_to(label, {to_x, 9});
        release(label, {to_x, 9});
    }
    std::unique_ptr<QWidget> window_;
};

TEST_F(LabelWindow, DragSelectsCtrlCCopiesAndASameTextSyncKeepsTheSelection) {
    SelectableLabel* label = add_label("user-name", "hello world", 10);
    show();
    // 299 is the last column of the 300 px label, well past the end of the text, so the drag takes
    // in all of it.
    drag_select(label, 0, 299);
    EXPECT_TRUE(label->hasFocus());
    EXPECT_EQ(label->selected_text(), "hello world");
    EXPECT_EQ(text_selection::holder_id(label), "user-name");
    EXPECT_EQ(text_selection::text(window_.get()), "hello world");

    // Emptied first, so the text found afterwards can only come from Ctrl+C.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello world");

    label->set_text("hello world");
    EXPECT_EQ(label->selected_text(), "hello world");
    EXPECT_FALSE(text_selection::is_empty(window_.get()));

    // A different text drops the selection both in the label and in the window's record, which
    // must stay in step.
    label->set_text("another");
    EXPECT_EQ(label->selected_text(), "");
    EXPECT_TRUE(text_selection::is_empty(window_.get()));
}

TEST_F(LabelWindow, APartialDragSelectsTheCharactersItCrossed) {
    SelectableLabel* label = add_label("name", "abcdef", 10);
    show();
    const QFontMetrics m = label->fontMetrics();
    // Starts one pixel after "a" ends and stops one pixel before "d" ends. Each end lies next to a
    // character boundary, so the nearest boundaries enclose "bcd" whatever the font's widths.
    drag_select(label, m.horizontalAdvance("a") + 1, m.horizontalAdvance("abcd") - 1);
    EXPECT_EQ(label->selected_text(), "bcd");
}

TEST_F(LabelWindow, ARightPressNeitherFocusesNorSelects) {
    SelectableLabel* label = add_label("name", "hello", 10);
    show();
    press(label, {2, 9}, Qt::RightButton);
    drag_to(label, {200, 9});
    release(label, {200, 9}, Qt::RightButton);
    EXPECT_FALSE(label->hasFocus());
    EXPECT_EQ(label->selected_text(), "");
}

TEST_F(LabelWindow, ANewSelectionInTheWindowClearsTheOldOne) {
    SelectableLabel* first = add_label("first", "alpha", 10);
    SelectableLabel* second = add_label("second", "beta", 40);
    show();
    drag_select(first, 0, 299);
    ASSERT_EQ(first->selected_text(), "alpha");
    drag_select(second, 0, 299);
    EXPECT_EQ(first->selected_text(), "");
    EXPECT_EQ(second->selected_text(), "beta");
    // Asked through the first label, the answer is still "second": the holder is looked up for the
    // window, not for the widget passed in.
    EXPECT_EQ(text_selection::holder_id(first), "second");
    // Deleting a child also removes it from its parent, so the window does not free it again at
    // teardown.
    delete second;
    EXPECT_TRUE(text_selection::is_empty(window_.get())) << "a holder takes its selection along";
}

TEST_F(LabelWindow, ALongTextIsElidedAndASelectionThroughTheEllipsisCopiesTheRest) {
    const QString text = "这是一个很长很长的名字，一行放不下的时候末尾显示省略号";
    SelectableLabel* label = add_label("long", text, 10, 120);
    show();
    const QString shown = label->shown_text();
    ASSERT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_LT(label->fontMetrics().horizontalAdvance(shown), 121);
    // The drag ends on the last column of the 120 px label, at the ellipsis. The selection must
    // then hold the full source text, not the shortened one on screen.
    drag_select(label, 0, 119);
    EXPECT_EQ(label->selected_text(), text);
}

TEST_F(LabelWindow, MarkupIsShownAsItsCharacters) {
    SelectableLabel* selectable = add_label("markup", "<b>x</b>", 10);
    auto* plain = new ElidedLabel("<b>x</b>", window_.get());
    plain->setGeometry(10, 40, 300, 18);
    show();
    EXPECT_EQ(selectable->shown_text(), "<b>x</b>");
    EXPECT_EQ(plain->shown_text(), "<b>x</b>");
    drag_select(selectable, 0, 299);
    EXPECT_EQ(selectable->selected_text(), "<b>x</b>");
    // Drawn as eight characters, not as a bold "x".
    const QImage image = picture(plain);
    int right = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // The grey limit leaves out pale edge pixels. Since x only grows, right ends as the
            // last column with dark ink.
            if (qAlpha(image.pixel(x, y)) > 0 && rgb(image.pixelColor(x, y)) != 0xFFFFFF &&
                qGray(image.pixel(x, y)) < 160) {
                right = x;
            }
        }
    }
    // The measured string lacks the final ">", so ink must reach about where that eighth character
    // starts. A lone bold "x" would stop far short; the 2 px are slack for glyph edges.
    EXPECT_GT(right, plain->fontMetrics().horizontalAdvance("<b>x</b") - 2);
}

TEST(ElidedLabelTest, AnElidedLabelEndsInTheEllipsisAndKeepsOneLine) {
    ElidedLabel label("一段很长的标题文字，放不下就截断");
    label.resize(80, 18);
    EXPECT_TRUE(label.elided());
    EXPECT_TRUE(label.shown_text().endsWith(QChar(0x2026)));
    // A minimum width of 0 lets a layout squeeze the label to any width, with eliding taking up
    // the loss.
    EXPECT_EQ(label.minimumSizeHint().width(), 0);
    ElidedLabel multi("line one\nline two");
    EXPECT_EQ(multi.text(), "line one line two");
    EXPECT_EQ(multi.sizeHint().height(), 18);
}

// Counts the rows of each 18 px band that hold ink, and whether a band holds colour.
struct Band {
    // At most 18 per band: a row counts once, however many of its pixels are inked.
    int ink_rows = 0;
    bool coloured = false;
};

TEST(TextLinesTest, CjkLatinAndColourEmojiDrawGlyphsOn18PxLines) {
    const TextLines lines(QStringLiteral("汉\na\n👍"), font_fallback_list(), 18, 200, true);
    // Three lines of 18 px make 54 rows, so y / 18 below gives a band index from 0 to 2.
    // Assertions stop the test here if that layout does not hold.
    ASSERT_EQ(lines.line_count(), 3);
    ASSERT_EQ(lines.size().height(), 54);
    QImage image(200, 54, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is saved and read.
        QPainter painter(&image);
        painter.setFont(font_fallback_list());
        lines.paint(painter, QPointF(0, 0), Qt::black);
    }
    // Saved ahead of the checks, so the picture is there to look at when one fails.
    image.save(
        QString::fromStdString((mirvok::testing::gallery_dir() / "glyph-lines.png").string()));
    Band bands[3];
    for (int y = 0; y < 54; ++y) {
        bool ink = false;
        for (int x = 0; x < 200; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (rgb(c) != 0xFFFFFF) {
                ink = true;
                // Smoothed black text gives greys with no saturation. The brightness limit is
                // needed too, because tiny channel differences look saturated in near-black: (10,
                // 5, 5) has saturation 127 but value 10.
                if (c.hsvSaturation() > 80 && c.value() > 60) {
                    bands[y / 18].coloured = true;
                }
            }
        }
        bands[y / 18].ink_rows += ink;
    }
    EXPECT_GT(bands[0].ink_rows, 6) << "汉";
    EXPECT_GT(bands[1].ink_rows, 3) << "a";
    EXPECT_GT(bands[2].ink_rows, 6) << "👍";
    EXPECT_FALSE(bands[0].coloured);
    EXPECT_FALSE(bands[1].coloured);
    EXPECT_TRUE(bands[2].coloured) << "the thumb is drawn from the colour emoji font";
    // The baseline stays where the main font puts it, whatever the line's glyphs.
    EXPECT_EQ(lines.position_at({1, 18 + 9}), 2);
    EXPECT_EQ(lines.position_at({1, 36 + 9}), 4);
}

TEST(ButtonTest, ALoadingButtonIgnoresClicksAndAnEnabledOneTakesThem) {
    QWidget window;
    auto* button = with_button_text(new Button(ButtonLook::Emphasised, &window), "发送");
    button->setGeometry(0, 0, 100, 32);
    window.show();
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(button, Qt::LeftButton, {}, {50, 16});
    EXPECT_EQ(clicks, 1);
    button->set_loading(true);
    QTest::mouseClick(button, Qt::LeftButton, {}, {50, 16});
    // Space also activates a focused button, so loading has to block the keyboard as well as the
    // mouse.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    // Loading is switched off first, so the last click is stopped by the disabled state alone.
    button->set_loading(false);
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton, {}, {50, 16});
    EXPECT_EQ(clicks, 1);
}

TEST(ButtonTest, ALongLabelIsElidedAt13Px) {
    Button button(ButtonLook::Default);
    with_button_text(&button, "一个非常非常长的按钮标签文字");
    button.resize(90, 32);
    EXPECT_TRUE(button.shown_label().endsWith(QChar(0x2026)));
    // label() keeps the full text while only shown_label() is shortened, so widening the button
    // can bring the rest back.
    EXPECT_EQ(button.label(), "一个非常非常长的按钮标签文字");
    EXPECT_EQ(button.sizeHint().height(), 32);
    EXPECT_EQ(button.font().pixelSize(), 13);
}

TEST(SpinnerTest, TheArcTurnsOnceIn800Ms) {
    // The time is passed in as a number, so frames are compared exactly without waiting on a
    // timer.
    const auto frame = [](qint64 ms) {
        QImage image(24, 24, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paint_spinner(painter, QRectF(0, 0, 24, 24), Qt::black, ms);
        return image;
    };
    EXPECT_EQ(frame(0), frame(800));
    EXPECT_EQ(frame(200), frame(1000));
    // Without these two checks an arc that never moved would pass the ones above. At 200 ms it has
    // made a quarter turn, at 400 ms half a turn.
    EXPECT_NE(frame(0), frame(200));
    EXPECT_NE(frame(0), frame(400));
}

}  // namespace
}  // namespace mirvok::components
