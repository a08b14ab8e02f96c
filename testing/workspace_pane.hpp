// Shows a signed-in main window sized so that its workspace's message pane gets a chosen size
// (the list beside it takes what the layout gives it), for the window's tests and benchmarks.
#pragma once

#include <QCoreApplication>
#include <QSize>

#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/main_window.hpp"

namespace mirvok::testing {

inline window::MessagePane& show_message_pane(window::MainWindow& window, QSize pane) {
    window.resize(pane + QSize(400, 100));
    window.show();
    window::ChatWindow& chat = *window.chat();
    // The list's width steps with the window's, so a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        chat.request_render();
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
        }
        const QSize now = chat.message_pane->size();
        if (now == pane) {
            break;
        }
        window.resize(window.size() + (pane - now));
    }
    return *chat.message_pane;
}

}  // namespace mirvok::testing
