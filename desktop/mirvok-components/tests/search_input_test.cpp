// The search field's clear button: there while the text is not empty (spaces count), named and
// described by the caller; a click empties the field, focuses it, and the button goes.
#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "mirvok-components/button.hpp"
#include "mirvok-components/form/search_input.hpp"
#include "widget_helpers.hpp"

namespace mirvok::components {
namespace {

using test::find;

// Starts with the focus in another field, types only spaces, then clicks the button and checks
// that text, focus and button all changed together.
TEST(SearchInputTest, SpacesShowTheClearButtonAndAClickEmptiesAndFocuses) {
    QWidget window;
    window.resize(300, 60);
    SearchInput* input = search_input("clear-conversation-filter", "清除会话搜索", &window);
    input->setGeometry(10, 10, 260, 32);
    // Holds the focus first, so the later focus check can pass only if the click moved it.
    auto* other = new QLineEdit(&window);
    other->setGeometry(10, 50, 100, 20);
    window.show();
    window.activateWindow();
    // hasFocus() is true only in the active window, so without this wait the focus check below
    // would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();

    Button* clear = find<Button>(&window, "clear-conversation-filter");
    ASSERT_EQ(clear, input->clear_button());
    EXPECT_FALSE(input->isClearButtonEnabled()) << "Qt's own clear button stays off";
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(clear->toolTip(), "清除会话搜索");
    EXPECT_EQ(clear->accessibleName(), "清除会话搜索");

    // Two spaces are text: the button's visibility must not depend on a trimmed copy.
    input->setText("  ");
    EXPECT_TRUE(clear->isVisible());
    // The button's geometry is in its parent's coordinates, so this comparison relies on the
    // button being a child of the field.
    EXPECT_TRUE(input->rect().contains(clear->geometry()));

    QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
    EXPECT_EQ(input->text(), "");
    EXPECT_TRUE(input->hasFocus());
    EXPECT_FALSE(clear->isVisible());
}

// Goes through real key events instead of setText, so the button must follow the user's edits in
// both directions.
TEST(SearchInputTest, TypingShowsTheButtonAndDeletingTheLastCharacterHidesIt) {
    QWidget window;
    SearchInput* input = search_input("clear-message-search", "清除搜索关键词", &window);
    window.show();
    input->setFocus();
    QTest::keyClicks(input, "a");
    EXPECT_TRUE(input->clear_button()->isVisible());
    QTest::keyClick(input, Qt::Key_Backspace);
    EXPECT_FALSE(input->clear_button()->isVisible());
    EXPECT_EQ(input->font().pixelSize(), 13);
}

}  // namespace
}  // namespace mirvok::components
