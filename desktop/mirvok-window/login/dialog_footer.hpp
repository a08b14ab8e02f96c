// The footer of the sign-in screen's dialogs (the slider captcha, the custom line): a row whose
// buttons stand at its end, 0.5 rem apart, the cancelling one in the default look and the
// confirming one in the emphasised look, both children of the dialog.
#pragma once

#include <QString>

#include <string_view>

class QHBoxLayout;
class QWidget;

namespace mirvok::components {
class Button;
}

namespace mirvok::window {

struct DialogFooter {
    QHBoxLayout* row;
    components::Button* cancel;
    components::Button* confirm;
};

DialogFooter dialog_footer(QWidget& dialog, const QString& cancel_id, std::string_view cancel_text,
                           const QString& confirm_id, std::string_view confirm_text);

}  // namespace mirvok::window
