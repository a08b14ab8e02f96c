/*
 * Keeps at most one text selection per top-level window and lets any widget in that window ask for
 * it. Setting a selection clears the previous holder's, and a holder has to release its own before
 * it goes away, because the entries keep plain pointers to holders.
 */
#include "mirvok-components/text_selection.hpp"

#include <QObject>
#include <QWidget>

#include <unordered_map>

namespace mirvok::components::text_selection {
namespace {

struct Entry {
    Holder* holder = nullptr;
    QString id;
    QString text;
};

// Keyed by top-level window; an entry goes with its window.
std::unordered_map<const QWidget*, Entry>& windows() {
    static std::unordered_map<const QWidget*, Entry> all;
    return all;
}

// Gives null for a null widget or a window that never had a selection. A released entry is still
// found, with empty fields.
const Entry* find(const QWidget* widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    const auto it = windows().find(widget->window());
    return it == windows().end() ? nullptr : &it->second;
}

}  // namespace

void set(QWidget* widget, Holder* holder, const QString& id, const QString& text) {
    QWidget* window = widget->window();
    // The entry is created once per window and later only emptied, so the destroyed handler is
    // connected just once.
    auto [it, inserted] = windows().try_emplace(window);
    if (inserted) {
        QObject::connect(window, &QObject::destroyed, [window] { windows().erase(window); });
    }
    Entry& entry = it->second;
    // A selection moves between windows only with its holder; drop it elsewhere first.
    for (auto& [other, e] : windows()) {
        if (other != window && e.holder == holder) {
            e = Entry{};
        }
    }
    if (entry.holder != nullptr && entry.holder != holder) {
        // The entry is emptied before the old holder is told, so a release() call from inside
        // clear_selection() finds nothing to undo. The new values are written last.
        Holder* old = entry.holder;
        entry = Entry{};
        old->clear_selection();
    }
    entry.holder = holder;
    entry.id = id;
    entry.text = text;
}

// Empties entries but does not erase them, which also keeps the loop's iterators valid. Does
// nothing for a holder without a selection.
void release(Holder* holder) {
    for (auto& [window, entry] : windows()) {
        if (entry.holder == holder) {
            entry = Entry{};
        }
    }
}

bool is_empty(const QWidget* widget) {
    const Entry* e = find(widget);
    return e == nullptr || e->text.isEmpty();
}

QString text(const QWidget* widget) {
    const Entry* e = find(widget);
    return e == nullptr ? QString() : e->text;
}

// A holder whose selected text is empty counts as none, in line with is_empty().
QString holder_id(const QWidget* widget) {
    const Entry* e = find(widget);
    return e == nullptr || e->text.isEmpty() ? QString() : e->id;
}

}  // namespace mirvok::components::text_selection
