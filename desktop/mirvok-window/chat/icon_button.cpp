#include "mirvok-window/chat/icon_button.hpp"

#include "mirvok-components/icons.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

components::Button* icon_button(const char* id, int icon, double icon_rem, double size_rem,
                                components::ButtonLook look, std::string_view tip,
                                QWidget* parent) {
    auto* button = new components::Button(look, parent);
    button->setObjectName(QString::fromLatin1(id));
    button->set_icon(components::app_icon_svg(icon), components::rem(icon_rem));
    button->setFixedSize(components::rem(size_rem), components::rem(size_rem));
    if (!tip.empty()) {
        set_button_tip(*button, tip);
    }
    return button;
}

void set_button_tip(QWidget& button, std::string_view tip) {
    button.setToolTip(qtext(tip));
    button.setAccessibleName(qtext(tip));
}

}  // namespace mirvok::window
