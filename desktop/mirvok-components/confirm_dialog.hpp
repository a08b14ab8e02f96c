// The confirmation dialog: a title, a body, a cancel and a confirm button, modal to its parent
// and opened with `open()`. The confirm action runs at most once, on the first confirm, after the
// dialog has closed; cancel, Escape or closing drops it unrun. The dialog deletes itself on close.
#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace mirvok::components {

struct ConfirmDialogTexts {
    QString title;
    QString body;
    QString confirm;
    QString cancel = QStringLiteral("取消");
};

// Object names: "confirm-dialog", "confirm-dialog-title", "confirm-dialog-body",
// "confirm-dialog-cancel", "confirm-dialog-confirm".
QDialog* open_confirm_dialog(QWidget* parent, const ConfirmDialogTexts& texts,
                             std::function<void()> on_confirm);

}  // namespace mirvok::components
