/*
 * Builds the footer and returns its parts unconnected; the caller wires the clicks and places the
 * row.
 */
#include "mirvok-window/login/dialog_footer.hpp"

#include <QHBoxLayout>

#include "mirvok-components/button.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

DialogFooter dialog_footer(QWidget& dialog, const QString& cancel_id, std::string_view cancel_text,
                           const QString& confirm_id, std::string_view confirm_text) {
    // Created without a parent, so it has no owner until the caller adds it to a layout.
    auto* row = new QHBoxLayout;
    row->setSpacing(components::rem(0.5));
    // Added before the buttons, it takes the spare width and pushes them to the end.
    row->addStretch();
    auto* cancel = new components::Button(components::ButtonLook::Default, &dialog);
    cancel->setObjectName(cancel_id);
    cancel->set_label(qtext(cancel_text));
    auto* confirm = new components::Button(components::ButtonLook::Emphasised, &dialog);
    confirm->setObjectName(confirm_id);
    confirm->set_label(qtext(confirm_text));
    row->addWidget(cancel);
    row->addWidget(confirm);
    return {row, cancel, confirm};
}

}  // namespace mirvok::window
