// The dialogs a window test reads: the visible one of a name under a window, and the text of one
// of its parts (a label, a text block or a button) by object name.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>

#include "mirvok-components/display/text.hpp"

namespace mirvok::window::test {

inline QDialog* shown_dialog(const QWidget& window, const QString& name) {
    for (QDialog* d : window.findChildren<QDialog*>(name)) {
        if (d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

inline QString dialog_part_text(const QDialog* dialog, const char* name) {
    if (!dialog) {
        return QStringLiteral("<no dialog>");
    }
    QWidget* part = dialog->findChild<QWidget*>(QString::fromLatin1(name));
    if (auto* label = qobject_cast<QLabel*>(part)) {
        return label->text();
    }
    if (auto* body = dynamic_cast<components::TextBlock*>(part)) {
        return body->text();
    }
    auto* button = qobject_cast<QAbstractButton*>(part);
    return button ? button->text() : QStringLiteral("<missing>");
}

}  // namespace mirvok::window::test
