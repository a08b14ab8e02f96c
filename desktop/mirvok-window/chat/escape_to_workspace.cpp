#include "mirvok-window/chat/escape_to_workspace.hpp"

#include <QKeyEvent>
#include <QWidget>

#include <utility>

namespace mirvok::window {

EscapeToWorkspace::EscapeToWorkspace(QWidget& window, QObject& owner, std::function<bool()> escape)
    : QObject(&owner), escape_(std::move(escape)) {
    window.installEventFilter(this);
}

bool EscapeToWorkspace::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) {
        return false;
    }
    // The step may close the panel: its view goes at the next sync, not in here.
    return escape_();
}

}  // namespace mirvok::window
