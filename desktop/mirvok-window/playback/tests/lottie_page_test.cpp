// The animation page in a real Qt WebEngine view on Xvfb: lottie-web draws the animation and the
// "play" button pauses and resumes it, its label following.
#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWidget>

#include "mirvok-window/playback/tests/web_player_support.hpp"
#include "mirvok-window/playback/web_player.hpp"

namespace mirvok::window {
namespace {

using test::page_value;
using test::pump_until;

constexpr std::string_view kAnimation =
    R"({"v":"5.7.4","fr":30,"ip":0,"op":60,"w":64,"h":64,"layers":[{"ddd":0,"ind":1,"ty":4,)"
    R"("ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[32,32,0]},)"
    R"("a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"ip":0,"op":60,"st":0,)"
    R"("shapes":[{"ty":"rc","s":{"a":0,"k":[20,20]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},)"
    R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}}]}]})";

TEST(LottiePage, PlayButtonTogglesItsLabel) {
    auto page = prepare_media_page(
        12, std::make_shared<const test::ByteVector>(kAnimation.begin(), kAnimation.end()), {});
    ASSERT_TRUE(page);
    QWidget window;
    window.resize(640, 480);
    WebPlayer player(std::move(*page), {}, &window);
    player.view()->resize(640, 480);
    window.show();
    auto& web = player.page();
    const auto label = [&] {
        return page_value(web, "document.getElementById('play').textContent");
    };
    // lottie-web has drawn the animation's SVG.
    ASSERT_TRUE(pump_until([&] {
        const auto drawn = page_value(web, "!!document.querySelector('#animation svg')");
        return drawn && drawn->toBool();
    }));
    EXPECT_EQ(label(), QVariant(QStringLiteral("暂停")));
    EXPECT_EQ(page_value(web, "document.getElementById('error').textContent"), QVariant(QString()));
    page_value(web, "document.getElementById('play').click()");
    EXPECT_EQ(label(), QVariant(QStringLiteral("播放")));
    page_value(web, "document.getElementById('play').click()");
    EXPECT_EQ(label(), QVariant(QStringLiteral("暂停")));
}

}  // namespace
}  // namespace mirvok::window
