#include "mirvok-components/confirm_dialog.hpp"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/layout/popup.hpp"

namespace mirvok::components {

namespace {

constexpr int kConfirmDialogWidth = 420;

Button* dialog_button(const QString& id, const QString& label, ButtonLook look, QWidget* parent) {
    auto* button = new Button(look, parent);
    button->setObjectName(id);
    button->set_label(label);
    return button;
}

}  // namespace

QDialog* open_confirm_dialog(QWidget* parent, const ConfirmDialogTexts& texts,
                             std::function<void()> on_confirm) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("confirm-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(texts.title);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = floating_panel(kConfirmDialogWidth, dialog);
    panel->setMinimumWidth(kConfirmDialogWidth);
    outer->addWidget(panel);

    auto* title = new QLabel(texts.title, panel);
    title->setObjectName(QStringLiteral("confirm-dialog-title"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(text_font(kTitleText));
    panel->add(title);
    auto* body = muted_text(texts.body, panel);
    body->setObjectName(QStringLiteral("confirm-dialog-body"));
    panel->add(body);
    Box* footer = action_footer(panel);
    Button* cancel = dialog_button(QStringLiteral("confirm-dialog-cancel"), texts.cancel,
                                   ButtonLook::Default, footer);
    Button* confirm = dialog_button(QStringLiteral("confirm-dialog-confirm"), texts.confirm,
                                    ButtonLook::Emphasised, footer);
    footer->add(cancel);
    footer->add(confirm);
    panel->add_block(footer);

    // The action is taken out on the first confirm, so a second press finds nothing.
    auto pending = std::make_shared<std::function<void()>>(std::move(on_confirm));
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    QObject::connect(dialog, &QDialog::accepted, dialog, [pending] {
        if (std::function<void()> action = std::exchange(*pending, nullptr)) {
            action();
        }
    });
    QObject::connect(dialog, &QDialog::rejected, dialog, [pending] { *pending = nullptr; });
    confirm->setFocus();
    dialog->open();
    return dialog;
}

}  // namespace mirvok::components
