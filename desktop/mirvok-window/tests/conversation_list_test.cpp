// The conversation list on a window with the fake worker, offscreen: which rows show in which
// order, the row builder's parts and colours, the time labels, clicks and right presses, the
// pool of row widgets while scrolling, the wheel follow-up, and screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QTimeZone>
#include <QWheelEvent>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "conversation_fixture.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/text_selection.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/chat/conversation_list.hpp"
#include "mirvok-window/window_features.hpp"
#include "testing/build_paths.hpp"
#include "testing/workspace_pane.hpp"
#include "window_fixture.hpp"

namespace mirvok::window {
namespace {

using core::ConversationSummary;
using test::kGroup;
using test::kPeer;
using test::ScopedTimeZone;
using test::WindowFixture;
using K = core::WorkerRequestKind;

// Wednesday 18 March 2026, noon, UTC+8.
const QDate kToday(2026, 3, 18);

// Seconds of a local (UTC+8) date and time.
std::int64_t local_seconds(QDate date, QTime time) {
    // The date and time are first read as if they were UTC, then moved back eight hours, so the
    // result does not depend on the zone of the process and may be computed before a
    // ScopedTimeZone is in force. 00:30 on 18 March becomes 16:30 UTC on 17 March.
    return QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch() - 8 * 3600;
}

// Sets the key and title alone; unread count, pin, mute, preview and last activity keep their
// defaults until a test assigns them.
ConversationSummary summary(ConversationKey key, std::string title) {
    ConversationSummary row;
    row.key = std::move(key);
    row.title = std::move(title);
    return row;
}

// The length is passed along because a string_view need not end in a null character.
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Keeps the order of the shown rows, so comparing the result checks the filter and the ordering at
// once.
std::vector<std::string> titles(const ShownConversations& shown) {
    std::vector<std::string> out;
    for (const ConversationSummary& row : *shown.rows) {
        out.push_back(row.title);
    }
    return out;
}

// A signed-in window with its rows, and the list on it, shown at `size`.
struct ListFixture : WindowFixture {
    // Built late in the constructor, because it needs the chat window that open() brings up. As a
    // member of the derived struct it is destroyed before the WindowFixture base, so the list
    // never outlives the window state it was built on.
    std::unique_ptr<ConversationList> list;
    QString filter;
    bool icon_only = false;
    ScopedTimeZone tz{"CST-8"};

    // The zone member is set before this body runs, so the window and the list live in UTC+8 from
    // the start; in a POSIX zone string the sign is reversed, and CST-8 lies eight hours ahead of
    // UTC. The list is shown and its events processed before the first sync, so that sync works
    // with the real viewport size.
    explicit ListFixture(std::vector<ConversationSummary> rows = {}, QSize size = {320, 480}) {
        open();
        sign_in();
        chat().session.conversation_rows = std::move(rows);
        // Fixes the present at noon on kToday, so time labels do not change with the day the tests
        // run. It has to come before sync(), which takes its date from local_now().
        chat().set_wall_clock([] { return QDateTime(kToday, QTime(12, 0)); });
        list = std::make_unique<ConversationList>(chat(), chat().features().workspace,
                                                  chat().features().avatar_fetching);
        list->resize(size);
        list->show();
        QCoreApplication::processEvents();
        sync();
    }
    // One window sync of the list: rows, filter and today's date taken once.
    void sync() {
        // The icon-only flag goes in twice: shown_conversations uses it to ignore the filter, the
        // list uses it to pick the compact row form. Changes to the session, the filter or the
        // flag reach the rows in these tests through a call of this.
        list->sync(shown_conversations(chat().session.conversation_rows, filter, icon_only),
                   icon_only, chat().local_now().date());
        QCoreApplication::processEvents();
    }
    // Only rows in view have a widget, so a row that is filtered out or scrolled away is not
    // found. Throwing names the missing key and ends the test there, instead of going on with a
    // null pointer.
    ConversationRow& row(const ConversationKey& key) {
        ConversationRow* found = list->find_row(conversation_row_id(key));
        if (!found) {
            throw std::logic_error("row not in view: " + key.channel_id);
        }
        return *found;
    }
    template <class W>
    W* part(const ConversationKey& key, const char* name) {
        // Null when the row has no child of that object name; shows() allows for this, while
        // text() needs the part to exist.
        return row(key).findChild<W*>(QString::fromLatin1(name));
    }
    bool shows(const ConversationKey& key, const char* name) {
        QWidget* w = part<QWidget>(key, name);
        // Asks for visibility relative to the row, so the answer depends on the part and the
        // widgets between it and the row, not on whether the list or its window is on screen.
        return w && w->isVisibleTo(&row(key));
    }
    QString text(const ConversationKey& key, const char* name) {
        return part<components::ElidedLabel>(key, name)->text();
    }
    QImage grab_row(const ConversationKey& key) {
        ConversationRow& r = row(key);
        // A pending layout change would otherwise leave the parts at their old places in the
        // picture. The image has the size of the row, so a rectangle mapped to the row can be used
        // on it unchanged.
        r.layout()->activate();
        QImage image(r.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(components::current_theme().color(components::Role::Background));
        // With DrawChildren alone the window background is not drawn, so the theme background
        // filled in above stays wherever the row paints nothing itself.
        r.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

// Compares the summed channel differences, leaving alpha out. Differences of 4, 3 and 4 add up to
// 11 and count as near, 4, 4 and 4 add up to 12 and do not; this absorbs small rounding from
// blending.
bool colour_near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <
           12;
}

// One near pixel is enough, so a thin glyph or a rounded pill is found too. QRect's right() and
// bottom() name the last pixel inside, hence the inclusive loops; an empty rectangle yields false.
// The rectangle must lie within the image.
bool image_has(const QImage& image, const QRect& rect, const QColor& colour) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (colour_near(image.pixelColor(x, y), colour)) {
                return true;
            }
        }
    }
    return false;
}

// Looked up at each call, so the colour follows whichever theme is active at that moment.
QColor role(components::Role r) {
    return components::current_theme().color(r);
}

// ---------------------------------------------------------------------------------------------
// Shown rows and their order.

TEST(ShownConversations, FilterIsTrimmedLowerCasedSubstringOfTheLowerCasedTitle) {
    const std::vector<ConversationSummary> rows = {
        summary({"1", 1}, "xaby"), summary({"2", 1}, "AB"), summary({"3", 1}, "a b"),
        summary({"4", 2}, "xABy")};
    // The outer white space goes, the inner stays: " Ab " becomes "ab", which is in "xaby", "ab"
    // and "xaby" but not in "a b". The filter "a b" in turn finds only the title with the space.
    const struct {
        const char* filter;
        bool icon_only;
        std::vector<std::string> shown;
        bool filter_empty;
    } cases[] = {
        {" Ab ", false, {"xaby", "AB", "xABy"}, false},
        {"ab", false, {"xaby", "AB", "xABy"}, false},
        {"\u3000ab\u00a0\n", false, {"xaby", "AB", "xABy"}, false},  // Unicode white space
        {"a b", false, {"a b"}, false},
        {"", false, {"xaby", "AB", "a b", "xABy"}, true},
        {"   ", false, {"xaby", "AB", "a b", "xABy"}, true},
        {"zzz", false, {}, false},
        {"zzz", true, {"xaby", "AB", "a b", "xABy"}, false},  // icon-only filters nothing
        {" Ab ", true, {"xaby", "AB", "a b", "xABy"}, false},
    };
    for (const auto& c : cases) {
        const ShownConversations shown = shown_conversations(rows, q(c.filter), c.icon_only);
        EXPECT_EQ(titles(shown), c.shown) << c.filter << " icon-only " << c.icon_only;
        // This flag tells whether the trimmed filter is empty, not whether rows remain: "zzz"
        // leaves no rows and gives false, three spaces keep every row and give true. Icon-only
        // does not change it.
        EXPECT_EQ(shown.filter_empty, c.filter_empty) << c.filter;
        ASSERT_EQ(shown.keys->size(), shown.rows->size());
        // Keys and rows run in parallel, index by index; the range checks further down rely on
        // this when they look up a key by a visible row index.
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ((*shown.keys)[i], (*shown.rows)[i].key);
        }
    }
}

TEST(ShownConversations, FullUnicodeLowerCasing) {
    const std::vector<ConversationSummary> rows = {
        summary({"1", 1}, "ÄRGER"), summary({"2", 1}, "ΣΟΦΙΑ"), summary({"3", 1}, "项目群 Alpha")};
    // Lower-casing limited to ASCII would miss these: "äR" has to become "är" and be found in
    // "ärger", and the Greek capitals have to fold to the small letters of the filter.
    EXPECT_EQ(titles(shown_conversations(rows, QStringLiteral("äR"), false)),
              std::vector<std::string>{"ÄRGER"});
    EXPECT_EQ(titles(shown_conversations(rows, QStringLiteral("σοφ"), false)),
              std::vector<std::string>{"ΣΟΦΙΑ"});
    EXPECT_EQ(titles(shown_conversations(rows, QStringLiteral("群 al"), false)),
              std::vector<std::string>{"项目群 Alpha"});
    // Called directly, the arguments are the icon-only flag, the filter and the title. An empty
    // filter or the icon-only flag matches whatever the title is. The filters here are lower-case
    // already, and the title is lowered for the comparison, so "abc" is found in "xABCy".
    EXPECT_TRUE(item_matches_filter(false, {}, "anything"));
    EXPECT_TRUE(item_matches_filter(true, QStringLiteral("zz"), "anything"));
    EXPECT_TRUE(item_matches_filter(false, QStringLiteral("abc"), "xABCy"));
    EXPECT_FALSE(item_matches_filter(false, QStringLiteral("ab"), "a b"));
}

TEST(ShownConversations, PinnedFirstStableAndSafeAgainstLaterChanges) {
    std::vector<ConversationSummary> rows = {summary({"a", 1}, "a"), summary({"b", 1}, "b"),
                                             summary({"c", 2}, "c"), summary({"d", 1}, "d"),
                                             summary({"e", 2}, "e")};
    rows[1].pinned = true;  // b
    rows[3].pinned = true;  // d
    ShownConversations shown = shown_conversations(rows, {}, false);
    // Both groups keep their incoming order: the pinned b and d move to the front as b, d, and the
    // others follow as a, c, e.
    EXPECT_EQ(titles(shown), (std::vector<std::string>{"b", "d", "a", "c", "e"}));
    // The result holds copies: the session's rows may change before the next sync.
    rows.clear();
    // Asks for the storage to be released as well, so a result that still pointed into the vector
    // would not go on reading intact old rows.
    rows.shrink_to_fit();
    EXPECT_EQ(titles(shown), (std::vector<std::string>{"b", "d", "a", "c", "e"}));
    EXPECT_EQ((*shown.keys)[2], (ConversationKey{"a", 1}));
    const ShownConversations none = shown_conversations({}, {}, false);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none.filter_empty);
}

// ---------------------------------------------------------------------------------------------
// Texts.

TEST(ConversationRowTexts, PreviewRule) {
    // The waiting text replaces the placeholder only when the whole raw preview equals it. With a
    // line break after it the preview is no longer equal, so it is merely cut at the break and the
    // placeholder itself is shown. A carriage return goes only together with the line feed behind
    // it; one in the middle of a line stays.
    const struct {
        const char* preview;
        const char* shown;
    } cases[] = {
        {"[非文本消息]", "等待同步消息预览"},
        {"[非文本消息] 图片", "[非文本消息] 图片"},
        {"[非文本消息]\n", "[非文本消息]"},
        {"第一行\r\n第二行", "第一行"},
        {"第一行\n第二行", "第一行"},
        {"\n", ""},
        {"\r\n", ""},
        {"", ""},
        {"a\rb", "a\rb"},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(conversation_preview_text(c.preview), QString::fromUtf8(c.shown)) << c.preview;
    }
}

TEST(ConversationRowTexts, RowIds) {
    // The kind number is part of the id, which keeps a person and a group with the same channel id
    // apart. A kind outside the two named ones is written as its number in the same way.
    EXPECT_EQ(conversation_row_id({"g1", kGroupConversation}), "conversation-2-g1");
    EXPECT_EQ(conversation_row_id({"u9", kPersonConversation}), "conversation-1-u9");
    EXPECT_EQ(conversation_row_id({"x", 7}), "conversation-7-x");
}

TEST(FormatListTime, CalendarDaysInLocalTime) {
    ScopedTimeZone tz("CST-8");
    const auto at = [](int y, int m, int d, int hh = 9, int mm = 5) {
        return local_seconds(QDate(y, m, d), QTime(hh, mm));
    };
    // The current local day shows the time, the six days before it the weekday, other days of the
    // same year month and day, and the rest the full date. From 18 March, the 12th is six days
    // back and gives 周四, the 11th is seven back and gives 03-11. Days ahead never get a weekday. A
    // time that cannot be shown as such a date gives no label.
    const struct {
        std::int64_t seconds;
        std::optional<QString> label;
    } cases[] = {
        {at(2026, 3, 18), QStringLiteral("09:05")},         // today
        {at(2026, 3, 18, 0, 30), QStringLiteral("00:30")},  // yesterday in UTC
        {at(2026, 3, 18, 23, 59), QStringLiteral("23:59")},
        {at(2026, 3, 17), QStringLiteral("周二")},  // yesterday
        {at(2026, 3, 16), QStringLiteral("周一")},
        {at(2026, 3, 15), QStringLiteral("周日")},
        {at(2026, 3, 12), QStringLiteral("周四")},   // six days
        {at(2026, 3, 11), QStringLiteral("03-11")},  // seven days
        {at(2026, 3, 19), QStringLiteral("03-19")},  // tomorrow
        {at(2026, 1, 1, 0, 0), QStringLiteral("01-01")},
        {at(2025, 12, 31, 23, 59), QStringLiteral("2025-12-31")},
        {at(2027, 1, 2), QStringLiteral("2027-01-02")},            // next year
        {std::numeric_limits<std::int64_t>::max(), std::nullopt},  // far outside
        {std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {253'402'300'800, std::nullopt},  // year 10000 (UTC)
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_list_time(c.seconds, kToday), c.label) << c.seconds;
    }
    // Without a valid current date there is nothing to compare with, so the result is empty even
    // for an ordinary time.
    EXPECT_FALSE(format_list_time(at(2026, 3, 18), QDate()));
}

// ---------------------------------------------------------------------------------------------
// The row builder.

TEST(ConversationRow, PartsPerRow) {
    const ConversationKey a{"a", 1}, b{"b", 1}, c{"c", 2}, d{"d", 1}, e{"e", 2};
    std::vector<ConversationSummary> rows = {summary(a, "小王"), summary(b, "Bob"),
                                             summary(c, "项目群"), summary(d, "dora"),
                                             summary(e, "No time")};
    rows[0].unread = 1234;
    rows[0].last_activity_at = local_seconds(kToday, QTime(8, 1));
    rows[0].preview = "第一行\r\n第二行";
    rows[1].unread = 0;
    rows[1].pinned = true;
    rows[1].last_activity_at = local_seconds(QDate(2026, 3, 17), QTime(8, 1));
    rows[1].preview = "[非文本消息]";
    rows[2].muted = true;
    rows[2].unread = 3;
    rows[2].preview = "\n";
    rows[2].last_activity_at = local_seconds(QDate(2025, 5, 1), QTime(8, 1));
    rows[3].preview = "[非文本消息] 还有";
    rows[3].last_activity_at = std::numeric_limits<std::int64_t>::max();
    // The pinned b is listed first although it was added second; the checks below look rows up by
    // key and do not depend on position.
    ListFixture f(rows);

    EXPECT_EQ(f.text(a, "conversation-time"), "08:01");
    EXPECT_EQ(f.text(b, "conversation-time"), "周二");
    EXPECT_EQ(f.text(c, "conversation-time"), "2025-05-01");
    EXPECT_FALSE(f.shows(d, "conversation-time")) << "unrepresentable time: no label";
    EXPECT_FALSE(f.shows(e, "conversation-time")) << "no last activity: no label";

    EXPECT_EQ(f.text(a, "conversation-preview"), "第一行");
    EXPECT_EQ(f.text(b, "conversation-preview"), "等待同步消息预览");
    EXPECT_EQ(f.text(c, "conversation-preview"), "");
    EXPECT_EQ(f.text(d, "conversation-preview"), "[非文本消息] 还有");

    const auto badge = [&](const ConversationKey& k) {
        return f.part<QWidget>(k, "conversation-unread");
    };
    EXPECT_TRUE(f.shows(a, "conversation-unread"));
    // Checks the height the badge asks for rather than the one it was given, which the row's
    // layout could affect.
    EXPECT_EQ(badge(a)->sizeHint().height(), 15);
    EXPECT_FALSE(f.shows(b, "conversation-unread")) << "0: no badge";
    EXPECT_EQ(f.row(a).badge_text(), "1234");
    EXPECT_EQ(f.row(b).badge_text(), "");
    EXPECT_TRUE(f.shows(c, "conversation-unread"));
    EXPECT_EQ(f.row(a).badge_role(), components::Role::PrimaryBackground);
    EXPECT_EQ(f.row(c).badge_role(), components::Role::MutedForeground) << "muted badge";

    EXPECT_TRUE(f.shows(b, "conversation-pinned"));
    EXPECT_FALSE(f.shows(a, "conversation-pinned"));
    EXPECT_TRUE(f.shows(c, "conversation-muted"));
    EXPECT_FALSE(f.shows(b, "conversation-muted"));
    // No reminders were set, so no row may show a mention. The tooltip stays empty because the
    // full form already has the title in view.
    for (const auto& k : {a, b, c, d, e}) {
        EXPECT_FALSE(f.shows(k, "conversation-mention"));
        EXPECT_FALSE(f.shows(k, "conversation-dot")) << "no dot outside the compact form";
        EXPECT_EQ(f.row(k).cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(f.row(k).toolTip().isEmpty());
    }
    auto* title = f.part<components::SelectableLabel>(a, "conversation-name");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "小王");
    EXPECT_EQ(title->font().pixelSize(), 13);
    EXPECT_EQ(title->font().weight(), QFont::DemiBold);
    EXPECT_EQ(f.row(a).accessibleName(), "小王");
    // Both sizes follow from 16 px to the rem: 3.875 * 16 = 62 and 2.625 * 16 = 42. The pool tests
    // below use the same 62 to turn pixels into row indices, so a change of the row height must be
    // made there too.
    EXPECT_EQ(f.row(a).height(), 62) << "3.875 rem";
    EXPECT_EQ(f.row(a).avatar().width(), 42) << "2.625 rem";
    EXPECT_EQ(f.row(a).avatar().letter(), "小");
}

TEST(ConversationRow, BadgeHasNoCap) {
    std::vector<ConversationSummary> rows = {summary({"a", 1}, "a")};
    rows[0].unread = 1234;
    ListFixture f(rows);
    EXPECT_EQ(f.row({"a", 1}).badge_text(), "1234");
    const auto* pill = f.part<QWidget>({"a", 1}, "conversation-unread");
    ASSERT_NE(pill, nullptr);
    const QImage image = f.grab_row({"a", 1});
    // Moves the badge's rectangle into the row's coordinates, which are also those of the grabbed
    // image.
    const QRect badge(pill->mapTo(&f.row({"a", 1}), QPoint()), pill->size());
    EXPECT_GT(badge.width(), 16 + 20) << "four digits and the padding";
    EXPECT_TRUE(image_has(image, badge, role(components::Role::PrimaryBackground)));
    // Finding the text colour inside the badge shows that the number is painted, not just the pill
    // behind it.
    EXPECT_TRUE(image_has(image, badge, role(components::Role::PrimaryForeground)));
}

TEST(ConversationRow, MutedBadgeAndDotColours) {
    const ConversationKey a{"a", 1}, b{"b", 1}, c{"c", 2}, d{"d", 1};
    std::vector<ConversationSummary> rows = {summary(a, "muted"), summary(b, "muted mention"),
                                             summary(c, "loud"), summary(d, "quiet")};
    // The four rows cover the colour choices: a is muted with unread messages, b the same plus a
    // mention, c unread and not muted, d has neither unread messages nor a mention.
    rows[0].muted = rows[1].muted = true;
    rows[0].unread = rows[1].unread = rows[2].unread = 5;
    ListFixture f(rows);
    core::ServerReminder mention;
    mention.conversation = b;
    // This flag is what makes a reminder count as a mention; a reminder without it leaves the row
    // unmarked.
    mention.type_one = true;
    f.chat().session.reminder_list = {mention};
    // The fixture has already synced once without the reminder, so a second sync is needed to
    // bring it into the rows.
    f.sync();

    // The full form: the muted badge in the secondary text colour.
    const QImage muted = f.grab_row(a);
    auto* badge = f.part<QWidget>(a, "conversation-unread");
    const QRect badge_rect(badge->mapTo(&f.row(a), QPoint()), badge->size());
    EXPECT_TRUE(image_has(muted, badge_rect, role(components::Role::MutedForeground)));
    // The absence matters as much as the presence: a badge painted in the normal colour with a
    // muted part on it would pass the check above alone.
    EXPECT_FALSE(image_has(muted, badge_rect, role(components::Role::PrimaryBackground)));
    EXPECT_TRUE(f.shows(b, "conversation-mention"));

    // The compact form: dots, muted ones in the secondary colour unless mentioned.
    f.icon_only = true;
    f.list->resize(64, 480);
    f.sync();
    EXPECT_TRUE(f.row(a).compact());
    EXPECT_EQ(f.row(a).dot_role(), components::Role::MutedForeground);
    // The row is muted and has unread messages just like a; the mention alone lifts its dot to the
    // primary colour.
    EXPECT_EQ(f.row(b).dot_role(), components::Role::PrimaryBackground) << "mention wins";
    EXPECT_EQ(f.row(c).dot_role(), components::Role::PrimaryBackground);
    EXPECT_TRUE(f.shows(a, "conversation-dot"));
    EXPECT_TRUE(f.shows(b, "conversation-dot"));
    EXPECT_TRUE(f.shows(c, "conversation-dot"));
    EXPECT_FALSE(f.shows(d, "conversation-dot")) << "nothing unread, no mention";
    EXPECT_FALSE(f.shows(a, "conversation-name")) << "the compact row is the avatar only";
    auto* dot = f.part<QWidget>(a, "conversation-dot");
    EXPECT_EQ(dot->size(), QSize(8, 8));
    const QWidget* avatar = &f.row(a).avatar();
    // Compares the dot's right edge with the avatar's. In a 64 px row the avatar starts at (64 -
    // 42) / 2 = 11 and ends at 53, so the 8 px dot covers 45 to 53, inside the avatar's corner
    // rather than beside it.
    EXPECT_EQ(dot->mapTo(&f.row(a), QPoint(8, 0)), avatar->mapTo(&f.row(a), QPoint(42, 0)))
        << "at the avatar's top-right corner";
    const QRect dot_rect(dot->mapTo(&f.row(a), QPoint()), dot->size());
    EXPECT_TRUE(image_has(f.grab_row(a), dot_rect, role(components::Role::MutedForeground)));
    const QRect dot_b(f.part<QWidget>(b, "conversation-dot")->mapTo(&f.row(b), QPoint()),
                      QSize(8, 8));
    EXPECT_TRUE(image_has(f.grab_row(b), dot_b, role(components::Role::PrimaryBackground)));
    // The avatar is centred: no side padding.
    EXPECT_EQ(avatar->mapTo(&f.row(a), QPoint()).x(), (64 - 42) / 2);
}

TEST(ConversationRow, CompactDotWithMentionOnlyAndTooltip) {
    const ConversationKey a{"a", 1};
    // The title carries markup characters on purpose. A Qt tooltip may be rendered as rich text,
    // so the title has to be escaped there, while the accessible name is plain text and keeps it
    // as it is.
    std::vector<ConversationSummary> rows = {summary(a, "<b>粗体</b> & co")};
    ListFixture f(rows);
    core::ServerReminder mention;
    mention.conversation = a;
    mention.type_one = true;
    f.chat().session.reminder_list = {mention};
    f.icon_only = true;
    // The list keeps its width of 320 px here: the compact form follows the flag given to sync,
    // not the available width.
    f.sync();
    EXPECT_TRUE(f.shows(a, "conversation-dot")) << "a mention without unread messages";
    EXPECT_EQ(f.row(a).dot_role(), components::Role::PrimaryBackground);
    const QString tip = f.row(a).toolTip();
    EXPECT_TRUE(tip.contains("&lt;b&gt;粗体&lt;/b&gt; &amp; co")) << tip.toStdString();
    EXPECT_FALSE(tip.contains("<b>"));
    EXPECT_EQ(f.row(a).accessibleName(), "<b>粗体</b> & co");
    f.icon_only = false;
    // Going back has to undo what the compact form set: the tooltip is cleared, the dot hidden and
    // the title shown again.
    f.sync();
    EXPECT_TRUE(f.row(a).toolTip().isEmpty()) << "the full form shows the title itself";
    EXPECT_FALSE(f.shows(a, "conversation-dot"));
    EXPECT_TRUE(f.shows(a, "conversation-name"));
}

TEST(ConversationRow, MentionFlagIsKindSensitive) {
    const ConversationKey person{"g1", kPersonConversation}, group{"g1", kGroupConversation},
        other{"g2", kGroupConversation};
    // The first two conversations share the id text g1 and differ only in kind, so matching a
    // reminder by the id text alone would mark both.
    ListFixture f({summary(person, "person"), summary(group, "group"), summary(other, "other")});
    core::ServerReminder mention;
    mention.conversation = person;
    mention.type_one = true;
    core::ServerReminder not_mention;
    not_mention.conversation = other;
    not_mention.type_one = false;
    f.chat().session.reminder_list = {mention, not_mention};
    f.sync();
    EXPECT_TRUE(f.shows(person, "conversation-mention"));
    EXPECT_FALSE(f.shows(group, "conversation-mention")) << "same id text, other kind";
    EXPECT_FALSE(f.shows(other, "conversation-mention")) << "a reminder of another type";
    EXPECT_EQ(f.text(person, "conversation-mention"), "@");
    EXPECT_NE(f.list->find_row("conversation-2-g1"), nullptr);
    // The lookup by id must also tell the two apart and return the group, not the person with the
    // same id text.
    EXPECT_EQ(f.list->find_row("conversation-2-g1")->key(), group);
}

TEST(ConversationRow, OpenConversationIsSelected) {
    // The offscreen cursor rests on the first row: the unselected one goes second.
    ListFixture f({summary(kGroup, "group"), summary(kPeer, "peer")});
    f.chat().session.open_conversation = kGroup;
    f.sync();
    EXPECT_FALSE(f.row(kPeer).selected());
    EXPECT_TRUE(f.row(kGroup).selected());
    const QImage image = f.grab_row(kGroup);
    // A pixel near the corner shows the row's own background, clear of avatar and texts.
    EXPECT_TRUE(colour_near(image.pixelColor(2, 2), role(components::Role::ListActiveBackground)));
    const QColor plain = f.grab_row(kPeer).pixelColor(2, 2);
    // The failure message reports the hover state because a hovered row may have another
    // background than a plain one.
    EXPECT_TRUE(colour_near(plain, role(components::Role::Background)))
        << plain.name().toStdString() << " hovered " << f.row(kPeer).hovered();
}

TEST(ConversationRow, PinnedRowsComeFirstInTheList) {
    const ConversationKey a{"a", 1}, b{"b", 1}, c{"c", 1};
    std::vector<ConversationSummary> rows = {summary(a, "a"), summary(b, "b"), summary(c, "c")};
    rows[2].pinned = true;
    ListFixture f(rows);
    // row_at counts in shown order, not in the order of the session's rows: c was added last and
    // sits at index 0. The y comparison then confirms that the widgets are placed in that order as
    // well.
    EXPECT_EQ(f.list->row_at(0)->key(), c);
    EXPECT_EQ(f.list->row_at(1)->key(), a);
    EXPECT_EQ(f.list->row_at(2)->key(), b);
    EXPECT_LT(f.row(c).y(), f.row(a).y());
}

TEST(ConversationList, FilterAndIconOnlyThroughTheList) {
    ListFixture f({summary({"1", 1}, "xaby"), summary({"2", 1}, "AB"), summary({"3", 1}, "a b")});
    f.filter = QStringLiteral(" Ab ");
    f.sync();
    EXPECT_EQ(f.list->shown().size(), 2u);
    EXPECT_FALSE(f.list->shown().filter_empty);
    // A row that is filtered out must not be reachable by its id either, even if a widget showed
    // it before the sync.
    EXPECT_EQ(f.list->find_row("conversation-1-3"), nullptr);
    f.filter = QStringLiteral("nothing matches");
    f.sync();
    EXPECT_TRUE(f.list->shown().empty()) << "the pane shows 没有匹配的会话";
    EXPECT_EQ(f.list->row_at(0), nullptr);
    f.icon_only = true;
    f.sync();
    // The filter is still set to text that matches nothing; icon-only overrides it.
    EXPECT_EQ(f.list->shown().size(), 3u) << "icon-only keeps every row";
    EXPECT_NE(f.list->find_row("conversation-1-3"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Clicks and presses.

void press_and_release(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // The last button argument is the state after the event: the button is down after the press
    // and none is down after the release. sendEvent delivers at once, so the effects can be
    // checked as soon as this returns.
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

struct ClickFixture : test::ConversationFixture {
    // Initialised after the ConversationFixture base, whose chat it uses, and destroyed before it.
    std::unique_ptr<ConversationList> list = std::make_unique<ConversationList>(
        chat, chat.features().workspace, chat.features().avatar_fetching);

    ClickFixture() {
        row(kPeer).title = "小王";
        row(kGroup).title = "项目群";
        list->resize(320, 400);
        list->show();
        QCoreApplication::processEvents();
        list->sync(shown_conversations(chat.session.conversation_rows, {}, false), false,
                   chat.local_now().date());
        QCoreApplication::processEvents();
        // Drops the requests made while the list was set up, so that the tests see only what their
        // own clicks cause.
        f.worker().clear();
    }
    ConversationRow& shown(const ConversationKey& key) {
        // Relies on both rows being in view: two rows of 62 px take 124 of the 400 px.
        return *list->find_row(conversation_row_id(key));
    }
    components::SelectableLabel& title(const ConversationKey& key) {
        return *shown(key).findChild<components::SelectableLabel*>("conversation-name");
    }
    // Gives the conversations in the order their history was asked for, so a single-element result
    // also proves that nothing was loaded twice.
    std::vector<ConversationKey> history_loads() const {
        std::vector<ConversationKey> keys;
        for (const auto* r : f.fake->last().requests<core::WorkerRequest::LoadHistory>()) {
            keys.push_back(r->conversation);
        }
        return keys;
    }
};

TEST(ConversationListClicks, RowClickSelectsTheConversation) {
    ClickFixture f;
    press_and_release(&f.shown(kGroup), QPoint(4, 4));
    EXPECT_EQ(f.history_loads(), std::vector<ConversationKey>{kGroup});
    EXPECT_TRUE(f.chat.session.is_open(kGroup));
    // Loading the history has to be the first request of the click; others may follow it.
    EXPECT_EQ(f.kinds().front(), K::LoadHistory);
}

TEST(ConversationListClicks, ClickOnTheTitleSelectsToo) {
    ClickFixture f;
    components::SelectableLabel& title = f.title(kGroup);
    // Press and release fall on the same point, so no text gets selected and the click has to
    // count for the row although the title received it.
    press_and_release(&title, QPoint(3, title.height() / 2));
    EXPECT_EQ(f.history_loads(), std::vector<ConversationKey>{kGroup});
    EXPECT_TRUE(components::text_selection::is_empty(f.list.get()));
}

TEST(ConversationListClicks, NothingWhileATitleHoldsASelection) {
    ClickFixture f;
    components::SelectableLabel& title = f.title(kPeer);
    const QPoint from(1, title.height() / 2);
    const QPoint to(title.width() - 1, title.height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, from, title.mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&title, &press);
    // For a move, no single button caused the event, so the button is none while the held left
    // button is in the state argument; a drag selection depends on that state.
    QMouseEvent move(QEvent::MouseMove, to, title.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&title, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, title.mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&title, &release);
    // Everything below is meaningful only while a selection exists, so the test stops here without
    // one.
    ASSERT_FALSE(components::text_selection::is_empty(f.list.get()));
    EXPECT_EQ(components::text_selection::holder_id(f.list.get()), "conversation-name");
    EXPECT_TRUE(f.history_loads().empty()) << "the drag selected text, it did not click";

    // The click lands on the other row, not on the one holding the selection: a selection anywhere
    // in the list keeps a click from opening a conversation, so the peer one stays open.
    press_and_release(&f.shown(kGroup), QPoint(4, 4));
    EXPECT_TRUE(f.history_loads().empty());
    EXPECT_TRUE(f.chat.session.is_open(kPeer));
    EXPECT_TRUE(f.kinds().empty());
}

TEST(ConversationListClicks, RightPressGoesToTheMenuHook) {
    ClickFixture f;
    std::vector<std::pair<std::string, QString>> menus;
    // The hook receives the row together with a menu id, which is the row id with "context-menu-"
    // in front. The title is copied, since the row is only a reference here.
    f.list->set_context_menu_hook([&](const ConversationSummary& row, const QString& id) {
        menus.emplace_back(row.title, id);
    });
    press_and_release(&f.shown(kGroup), QPoint(4, 4), Qt::RightButton);
    components::SelectableLabel& title = f.title(kPeer);
    // A right press on the title must reach the hook as well, as the title covers part of the row.
    press_and_release(&title, QPoint(2, 2), Qt::RightButton);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].first, "项目群");
    EXPECT_EQ(menus[0].second, "context-menu-conversation-2-group-chat");
    EXPECT_EQ(menus[1].second, "context-menu-conversation-1-peer-chat");
    EXPECT_TRUE(f.kinds().empty()) << "a right press opens nothing";
}

// ---------------------------------------------------------------------------------------------
// The pool and the wheel.

std::vector<ConversationSummary> many_rows(std::size_t n) {
    // None of the rows is pinned, so the shown order equals the creation order and the row at
    // index i has the id "conversation-1-c" followed by i. The pool tests rely on that.
    std::vector<ConversationSummary> rows;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        rows.push_back(
            summary({"c" + std::to_string(i), kPersonConversation}, "会话 " + std::to_string(i)));
    }
    return rows;
}

// One notch is an angle delta of 120, negative when turning towards the user, so positive notches
// scroll to the end of the list. The pixel delta is left empty, as for a plain mouse wheel.
void wheel(QWidget* target, int notches) {
    const QPointF at(10, 10);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// The row widgets are the viewport's children (no moc here, so `findChildren<ConversationRow*>`
// would match every widget).
std::size_t row_widgets(const ConversationList& list) {
    // Counts hidden widgets too, so this is the size of the whole pool and not the number of rows
    // in view.
    return list.viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
}

std::size_t shown_row_widgets(const ConversationList& list) {
    std::size_t n = 0;
    for (const auto* row : list.viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // isHidden() tells the widget's own flag and does not depend on whether its parents are
        // shown.
        n += row->isHidden() ? 0 : 1;
    }
    return n;
}

TEST(ConversationListPool, TwoThousandRowsKeepOnlyThePool) {
    ListFixture f(many_rows(2000), {320, 600});
    // The rows a viewport can hold from its top, a cut-off one included: at 600 px, 600 / 62 + 1 =
    // 10. Scrolled to the last pixel of a row, one more is touched, 1 px of the first and 599 px
    // over ten others, which is why later checks allow fit + 1.
    const std::size_t fit = static_cast<std::size_t>(f.list->viewport()->height() / 62) + 1;
    const std::size_t widgets = row_widgets(*f.list);
    EXPECT_EQ(widgets, f.list->pool_size());
    EXPECT_LE(widgets, fit + 2);
    EXPECT_GE(widgets, fit);
    EXPECT_EQ(f.list->first_visible_index(), 0u);
    // Uses the last pixel inside the viewport. At a height of 620, pixel 619 still belongs to row
    // 9, while 620 / 62 would give row 10, which is not in view.
    EXPECT_EQ(f.list->last_visible_index(),
              static_cast<std::size_t>(f.list->viewport()->height() - 1) / 62);
    EXPECT_NE(f.list->find_row("conversation-1-c0"), nullptr);
    EXPECT_EQ(f.list->find_row("conversation-1-c50"), nullptr);

    // Wheel down: rows scroll in and are bound on the same widgets.
    const std::uint64_t binds = f.list->bind_count();
    for (int i = 0; i < 10; ++i) {
        wheel(f.list->viewport(), 1);
    }
    const std::size_t first = f.list->first_visible_index();
    EXPECT_GT(first, 0u);
    // Each of the ten notches moves three lines.
    EXPECT_EQ(f.list->scroll_y(), 10 * 3 * kUniformListWheelLinePx);
    EXPECT_EQ(row_widgets(*f.list), widgets) << "no new widgets";
    EXPECT_GT(f.list->bind_count(), binds);
    // Rows that stay in view must keep their widget and binding. Binding the whole view again at
    // each of the ten steps would take about a hundred.
    EXPECT_LT(f.list->bind_count() - binds, 20u) << "only the rows that came into view";
    EXPECT_EQ(f.list->find_row("conversation-1-c0"), nullptr);
    ConversationRow* top = f.list->row_at(first);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->objectName(),
              QString::fromStdString("conversation-1-c" + std::to_string(first)));
    // Negative when the top row is partly scrolled out.
    EXPECT_EQ(top->y(), static_cast<int>(first) * 62 - f.list->scroll_y());
    // The object name moves with the row a widget is bound to, so looking up the new name finds
    // the reused widget.
    EXPECT_EQ(f.list->findChild<ConversationRow*>(top->objectName()), top);
    EXPECT_LE(shown_row_widgets(*f.list), fit + 1);

    // The end of the list.
    f.list->set_scroll_y(1'000'000);
    // The 2000 rows are 124,000 px high in total, so the requested position lies far past the end
    // and must be limited to the last full view. The bottom edge of the last row then meets that
    // of the viewport.
    EXPECT_EQ(f.list->last_visible_index(), 1999u);
    EXPECT_NE(f.list->find_row("conversation-1-c1999"), nullptr);
    EXPECT_EQ(f.list->row_at(1999)->y() + 62, f.list->viewport()->height());

    // A taller window grows the pool; a sync of fewer rows hides the rest.
    f.list->resize(320, 1200);
    QCoreApplication::processEvents();
    EXPECT_LE(row_widgets(*f.list),
              static_cast<std::size_t>(f.list->viewport()->height() / 62) + 2);
    // The list was at its end before it grew, so the scroll position has to move back for the last
    // row to stay in view without a gap below it.
    EXPECT_NE(f.list->find_row("conversation-1-c1999"), nullptr);
    // Three rows take 186 px and fit into the viewport, so the sync must also bring the scroll
    // position back to 0 from deep inside the old list.
    f.chat().session.conversation_rows.resize(3);
    f.sync();
    EXPECT_EQ(shown_row_widgets(*f.list), 3u);
    EXPECT_EQ(f.list->scroll_y(), 0);
    EXPECT_EQ(f.list->last_visible_index(), 2u);
    // findChildren also sees hidden widgets, so a pooled widget that kept the name of a row no
    // longer listed would be found here.
    EXPECT_EQ(f.list->findChildren<QWidget*>(QStringLiteral("conversation-1-c5")).size(), 0);
}

TEST(ConversationListPool, WheelFollowUpHandsOnTheRowsInView) {
    ListFixture f(many_rows(200), {320, 300});
    std::vector<std::vector<ConversationKey>> ranges;
    // The keys are copied because a span does not own them and the checks run after the call has
    // ended.
    f.list->set_profile_range_observer([&](std::span<const ConversationKey> keys) {
        ranges.emplace_back(keys.begin(), keys.end());
    });
    wheel(f.list->viewport(), 2);
    wheel(f.list->viewport(), 1);
    EXPECT_TRUE(ranges.empty()) << "deferred past the event";
    test::run_until([&] { return !ranges.empty(); });
    // Gives a second follow-up the chance to arrive, as the wait above ends with the first;
    // without it the count of one would prove little.
    test::run_briefly();
    ASSERT_EQ(ranges.size(), 1u) << "one follow-up for the events before it ran";
    const std::size_t first = f.list->first_visible_index();
    const std::size_t last = f.list->last_visible_index();
    // The last visible index is inclusive, hence the + 1.
    ASSERT_EQ(ranges[0].size(), last - first + 1);
    EXPECT_EQ(ranges[0].front(), (*f.list->shown().keys)[first]);
    EXPECT_EQ(ranges[0].back(), (*f.list->shown().keys)[last]);
    // The people in view are asked for in one batch.
    const auto batches = f.worker().requests<core::WorkerRequest::LoadAvatars>();
    ASSERT_EQ(batches.size(), 1u);
    // The request holds the same keys in the same order as the range given to the observer.
    EXPECT_EQ(batches[0]->subjects, ranges[0]);

    // Not on the contacts view, nor while a media cache clear holds requests back.
    ranges.clear();
    f.chat().features().workspace.nav_view = 1;
    wheel(f.list->viewport(), 1);
    // The deferred work has to get its turn while the view is still switched; setting the view
    // back first would let it run under the normal state. The same holds for the held requests
    // below.
    test::run_briefly();
    f.chat().features().workspace.nav_view = 0;
    f.chat().features().workspace.media_refresh_held = true;
    wheel(f.list->viewport(), 1);
    test::run_briefly();
    EXPECT_TRUE(ranges.empty());
    f.chat().features().workspace.media_refresh_held = false;

    // An empty list has nothing to hand on.
    f.chat().session.conversation_rows.clear();
    // The list still has its old rows until this sync, so the wheel event would otherwise not meet
    // an empty list.
    f.sync();
    wheel(f.list->viewport(), 1);
    test::run_briefly();
    EXPECT_TRUE(ranges.empty());
}

// ---------------------------------------------------------------------------------------------
// Screenshots: the full and compact forms in light and dark.

void save_list(bool dark, bool compact, const char* name) {
    // The theme is set before the fixture creates any widgets, so they are built with the colours
    // the picture is meant to show.
    components::set_kit_theme_mode(dark);
    components::apply_theme_palette(dark);
    std::vector<ConversationSummary> rows = {
        summary({"wang", 1}, "小王"),
        summary({"proj", 2}, "项目群 Alpha"),
        summary({"bob", 1}, "Bob Lee"),
        summary({"ops", 2}, "运维值班（静音）"),
        summary({"ann", 1}, "anna"),
        summary({"old", 1}, "很久以前的会话，标题很长很长很长很长很长")};
    // Between them the rows show the time label in each form: 09:41 for today, 周一 and 周二 for 16
    // and 17 March, 02-01 for this year, 2024-11-05 for an earlier one, and none for the row
    // without last activity.
    rows[0].unread = 3;
    rows[0].preview = "晚上一起吃饭吗？\r\n第二行不显示";
    rows[0].last_activity_at = local_seconds(kToday, QTime(9, 41));
    rows[1].pinned = true;
    rows[1].unread = 1234;
    rows[1].preview = "[非文本消息]";
    rows[1].last_activity_at = local_seconds(QDate(2026, 3, 16), QTime(20, 0));
    rows[2].preview = "Sure, see you then";
    rows[2].last_activity_at = local_seconds(QDate(2026, 2, 1), QTime(8, 0));
    rows[3].muted = true;
    rows[3].unread = 12;
    rows[3].preview = "服务器负载恢复正常";
    rows[3].last_activity_at = local_seconds(QDate(2026, 3, 17), QTime(7, 0));
    rows[4].preview = "";
    rows[5].preview = "[非文本消息] 图片";
    rows[5].last_activity_at = local_seconds(QDate(2024, 11, 5), QTime(7, 0));
    ListFixture f(rows, compact ? QSize(64, 420) : QSize(300, 420));
    core::ServerReminder mention;
    mention.conversation = {"proj", 2};
    mention.type_one = true;
    f.chat().session.reminder_list = {mention};
    f.chat().session.open_conversation = ConversationKey{"bob", 1};
    // Twice as wide as it is high, so the picture also shows how a non-square image is fitted to
    // the avatar.
    QImage red(120, 60, QImage::Format_RGB32);
    red.fill(QColor(0xE0, 0x60, 0x40));
    // Put straight into the cache before the sync, so this row can show an image without an answer
    // from the worker; the other rows have no entry.
    f.chat().features().avatar_fetching.cache[{"bob", 1}] = AvatarEntry{"v1", red, {}};
    f.icon_only = compact;
    f.sync();
    // Rendering straight after the sync needs the final places of the parts, so each pooled row's
    // layout is brought up to date first.
    for (QWidget* row : f.list->pool()) {
        row->layout()->activate();
    }
    QImage shot(f.list->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(components::current_theme().color(components::Role::Background));
    f.list->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    const QDir dir(QString::fromStdString(mirvok::testing::artifacts_dir().string()));
    // Creates the directory itself, with any missing parents, and also succeeds when it exists.
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    ASSERT_TRUE(shot.save(dir.filePath(QString::fromLatin1(name))));
    // Puts the light theme back, as the theme is shared by the whole process and would carry over
    // into later tests.
    components::set_kit_theme_mode(false);
    components::apply_theme_palette(false);
}

// In the workspace the list takes the pane's free height: more rows than fit scroll inside all
// of it, with only the pane's status and footer below (not a blank as tall as the list).
TEST(ConversationListInThePane, ManyRowsFillTheFreeHeight) {
    WindowFixture f;
    f.open();
    std::vector<ConversationKey> listed;
    for (int i = 0; i < 20; ++i) {
        // Twenty rows of 62 px need 1240 px, more than the 600 px asked for the pane, so the list
        // has to scroll whatever height it gets.
        listed.push_back({"peer-" + std::to_string(i), kPersonConversation});
    }
    f.sign_in(listed);
    mirvok::testing::show_message_pane(*f.window, {640, 600});
    const auto* list = f.window->findChild<QWidget*>(QStringLiteral("conversations"));
    ASSERT_NE(list, nullptr);
    const QWidget* pane = list->parentWidget();
    // The space between the list's bottom edge and the pane's, both in the pane's coordinates
    // because the pane is the list's parent.
    const int below = pane->height() - (list->y() + list->height());
    EXPECT_GT(list->height(), pane->height() / 2);
    EXPECT_LT(below, 100) << "a blank of " << below << " px under the list";
}

TEST(ConversationListScreenshots, LightDarkAndCompact) {
    // The flags are dark and compact, in that order; each call builds a window of its own, so no
    // picture depends on the one before.
    save_list(false, false, "conversation-list-light.png");
    save_list(true, false, "conversation-list-dark.png");
    save_list(false, true, "conversation-list-compact-light.png");
    save_list(true, true, "conversation-list-compact-dark.png");
}

}  // namespace
}  // namespace mirvok::window
