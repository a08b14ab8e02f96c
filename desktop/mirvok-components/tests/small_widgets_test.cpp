// The table measure's column rules and the gender option's clicks.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <cmath>
#include <vector>

#include "mirvok-components/measure_table_text.hpp"
#include "mirvok-components/profile_gender_option.hpp"
#include "mirvok-components/theme.hpp"

namespace mirvok::components {
namespace {

// The expected column width for one text at 13 px: the text's advance rounded up first, the cell
// padding added after. Adding the padding before rounding could give another result.
float measured(const QString& text, int weight) {
    return static_cast<float>(
               std::ceil(QFontMetricsF(program_font(13, weight)).horizontalAdvance(text))) +
           kTableCellPaddingPx;
}

TEST(MeasureTableText, ColumnsStartAt88AndWidenToTheirCells) {
    // The line break is two characters, CR and LF, and each becomes a space; that is why the
    // expected text below has two spaces in the middle.
    const std::string words = "第一段很长的说明文字\r\n第二段也不短的内容";
    const std::vector<TableRow> no_rows;
    // Two rows without cells give no columns at all, while a table without any rows still gives
    // one column of 88.
    const std::vector<TableRow> empty_rows = {{}, {}};
    const std::vector<TableRow> table = {
        {{"名称", true}, {"一段很长很长的表头文字", true}},
        {{"短", false}, {"", false}, {words, false}},
    };
    EXPECT_EQ(measure_table_text(no_rows, 13), std::vector<float>{88});
    EXPECT_TRUE(measure_table_text(empty_rows, 13).empty());
    const std::vector<float> widths = measure_table_text(table, 13);
    // The header has two cells and the second row three: the longest row sets the number of
    // columns.
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_EQ(widths[0], 88) << "short texts keep the minimum";
    // The body cell here is empty, so the header alone sets the width, measured at weight 600.
    EXPECT_EQ(widths[1], measured("一段很长很长的表头文字", 600));
    EXPECT_EQ(widths[2], measured("第一段很长的说明文字  第二段也不短的内容", 400))
        << "each line break is one space";
    const std::vector<TableRow> plain = {{{"Header Weight Wider", false}}};
    const std::vector<TableRow> header = {{{"Header Weight Wider", true}}};
    // The same words in both tables, so only the header's heavier weight can make the difference.
    EXPECT_GT(measure_table_text(header, 13)[0], measure_table_text(plain, 13)[0]);
}

// A click reports the option's value unless that value is already the saved one. With nothing
// saved yet, the option can be chosen and looks like any unselected one.
TEST(ProfileGenderOption, ChoosesExceptItsSavedValue) {
    const struct {
        const char* name;
        std::optional<std::uint8_t> saved;
        std::uint8_t value;
        bool chosen;
        ButtonLook look;
    } cases[] = {
        {"profile not loaded", std::nullopt, 1, true, ButtonLook::Default},
        {"the other value", 0, 1, true, ButtonLook::Default},
        {"the saved value", 1, 1, false, ButtonLook::Emphasised},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> chosen;
        // No parent is passed, so the test owns the button and deletes it after each case.
        std::unique_ptr<Button> option(profile_gender_option(
            c.value, "男", c.saved, [&](std::uint8_t v) { chosen.push_back(v); }));
        EXPECT_EQ(option->objectName(), "profile-sex-1") << c.name;
        EXPECT_EQ(option->look(), c.look) << c.name;
        option->click();
        // Comparing the whole list catches a callback that runs twice as well as one with a wrong
        // value.
        EXPECT_EQ(chosen,
                  c.chosen ? std::vector<std::uint8_t>{c.value} : std::vector<std::uint8_t>{})
            << c.name;
    }
}

}  // namespace
}  // namespace mirvok::components
