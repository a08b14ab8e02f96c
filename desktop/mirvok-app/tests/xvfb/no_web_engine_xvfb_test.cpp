// The real program without Qt WebEngine's helper process, under Xvfb: the run command starts the
// development service and a portable copy whose QTWEBENGINEPROCESS_PATH names no file (Qt aborts
// when a web view starts without it). The copy signs in as 林晓, opens her history with 陈默 and
// sends a text, which the service confirms: nothing makes a web view before a player opens.
#include <gtest/gtest.h>

#include <string>

#include "gallery_run.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

using mirvok::testing::TestStatus;

TEST(NoWebEngineXvfb, SignsInAndChatsWithoutTheHelperProcess) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    test::GalleryRun run;
    run.with_environment("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
    // 林晓's list: the weekend group, then the conversation with 陈默 (the second row).
    ASSERT_TRUE(run.open_conversation({"linxiao", "mirvok-demo-1", 2, 219, "u-chen"}, 7));
    const auto before = run.reach("the input below the history", [](const TestStatus& s) {
        return s["attachment"]["input"].is_array() && s["timeline"]["newest"].is_object();
    });
    ASSERT_TRUE(before);
    const std::uint64_t newest_before = (*before)["timeline"]["newest"].value("seq", 0u);
    const auto& input = (*before)["attachment"]["input"];
    run.screen().click(run.window(), input[0].get<int>() + input[2].get<int>() / 2,
                       input[1].get<int>() + input[3].get<int>() / 2);
    ASSERT_TRUE(run.reach("the input's focus", [](const TestStatus& s) {
        return s["attachment"].value("input_focused", false);
    }));
    run.screen().type("no web view yet");
    run.screen().keys("Return");
    // The text is the newest message once the service has given it its number.
    EXPECT_TRUE(run.reach("the sent text", [newest_before](const TestStatus& s) {
        const auto& newest = s["timeline"]["newest"];
        return newest.is_object() && !newest.value("pending", true) &&
               newest.value("seq", 0u) > newest_before && s["composer"].value("length", 1) == 0;
    }));
}

}  // namespace
}  // namespace mirvok::app
