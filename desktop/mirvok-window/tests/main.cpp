// Runs the window tests inside one offscreen application with the kit initialised in light mode.
#include <gtest/gtest.h>

#include <QApplication>

#include "mirvok-components/appearance.hpp"
#include "mirvok-components/kit.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Windows closed by the tests must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    mirvok::components::init_component_kit(app);
    mirvok::components::apply_appearance(false);
    return RUN_ALL_TESTS();
}
