// The gallery: every building block, label, bubble case, icon, avatar and search state drawn in
// light and dark to build/<preset>/gallery/*.png, and one table of what must hold in the
// pictures, written beside them (checks-<sheet>-<mode>.txt) and asserted row by row.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bubble_part_fixtures.hpp"
#include "mirvok-components/appearance.hpp"
#include "mirvok-components/bot_badge.hpp"
#include "mirvok-components/burst_spinner.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-components/display/avatar.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/divided_section.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/form/field.hpp"
#include "mirvok-components/form/search_input.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/layout/page.hpp"
#include "mirvok-components/layout/popup.hpp"
#include "mirvok-components/layout/row.hpp"
#include "mirvok-components/menu_item_with_icon.hpp"
#include "mirvok-components/message_bubble.hpp"
#include "mirvok-components/profile_gender_option.hpp"
#include "mirvok-components/typography.hpp"
#include "testing/build_paths.hpp"
#include "widget_helpers.hpp"

namespace mirvok::components {
namespace {

using namespace test;

// Creates the folder on each call, which does nothing when it is already there, so pictures and
// check files can be written in any order.
QString gallery_path(const QString& name) {
    const QString folder = QString::fromStdString(mirvok::testing::gallery_dir().string());
    QDir().mkpath(folder);
    return folder + "/" + name;
}

// The mask drops the alpha byte, so 0xFF1A2332 gives "0x1A2332". That is 8 characters and the
// terminating zero, well within the buffer.
std::string hex(QRgb value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", value & 0xFFFFFFu);
    return text;
}

// One row of the table: what must hold, whether it does, and what was seen.
struct Row {
    // Names the row both in the text file and in the failure message, so it should be telling on
    // its own.
    std::string what;
    bool holds;
    std::string seen;
};

// Runs each test once in light and once in dark; the parameter is true for dark. A test builds its
// widgets, saves a picture and records rows through the `check` methods, which never assert
// themselves. `TearDown` writes and asserts the rows, so one that does not hold neither stops the
// test nor keeps later rows out of the file.
class GalleryTest : public ::testing::TestWithParam<bool> {
  protected:
    // The appearance has to be set before a test body starts, as that reads `current_theme()` both
    // to draw and to get the expected colours.
    void SetUp() override { apply_appearance(dark()); }
    void TearDown() override {
        // The name of a parameterised test is "Blocks/Dark"; the part before the slash is the
        // sheet, which gives "checks-Blocks-dark.txt". A slash left in the name would point into
        // another folder.
        const QString sheet =
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())
                .section('/', 0, 0);
        QFile file(gallery_path(QString("checks-%1-%2.txt").arg(sheet, mode())));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        QTextStream out(&file);
        for (const Row& r : rows_) {
            out << (r.holds ? "ok   " : "FAIL ") << r.what.c_str() << " — " << r.seen.c_str()
                << "\n";
            // An expectation, not an assertion, so that the loop goes on and writes the remaining
            // rows after one that fails.
            EXPECT_TRUE(r.holds) << r.what << ": " << r.seen;
        }
        // The appearance outlives the test, so the next one starts from light again.
        apply_appearance(false);
    }

    bool dark() const { return GetParam(); }
    QString mode() const { return dark() ? "dark" : "light"; }

    // Records the row and lets the test go on, whatever `holds` is. A test that needs a pointer to
    // be non-null must therefore guard each later use itself, as the title checks do.
    void check(std::string what, bool holds, std::string seen) {
        rows_.push_back({std::move(what), holds, std::move(seen)});
    }
    // The tolerance of 2 allows for rounding when colours are blended. On failure both colours are
    // shown, without alpha.
    void check_color(std::string what, QColor seen, QRgb expected, int tolerance = 2) {
        check(std::move(what), near(seen, expected, tolerance),
              hex(rgb(seen)) + " vs " + hex(expected));
    }
    void check_size(std::string what, int seen, int expected) {
        check(std::move(what), seen == expected, std::to_string(seen) + " px");
    }
    void check_at_least(std::string what, int seen, int least) {
        check(std::move(what), seen >= least, std::to_string(seen) + " px");
    }

    // Without alpha, so that a role can stand beside plain 0xRRGGBB literals.
    QRgb role(Role r) const { return current_theme().rgb(r) & 0xFFFFFF; }

    // A failed assertion here leaves only this helper: the test is marked as failed but still goes
    // on to its checks. The same holds for `show`.
    void save(const QImage& image, const char* sheet) {
        ASSERT_TRUE(image.save(gallery_path(QString("%1-%2.png").arg(sheet, mode()))));
    }

    // Waits for the window to be exposed and then runs the pending events, so that layouts are
    // settled before a test reads geometry or takes a picture.
    static void show(QWidget* w) {
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QApplication::processEvents();
    }

    // In the order of the checks, which is also the order in the file.
    std::vector<Row> rows_;
};

// Fills one page with the kit's blocks, shows it, takes a single picture and then reads all
// colours from that picture. The widgets belong to `root` through its layouts, so the plain
// pointers stay valid until the end of the test.
TEST_P(GalleryTest, Blocks) {
    std::unique_ptr<Box> root(themed_root());
    root->resize(560, 900);
    auto* page = page_body("gallery-page");
    root->add(page, true);
    Box* body = page->body();

    Box* card = card_box();
    card->add(body_text("卡片中的正文，13 px 的文字排在 18 px 的行上。Body text in a card."));
    card->add(muted_text("次要说明文字 muted text"));
    body->add(card);

    Box* plain_row = list_row("conversation-row-1", false);
    plain_row->add(round_avatar("alice"));
    plain_row->add(selectable_text("row-title-1", "Alice 的会话"), true);
    Box* selected_row = list_row("conversation-row-2", true);
    selected_row->add(round_avatar("张三"));
    selected_row->add(selectable_text_named_id("row-title", 2, "张三 · 已选中的会话行"), true);
    body->add(plain_row);
    body->add(selected_row);

    Box* labeled = labeled_row("通知声音");
    labeled->add(new ElidedLabel("默认"));
    body->add(labeled);
    body->add(form_field("账号", new QLineEdit("mirvok-user")));
    auto* send = with_button_text(new Button(ButtonLook::Emphasised), "发送");
    body->add(input_with_action_button(new QLineEdit("一条很长的输入内容会被截断"), send));
    body->add(loading_hint("正在加载…"));

    // One button for each look and state, for the eye: these appear in the picture, but no row
    // checks them.
    Box* buttons = row_with_gap();
    buttons->add(with_button_text(new Button(ButtonLook::Default), "默认"));
    buttons->add(with_button_text(new Button(ButtonLook::Ghost), "取消"));
    buttons->add(with_button_text(new Button(ButtonLook::Emphasised), "确认"));
    buttons->add(with_button_text(new Button(ButtonLook::Selected), "已选"));
    auto* disabled = with_button_text(new Button(ButtonLook::Emphasised), "禁用");
    disabled->setEnabled(false);
    buttons->add(disabled);
    auto* loading = with_button_text(new Button(ButtonLook::Default), "保存中");
    loading->set_loading(true);
    buttons->add(loading);
    auto* icon_button = with_button_text(new Button(ButtonLook::Ghost), "刷新");
    icon_button->set_icon(app_icon_svg(18), rem(1));
    buttons->add(icon_button);
    body->add(buttons);

    Box* avatars = new Box(BoxStyle{.direction = Qt::Horizontal, .gap = rem(0.5)});
    std::vector<RoundAvatar*> shown;
    // Letters from an empty name, Latin, Chinese, an emoji with a skin tone modifier followed by a
    // letter, and bytes that are not valid UTF-8. The last literal is split because a hex escape
    // takes every hex digit after it: "b", "a" and "d" would become part of the number.
    for (const char* name : {"", "alice", "张三", "👍🏽x",
                             "\xFF"
                             "bad"}) {
        shown.push_back(round_avatar(name));
        avatars->add(shown.back());
    }
    avatars->add_stretch();
    body->add(avatars);

    SearchInput* empty = search_input("clear-directory-filter", "清除通讯录搜索");
    SearchInput* spaces = search_input("clear-conversation-filter", "清除会话搜索");
    SearchInput* typed = search_input("clear-message-search", "清除搜索关键词");
    // Two spaces count as text: the clear button follows what is in the field, not its trimmed
    // value.
    spaces->setText("  ");
    typed->setText("张三");
    body->add(empty);
    body->add(spaces);
    body->add(typed);
    // Takes the height left over in the page, so that the blocks above are not stretched to fill
    // it.
    body->add_stretch();

    show(root.get());
    // The picture is in the root's coordinates, hence the `mapTo` in every sample below.
    const QImage image = picture(root.get());
    save(image, "blocks");

    check_at_least("list row height", plain_row->height(), 62);
    // 3 px in from the top right corner, away from the avatar and the title at the left.
    check_color("list row fill (plain) is the page",
                image.pixelColor(plain_row->mapTo(root.get(), QPoint(plain_row->width() - 3, 3))),
                role(Role::Background));
    check_color(
        "list row fill (selected)",
        image.pixelColor(selected_row->mapTo(root.get(), QPoint(selected_row->width() - 3, 3))),
        role(Role::ListActiveBackground));
    // Half-way down the left edge, clear of the rounded corners: x = 0 is the border, and 4 px
    // further in is the fill, still left of the text.
    const QPoint card_left = card->mapTo(root.get(), QPoint(0, card->height() / 2));
    check_color("card border", image.pixelColor(card_left), role(Role::Border));
    check_color("card fill", image.pixelColor(card_left + QPoint(4, 0)),
                role(Role::SidebarBackground));
    check_color("page background", image.pixelColor(2, 2), role(Role::Background));
    for (RoundAvatar* a : shown) {
        // Centre column, 3 px down: inside the 42 px circle but above its letter.
        const QPoint top = a->mapTo(root.get(), QPoint(21, 3));
        check_size("avatar size " + a->letter().toStdString(), a->width(), 42);
        check_color("avatar fill " + a->letter().toStdString(), image.pixelColor(top),
                    role(Role::PrimaryBackground));
        // (1, 1) lies about 28 px from the centre at (21, 21), beyond the radius of 21, so the
        // accent must not show there. The wide tolerance of 30 demands a clear difference, not
        // just a slightly blended accent.
        check("avatar corner outside the circle " + a->letter().toStdString(),
              !near(image.pixelColor(a->mapTo(root.get(), QPoint(1, 1))),
                    role(Role::PrimaryBackground), 30),
              hex(rgb(image.pixelColor(a->mapTo(root.get(), QPoint(1, 1))))));
    }
    check("search: empty has no clear button", !empty->clear_button()->isVisible(), "");
    check("search: spaces show the clear button", spaces->clear_button()->isVisible(), "");
    check("search: text shows the clear button", typed->clear_button()->isVisible(), "");
}

// The same rows as virtual lists draw them, painted straight into an image without widgets.
TEST_P(GalleryTest, ListRowStatesInPaintForm) {
    QImage image(360, 4 * 62, QImage::Format_ARGB32);
    image.fill(current_theme().color(Role::Background));
    {
        // The painter lives in its own scope and is finished before the image is saved and
        // sampled.
        QPainter painter(&image);
        const char* names[] = {"plain", "hovered", "selected", "selected and hovered"};
        for (int i = 0; i < 4; ++i) {
            const QRect row(0, i * 62, 360, 62);
            // The index holds both states: odd rows are hovered, rows from 2 on are selected. That
            // gives plain, hovered, selected and both, in the order of `names`.
            paint_list_row(painter, row, i % 2 == 1, i >= 2);
            // 10 px above and below centre the 42 px avatar in the 62 px row. The text starts at
            // 66, 12 px after the avatar, and its rect ends at 346, so the samples at x = 350 meet
            // nothing but the row's fill.
            paint_round_avatar(painter, QRect(12, row.y() + 10, 42, 42), avatar_letter(names[i]));
            painter.setPen(current_theme().color(Role::Foreground));
            painter.setFont(font_fallback_list());
            painter.drawText(QRect(66, row.y(), 280, 62), Qt::AlignVCenter, names[i]);
        }
    }
    save(image, "list-rows");
    check_color("row plain", image.pixelColor(350, 5), role(Role::Background));
    check_color("row hovered", image.pixelColor(350, 62 + 5), role(Role::ListHoverBackground));
    check_color("row selected", image.pixelColor(350, 124 + 5), role(Role::ListActiveBackground));
    check_color("row selected keeps its fill when hovered", image.pixelColor(350, 186 + 5),
                role(Role::ListActiveBackground));
}

// Follows one popup through its life: first in a narrow window with a button beneath it, then in a
// wide one, then with a fixed height, and last its deletion. The steps share one host, so each
// starts from the window size the one before has left.
TEST_P(GalleryTest, PopupOverTheWindow) {
    std::unique_ptr<Box> host(themed_root());
    host->resize(600, 420);
    auto* beneath = with_button_text(new Button(ButtonLook::Default, host.get()), "下面的按钮");
    // The button is a plain child of the host outside its layout, so it keeps this place while the
    // popup is open and the host changes size.
    beneath->setGeometry(8, 8, 120, 32);
    int beneath_clicks = 0;
    QObject::connect(beneath, &QAbstractButton::clicked, [&] { ++beneath_clicks; });

    // 720 is an upper limit. In the 600 px window the panel gets 552, in the 1,200 px window it
    // stops at 720.
    FloatingPanel* panel = floating_panel(720);
    Box* title_bar = popup_title_bar(
        QString("一个很长很长的弹窗标题，放在关闭按钮旁边时需要截断显示省略号。").repeated(2));
    Button* close = close_icon_button("close-forward-dialog", "关闭");
    title_bar->add(close);
    panel->add(title_bar);
    panel->add(body_text("弹窗的正文。Panel body text that wraps inside the floating panel."));
    Box* footer = action_footer();
    footer->add(with_button_text(new Button(ButtonLook::Ghost), "取消"));
    footer->add(with_button_text(new Button(ButtonLook::Emphasised), "确认"));
    panel->add(footer);
    PopupBackdrop* backdrop = popup_backdrop(host.get(), panel);
    // A `QPointer` turns null when its object is destroyed, so it can still be asked after the
    // panel has gone; `panel` itself would dangle by then.
    const QPointer<FloatingPanel> panel_alive(panel);
    show(host.get());
    const QImage image = picture(host.get());
    save(image, "popup");

    check_size("panel width in a 600 px window", panel->width(), 552);
    check_at_least("title bar height", title_bar->height(), 48);
    auto* title = find<ElidedLabel>(title_bar, "title");
    // The order of the conditions matters: `title` is tested first, as `find` may have found
    // nothing. 0x2026 is the ellipsis character, which must end the text, and the label must end
    // left of the close button.
    check("title elided beside the close button",
          title != nullptr && title->elided() && title->shown_text().endsWith(QChar(0x2026)) &&
              title->geometry().right() < close->geometry().left(),
          title != nullptr ? title->shown_text().toStdString() : "no title");
    check("close button 40 px, round, ghost",
          close->size() == QSize(40, 40) && close->look() == ButtonLook::Ghost &&
              close->toolTip() == "关闭" && close->accessibleName() == "关闭",
          std::to_string(close->width()) + "x" + std::to_string(close->height()));
    // Literals for each mode instead of a computed blend, so a change of the page background or of
    // the backdrop needs new values here. The sample at x = 590 lies right of the panel, which is
    // centred and ends at about 575.
    const QRgb dimmed = dark() ? 0x0F161D : 0xA3A5A7;
    check_color("backdrop over the background", image.pixelColor(590, 200), dimmed, 2);
    // `geometry()` is relative to the panel's parent, while the samples are taken in the window's
    // picture; the two agree because the parent starts at the window's origin.
    const QRect p = panel->geometry();
    check_color("panel border", image.pixelColor(p.left(), p.center().y()), role(Role::Border));
    check_color("panel fill", image.pixelColor(p.left() + 6, p.center().y()),
                role(Role::SidebarBackground));
    const QColor under = image.pixelColor(p.center().x(), p.bottom() + 6);
    // Adds up the three channels as a simple measure of brightness. In light mode the dimmed page
    // gives 163 + 165 + 167 = 495, so the pixel 6 rows below the panel must stay under 493; in
    // dark mode the sum is 66 and the limit 64.
    const auto sum = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); };
    check("panel shadow below the panel", sum(under.rgb()) < sum(dimmed) - 2, hex(rgb(under)));
    check("footer border on top",
          near(image.pixelColor(footer->mapTo(host.get(), QPoint(20, 0))), role(Role::Border)),
          hex(rgb(image.pixelColor(footer->mapTo(host.get(), QPoint(20, 0))))));

    // Sent to the window and not to the button, so that Qt itself finds the widget under the
    // point. A click sent straight to the button would arrive even if the backdrop swallowed
    // presses.
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, beneath->geometry().center());
    check("a press outside the panel reaches the button beneath", beneath_clicks == 1,
          std::to_string(beneath_clicks) + " clicks");

    host->resize(1200, 700);
    QApplication::processEvents();
    check_size("panel width in a 1,200 px window", panel->width(), 720);
    // The centre of a `QRect` is rounded to whole pixels: a panel from 240 to 959 has its centre
    // at 599, not 600, so 1 px of difference is allowed.
    check("panel centred", std::abs(panel->geometry().center().x() - 600) <= 1,
          std::to_string(panel->geometry().center().x()));
    // A panel given a fixed height (a share of the window) is centred by that height, not by
    // its content's.
    panel->setFixedHeight(560);
    host->resize(1200, 640);
    QApplication::processEvents();
    // 560 px in a window of 640 leaves 40 above and below, which puts the centre at 319 after
    // rounding.
    check("fixed-height panel centred down",
          panel->height() == 560 && std::abs(panel->geometry().center().y() - 320) <= 1,
          std::to_string(panel->geometry().top()) + "+" + std::to_string(panel->height()));
    // Deleting a `QObject` deletes its children and takes it off its parent's list, so the host
    // does not delete the backdrop again at the end of the test.
    delete backdrop;
    check("the panel goes with its backdrop", panel_alive.isNull(), "");
}

// Places a header with a long title above one without a title, at the same width. Both must be 56
// px high with the close button in the same spot, so that it does not jump between popups.
TEST_P(GalleryTest, HeadersWithAndWithoutTitle) {
    std::unique_ptr<Box> root(themed_root());
    root->resize(420, 140);
    Box* titled = popup_header(QString("媒体播放器 · 一个很长很长很长的文件名称需要截断显示.mp4"));
    titled->add(close_icon_button("close-player", "关闭"));
    Box* bare = popup_header(std::nullopt);
    bare->add(close_icon_button("close-utility", "关闭"));
    root->add(titled);
    root->add(bare);
    root->add_stretch();
    show(root.get());
    save(picture(root.get()), "headers");
    check_size("header height with a title", titled->height(), 56);
    check_size("header height without a title", bare->height(), 56);
    auto* close_titled = find<Button>(titled, "close-player");
    auto* close_bare = find<Button>(bare, "close-utility");
    // Each geometry is relative to its own header, so the two can be compared directly although
    // one header stands below the other.
    check("buttons keep their place with and without a title",
          close_titled->geometry() == close_bare->geometry(),
          std::to_string(close_titled->x()) + " vs " + std::to_string(close_bare->x()));
    auto* title = find<ElidedLabel>(titled, "title");
    check("header title elided", title != nullptr && title->elided(), "");
}

// Lays out all cases first, since the image's height depends on them, then paints them in one
// column and checks the picture and the layouts. Bubbles and layouts stay in two vectors with the
// same index.
TEST_P(GalleryTest, Bubbles) {
    constexpr int kWidth = 640;
    struct Case {
        const char* name;
        std::function<MessageBubble()> make;
    };
    const bool d = dark();
    // The checks below and the choice of side find their case by its index: 0 other, 1 own, 2 with
    // content, 4 bare, 6 long, 7 selected. A new case belongs at the end; in the middle it would
    // shift them.
    const std::vector<Case> cases = {
        {"other", [d] { return MessageBubble("别人发来的消息", false, d); }},
        {"own", [d] { return MessageBubble("我发出的消息 👍", true, d); }},
        {"with content",
         [d] {
             // The setters return the bubble for chaining, but the lambda returns the local `b`,
             // which can be moved out.
             MessageBubble b("图片说明", true, d);
             b.set_content(swatch("image", 160, 90, 0x7FB3D5));
             return b;
         }},
        {"sender, trailing, reactions",
         [d] {
             MessageBubble b("带发送者和编辑标记的消息", false, d);
             b.set_top(std::make_unique<TextPart>("sender", "张三", TextStyle{.weight = 600}))
                 .set_text_trailing(std::make_unique<TextPart>(
                     "edited", "已编辑",
                     TextStyle{.size_px = 11, .line_px = 14, .color = Role::MutedForeground}))
                 .set_content_extra(swatch("reactions", 60, 20, 0xF5B041));
             return b;
         }},
        {"bare",
         [d] {
             MessageBubble b("无边框的贴纸", false, d, true);
             b.set_content(swatch("sticker", 96, 96, 0xAF7AC5));
             return b;
         }},
        {"quote and footer",
         [d] {
             MessageBubble b("回复一条消息", true, d);
             b.set_above(swatch("quote", 220, 28, 0xA9CCE3))
                 .set_below(std::make_unique<FooterRow>(
                     std::make_unique<TextPart>("status", "已读",
                                                TextStyle{.color = Role::MutedForeground}),
                     std::make_unique<TextPart>("time", "12:30",
                                                TextStyle{.color = Role::MutedForeground})));
             return b;
         }},
        {"long",
         [d] {
             return MessageBubble(
                 QString("很长的消息会在百分之八十二的宽度处换行。A long message wraps. ")
                     .repeated(6),
                 false, d);
         }},
        {"selected",
         [d] {
             MessageBubble b("可以选择的文字 selectable text", false, d);
             b.set_selectable("message-body-9");
             return b;
         }},
    };
    std::vector<MessageBubble> bubbles;
    std::vector<BubbleLayout> layouts;
    int height = 8;
    for (const Case& c : cases) {
        bubbles.push_back(c.make());
        layouts.push_back(bubbles.back().layout(kWidth - 16));
        // 12 px between the bubbles. The paint loop below takes the same steps from the same start
        // of 8, so both have to change together.
        height += layouts.back().size.height() + 12;
    }
    QImage image(kWidth, height, QImage::Format_ARGB32);
    image.fill(current_theme().color(Role::Background));
    std::vector<QPoint> origins;
    {
        QPainter painter(&image);
        int y = 8;
        for (std::size_t i = 0; i < bubbles.size(); ++i) {
            // Own bubbles end 8 px before the right edge, the others start 8 px from the left. The
            // indices repeat which cases pass `true` as the second argument of `MessageBubble`.
            const bool own = i == 1 || i == 2 || i == 5;
            const QPoint origin(own ? kWidth - 8 - layouts[i].size.width() : 8, y);
            origins.push_back(origin);
            // Only the last case is given a selection: the first 7 characters, which is its
            // Chinese part.
            bubbles[i].paint(painter, origin, layouts[i], i == 7 ? TextRange{0, 7} : TextRange{});
            y += layouts[i].size.height() + 12;
        }
    }
    save(image, "bubbles");

    // Returns the whole frame rect, moved from the bubble's coordinates to those of the image.
    const auto frame_left = [&](std::size_t i) { return layouts[i].frame.translated(origins[i]); };
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}}) {
        const bool own = i == 1;
        const QRect f = frame_left(i);
        const BubbleColors colors = message_bubble_color(d, own);
        // 5 px in and 4 px down is past the border but still in the padding, before any text. The
        // border is read half-way down, clear of the rounded corners.
        check_color(std::string(cases[i].name) + " bubble fill",
                    image.pixelColor(f.left() + 5, f.top() + 4), rgb(colors.background));
        check_color(std::string(cases[i].name) + " bubble border",
                    image.pixelColor(f.left(), f.center().y()), rgb(bubbles[i].border_color()));
    }
    // Indexed by dark first, then own. The loop above compares the picture with what the colour
    // functions return; this one pins those functions to fixed values, so a change on both sides
    // at once is noticed too.
    const QRgb fills[2][2] = {{0xFFFFFF, 0xDFF1CC}, {0x233242, 0x2B493D}};
    const QRgb borders[2][2] = {{0xC6D4E1, 0xB0C99D}, {0x3C4F62, 0x45675A}};
    for (const bool own : {false, true}) {
        check("bubble colours " + std::string(own ? "own" : "other"),
              rgb(message_bubble_color(d, own).background) == fills[d][own] &&
                  rgb(MessageBubble("x", own, d).border_color()) == borders[d][own],
              hex(rgb(message_bubble_color(d, own).background)));
    }
    // The 1 px border is taken off, which leaves the padding alone.
    check_size("padding with text alone", layouts[0].body.top() - layouts[0].frame.top() - 1, 7);
    check_size("padding with content", layouts[2].body.top() - layouts[2].frame.top() - 1, 4);
    const QRect bare = frame_left(4);
    int framed = 0;
    for (int y = bare.top(); y <= bare.bottom(); ++y) {
        for (int x = bare.left(); x <= bare.right(); ++x) {
            const QRgb c = rgb(image.pixelColor(x, y));
            // Index 0 because the bare bubble is someone else's. The page shows through it and is
            // counted as well, so neither the page nor the sticker may have one of these two
            // colours.
            framed += c == borders[d][0] || c == fills[d][0];
        }
    }
    check("bare bubble unframed", framed == 0, std::to_string(framed) + " frame pixels");
    // For a width of 624 the bubble may be 437 to 511 px wide. The lower bound catches a text that
    // wraps too early.
    check("long bubble within 82 %",
          layouts[6].size.width() <= static_cast<int>((kWidth - 16) * 0.82) &&
              layouts[6].size.width() > (kWidth - 16) * 0.7,
          std::to_string(layouts[6].size.width()) + " px");
    // Near the top left of the first line, inside the selected range and above most of the ink of
    // the first character.
    const QRect body = layouts[7].body.translated(origins[7]);
    check_color("selection highlight in the body",
                image.pixelColor(body.left() + 3, body.top() + 1), role(Role::Selection));
}

TEST_P(GalleryTest, Icons) {
    constexpr int kCell = 32;
    const int sizes[] = {16, 20, 24};
    // The image is as wide as the app icons need, so the menu icons below fit only while there are
    // no more of them than that.
    const int columns = kAppIconCount;
    QImage image(8 + columns * kCell, 8 + 6 * kCell, QImage::Format_ARGB32);
    image.fill(current_theme().color(Role::Background));
    const QColor ink = current_theme().color(Role::Foreground);
    {
        QPainter painter(&image);
        for (int s = 0; s < 3; ++s) {
            for (int n = 0; n < kAppIconCount; ++n) {
                // Rows 0 to 2 hold the app icons at 16, 20 and 24 px, rows 3 to 5 the menu icons.
                // App icon 2 at 20 px, for example, starts at x = 8 + 2 * 32 = 72 and y = 8 + 32 =
                // 40.
                paint_icon(painter, QRect(8 + n * kCell, 8 + s * kCell, sizes[s], sizes[s]),
                           app_icon_svg(n), ink);
            }
            for (int n = 0; n < kMenuIconCount; ++n) {
                paint_icon(painter, QRect(8 + n * kCell, 8 + (3 + s) * kCell, sizes[s], sizes[s]),
                           menu_icon_svg(n), ink);
            }
        }
    }
    save(image, "icons");
    int foreign = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Every pixel lies between the background and the ink.
            const QColor bg = current_theme().color(Role::Background);
            // Smooth edges blend ink and page, so each channel must lie between the two, give or
            // take 2 for rounding. A page value of 240 and an ink value of 30 allow 28 to 242.
            // Taking the smaller and the larger value makes this work in dark mode too, where the
            // ink is the lighter one.
            const auto between = [](int v, int a, int b) {
                return v >= std::min(a, b) - 2 && v <= std::max(a, b) + 2;
            };
            // A pixel counts once, however many of its channels are out of range.
            foreign += !(between(c.red(), bg.red(), ink.red()) &&
                         between(c.green(), bg.green(), ink.green()) &&
                         between(c.blue(), bg.blue(), ink.blue()));
        }
    }
    check("icons draw only in the asked colour over the page", foreign == 0,
          std::to_string(foreign) + " foreign pixels");
}

TEST_P(GalleryTest, SmallWidgets) {
    std::unique_ptr<Box> root(themed_root());
    root->resize(360, 420);
    auto* page = page_body("small-widgets-page");
    root->add(page, true);
    Box* body = page->body();

    QWidget* menu_row = render_menu_item_with_icon("复制文字", 1, nullptr);
    body->add(menu_row);
    Box* section = divided_section();
    section->add(body_text("分组中的联系人"));
    Box* member = row_with_gap();
    member->add(body_text("机器人"));
    QWidget* badge = bot_badge();
    member->add(badge);
    member->add_stretch();
    section->add(member);
    body->add(section);
    Box* sexes = row_with_gap();
    // The first argument is the button's own value, the third the saved one. With 1 saved, the
    // second button is emphasised and the first stays plain.
    Button* female = profile_gender_option(0, "女", 1, {});
    Button* male = profile_gender_option(1, "男", 1, {});
    sexes->add(female);
    sexes->add(male);
    sexes->add_stretch();
    body->add(sexes);
    // White strokes need a dark ground in both modes.
    Box* stage = new Box(BoxStyle{.padding = QMargins(4, 4, 4, 4), .fixed_fill = 0xFF1A2332});
    // The start lies 700 ms back, so the picture shows the spinner at least that far into its
    // animation and not at its first frame.
    auto* spinner = new BurstSpinner(SpinnerClock::now() - std::chrono::milliseconds(700));
    stage->add(spinner);
    Box* stage_row = row_with_gap();
    stage_row->add(stage);
    // Takes the free width of the row, so that the dark ground stays close around the spinner.
    stage_row->add_stretch();
    body->add(stage_row);
    body->add_stretch();

    show(root.get());
    const QImage image = picture(root.get());
    save(image, "small-widgets");

    check_at_least("menu item height", menu_row->height(), kMenuItemMinHeight);
    const QPoint section_top = section->mapTo(root.get(), QPoint(section->width() / 2, 0));
    check_color("divided section top border", image.pixelColor(section_top), role(Role::Border));
    // The last row of the section must be plain page: the line belongs to the top edge only.
    check_color("divided section has no bottom border",
                image.pixelColor(section->mapTo(
                    root.get(), QPoint(section->width() / 2, section->height() - 1))),
                role(Role::Background));
    QColor accent = current_theme().color(Role::PrimaryBackground);
    const QColor page_fill = current_theme().color(Role::Background);
    // Blends one channel of the accent over the page. At an opacity of 0.12, an accent of 200 over
    // a page of 100 gives 24 + 88 = 112.
    const auto mix = [&](int a, int b) {
        return static_cast<int>(
            std::lround(a * kBotBadgeFillOpacity + b * (1 - kBotBadgeFillOpacity)));
    };
    const QRgb badge_fill =
        qRgb(mix(accent.red(), page_fill.red()), mix(accent.green(), page_fill.green()),
             mix(accent.blue(), page_fill.blue()));
    // 2 px in at half height is the badge's fill before its text starts. The tolerance is 3 here
    // because the expected value is itself rounded.
    check_color("bot badge fill: the accent at 0.12",
                image.pixelColor(badge->mapTo(root.get(), QPoint(2, badge->height() / 2))),
                badge_fill, 3);
    check("bot badge does not shrink", badge->width() >= badge->sizeHint().width(),
          std::to_string(badge->width()) + " px");
    check_color("saved sex emphasised",
                image.pixelColor(male->mapTo(root.get(), QPoint(4, male->height() / 2))),
                role(Role::ButtonPrimaryBackground));
    check("other sex plain", female->look() == ButtonLook::Default, "");
    check_size("spinner side", spinner->width(), kBurstSpinnerSide);
    int inked = 0;
    for (int y = 0; y < spinner->height(); ++y) {
        for (int x = 0; x < spinner->width(); ++x) {
            const QColor c = image.pixelColor(spinner->mapTo(root.get(), QPoint(x, y)));
            // The red of the ground is 0x1A (26) and the limit 0x60 (96). White at the alpha of
            // the still rays, 0x52, comes to about 100 over this ground, so even the still picture
            // passes, while the bare ground does not.
            inked += c.red() > 0x60;
        }
    }
    check("spinner rays drawn in white", inked > 0, std::to_string(inked) + " light pixels");
}

// The generator's names end up in the test names, as in "Modes/GalleryTest.Blocks/Dark". They must
// be unique and made of letters, digits or underscores; `TearDown` cuts them off again to name the
// sheet.
INSTANTIATE_TEST_SUITE_P(Modes, GalleryTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace mirvok::components
