/*
 * Puts a callable in front of another object's event handling, and recognises a bare Enter press.
 */
#include "mirvok-window/event_hook.hpp"

#include <QKeyEvent>

#include <utility>

namespace mirvok::window {

EventHook::EventHook(QObject* watched, QObject* owner, Handler handler)
    : QObject(owner), handler_(std::move(handler)) {
    watched->installEventFilter(this);
}

bool plain_enter(QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keypad Enter carries `KeypadModifier`, so that bit is masked out first; Shift+Enter still
    // answers false.
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace mirvok::window
