// The guards of a player page in a real Qt WebEngine view on Xvfb: it stays on its start page
// whatever it navigates to, and opens no window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWebEnginePage>
#include <QWidget>

#include "mirvok-window/playback/tests/web_player_support.hpp"
#include "mirvok-window/playback/web_player.hpp"

namespace mirvok::window {
namespace {

using test::page_value;
using test::pump_until;
using namespace std::chrono_literals;

TEST(WebPlayerGuards, PageStaysOnItsStartPageAndOpensNoWindow) {
    QWidget window;
    auto page = test::voice_page(test::tone_wav(4));
    std::vector<QString> messages;
    WebPlayer player(
        std::move(page), [&](const QString& text) { messages.push_back(text); }, &window);
    auto& web = player.page();
    ASSERT_TRUE(pump_until([&] { return !messages.empty(); }));
    const auto widgets = QApplication::allWidgets().size();
    page_value(web, "window.opened = window.open('qvmedia://localhost/'); 1");
    // The refused window is closed at once; the host made no view for it.
    EXPECT_TRUE(pump_until(
        [&] {
            const auto closed = page_value(web, "window.opened === null || window.opened.closed");
            return closed && closed->toBool();
        },
        10s));
    EXPECT_EQ(QApplication::allWidgets().size(), widgets);
    const char* elsewhere[] = {"qvmedia://localhost/content", "qvmedia://localhost/?x=1",
                               "http://qvmedia.localhost/content"};
    for (const char* url : elsewhere) {
        SCOPED_TRACE(url);
        page_value(web, QStringLiteral("window.marker = 1; location.href = '%1'; 1").arg(url));
        // A refused navigation leaves the document, and what its script set, in place.
        pump_until([] { return false; }, 300ms);
        EXPECT_EQ(web.url().toString(), QStringLiteral("qvmedia://localhost/"));
        EXPECT_EQ(page_value(web, "window.marker"), QVariant(1));
    }
}

}  // namespace
}  // namespace mirvok::window
