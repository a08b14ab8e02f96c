// Runs the web player tests in one application on an X server of their own, under a home of
// their own (the tests look at what was written there). The scheme is declared before the
// application; as root, Chromium's sandbox cannot start and is switched off.
//
// The run has no D-Bus session bus, and says so with an address where none listens: without
// one, libdbus "autolaunches" a bus for every connection Chromium makes while media plays, by
// forking this many-threaded process, and under the address checker the forked child can wait
// forever on an allocator lock another thread held at the fork; Chromium's shutdown then waits
// for that connection for good. Nor does it load an OpenGL driver: the pages draw in software
// (GL is off in Chromium, Qt Quick draws in software), and the context Qt WebEngine would make
// at start only brings Mesa's threads and a driver unloaded before the leak checker looks.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>

#include "mirvok-components/kit.hpp"
#include "mirvok-window/playback/tests/web_player_support.hpp"
#include "mirvok-window/playback/web_player.hpp"
#include "testing/temp_dir.hpp"
#include "testing/xvfb_run.hpp"

// Chromium inside Qt WebEngine frees an object of its own through a base of another size when a
// page goes; the address checker would stop there, in code that is not ours.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

namespace mirvok::window::test {

namespace {
std::filesystem::path home;
}

const std::filesystem::path& web_test_home() {
    return home;
}

}  // namespace mirvok::window::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    mirvok::testing::TempDir dir;
    auto screen = mirvok::testing::XvfbScreen::start(dir / "screen");
    if (!screen) {
        std::fprintf(stderr, "no X server came up\n");
        return 1;
    }
    for (const auto& [name, value] : screen->display_env()) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    mirvok::window::test::home = dir / "home";
    std::filesystem::create_directories(mirvok::window::test::home);
    ::setenv("HOME", mirvok::window::test::home.c_str(), 1);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        ::unsetenv(name);
    }
    // The browser's audio client keeps its runtime files there; without one it makes a
    // /tmp/pulse-* folder that outlives the test.
    const auto runtime = dir / "run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Qt Quick, which shows the web views, draws in software: through OpenGL on Xvfb, Mesa's
    // shader compiler allocates from generated code that the leak checker cannot name.
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    ::setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-session-bus").string()).c_str(),
             1);
    if (::geteuid() == 0) {
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }
    mirvok::window::prepare_web_players();
    QApplication app(argc, argv);
    // The media player window's header and failure card are the kit's widgets.
    mirvok::components::init_component_kit(app);
    return RUN_ALL_TESTS();
}
