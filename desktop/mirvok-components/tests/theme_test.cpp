// Theme switching: the palette always lands on top of the base table, copies follow their
// sources, unlisted roles keep the base, and the font is set once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>

#include <array>
#include <memory>
#include <utility>

#include "mirvok-components/appearance.hpp"
#include "mirvok-components/layout/page.hpp"
#include "mirvok-components/theme.hpp"
#include "widget_helpers.hpp"

namespace mirvok::components {
namespace {

using test::rgb;

// One role with the colour it must have in each mode, written as 0xRRGGBB without alpha.
struct Expected {
    Role role;
    QRgb light;
    QRgb dark;
};

// The program's twenty colours (twelve set, eight copied), as the user sees them.
constexpr std::array<Expected, 20> kTwenty{{
    {Role::Background, 0xF5F7FA, 0x17212B},
    {Role::Foreground, 0x17253B, 0xE8EEF4},
    {Role::SidebarBackground, 0xFFFFFF, 0x1A2332},
    {Role::PrimaryBackground, 0x3478C8, 0x6BA8E5},
    {Role::PrimaryForeground, 0xFFFFFF, 0x101C29},
    {Role::PrimaryHoverBackground, 0x2C68A5, 0x82B6EA},
    {Role::ButtonPrimaryActiveBackground, 0x285F9E, 0x5595D3},
    {Role::AccentBackground, 0xEAF2FF, 0x2C3E50},
    {Role::ListHoverBackground, 0xEEF2F6, 0x263647},
    {Role::MutedBackground, 0xEEF2F6, 0x243344},
    {Role::MutedForeground, 0x64748B, 0xA7B8CA},
    {Role::Border, 0xE2E8F0, 0x3D5065},
    {Role::SidebarForeground, 0x17253B, 0xE8EEF4},
    {Role::ButtonPrimaryBackground, 0x3478C8, 0x6BA8E5},
    {Role::ButtonPrimaryForeground, 0xFFFFFF, 0x101C29},
    {Role::ButtonPrimaryHoverBackground, 0x2C68A5, 0x82B6EA},
    {Role::ListActiveBackground, 0xEAF2FF, 0x2C3E50},
    {Role::AccentForeground, 0x17253B, 0xE8EEF4},
    {Role::InputBorder, 0xE2E8F0, 0x3D5065},
    {Role::Ring, 0x3478C8, 0x6BA8E5},
}};

// Drops the alpha byte, which a QRgb keeps in its top eight bits, so that the result compares with
// the plain 0xRRGGBB values of the table.
QRgb now(Role role) {
    return current_theme().rgb(role) & 0xFFFFFF;
}

// The theme is shared by the whole program, so each test goes back to light mode at its end, even
// after a failed check; the next one can count on starting there.
class ThemeTest : public ::testing::Test {
  protected:
    void TearDown() override { apply_appearance(false); }
};

// Dark comes first and light second, so the light round also shows that no dark colour is left
// behind.
TEST_F(ThemeTest, EachModeShowsTheTwentyColoursAndDarkThenLightRestoresLight) {
    apply_appearance(true);
    EXPECT_TRUE(current_theme().dark());
    for (const Expected& e : kTwenty) {
        EXPECT_EQ(now(e.role), e.dark) << role_name(e.role);
    }
    apply_appearance(false);
    EXPECT_FALSE(current_theme().dark());
    for (const Expected& e : kTwenty) {
        EXPECT_EQ(now(e.role), e.light) << role_name(e.role);
    }
}

// Applies the two layers separately, the mode's base table and then the palette, to see which
// roles the second one changes.
TEST_F(ThemeTest, AnUnlistedRoleKeepsTheBaseOfTheMode) {
    for (const bool dark : {false, true}) {
        set_kit_theme_mode(dark);
        // Read between the two steps, while only the base table is in place; after the palette the
        // base value could no longer be told apart.
        const QRgb base = now(Role::DangerBackground);
        const QRgb base_background = now(Role::Background);
        apply_theme_palette(dark);
        EXPECT_EQ(now(Role::DangerBackground), base) << dark;
        EXPECT_NE(now(Role::Background), base_background) << "the palette overwrites the base";
    }
    // Shows that the base colour differs between the modes. Without this, the loop above would
    // also pass if the base table ignored the mode.
    set_kit_theme_mode(false);
    const QRgb light = now(Role::DangerBackground);
    set_kit_theme_mode(true);
    EXPECT_NE(now(Role::DangerBackground), light);
}

// Checks the font already in place, then counts font change events while the appearance is applied
// three times, once with the mode unchanged.
TEST_F(ThemeTest, TheFontIsSetOnceAndASecondApplyChangesNoFont) {
    EXPECT_EQ(current_theme().font_family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(QApplication::font().families(), font_fallback_list().families());

    struct Counter : QObject {
        int changes = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            // Adds 1 for a font change and 0 for any other event. Returning false lets every event
            // go on to its receiver.
            changes += e->type() == QEvent::ApplicationFontChange;
            return false;
        }
    } counter;
    // A filter on the application object sees the events of all objects in its thread, not just
    // those sent to the application.
    qApp->installEventFilter(&counter);
    apply_appearance(false);
    apply_appearance(true);
    apply_appearance(true);
    EXPECT_EQ(counter.changes, 0);
    // The probe does see a font being set: the counter can fail.
    QApplication::setFont(program_font(15, 400));
    // Only "more than none" is asked, since one setFont may be announced to several objects.
    EXPECT_GT(counter.changes, 0);
    // The application font outlives this test and TearDown resets only the appearance, so the font
    // list is put back here.
    QApplication::setFont(font_fallback_list());
    qApp->removeEventFilter(&counter);
}

// The first checks cover the font that is asked for, the last one the font that the system really
// delivers.
TEST_F(ThemeTest, ProgramFontResolvesToTheCjkFontAt13Px) {
    const QFont font = font_fallback_list();
    EXPECT_EQ(font.families(), (QStringList{"Segoe UI", "Microsoft YaHei UI", "Segoe UI Emoji"}));
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_EQ(font.weight(), QFont::Normal);
    // QFontInfo reports the matched font, so this check depends on the fonts installed and on the
    // matching rules of the machine that runs it.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Noto Sans CJK SC"));
}

// The root is built in light mode and kept through the switch: a living block must update its
// palette without being rebuilt.
TEST_F(ThemeTest, ABlockTakesTheTextColourOfTheNewModeIntoItsPalette) {
    std::unique_ptr<Box> root(themed_root());
    // Sets no palette of its own, so its text colour can come only from the root.
    auto* inner = new QWidget(root.get());
    EXPECT_EQ(rgb(root->palette().color(QPalette::WindowText)), 0x17253Bu);
    apply_appearance(true);
    EXPECT_EQ(rgb(root->palette().color(QPalette::WindowText)), 0xE8EEF4u);
    EXPECT_EQ(rgb(inner->palette().color(QPalette::WindowText)), 0xE8EEF4u) << "children inherit";
}

}  // namespace
}  // namespace mirvok::components
