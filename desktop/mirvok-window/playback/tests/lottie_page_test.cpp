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

TEST(LottiePage, PlayButtonTogglesItsLabel) {
    auto page =
        prepare_media_page(12,
                           std::make_shared<const test::ByteVector>(test::kLottieAnimation.begin(),
                                                                    test::kLottieAnimation.end()),
                           {});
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
