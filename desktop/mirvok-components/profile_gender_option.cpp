/*
 * Builds a button for one value and decides once, at creation, whether it counts as the saved
 * choice.
 */
#include "mirvok-components/profile_gender_option.hpp"

#include <utility>

namespace mirvok::components {

Button* profile_gender_option(std::uint8_t value, const QString& label,
                              std::optional<std::uint8_t> saved, ChooseSex choose,
                              QWidget* parent) {
    // Comparing an empty optional with a value gives false, so no separate test for a missing
    // `saved` is needed.
    const bool chosen = saved == value;
    auto* button = new Button(chosen ? ButtonLook::Emphasised : ButtonLook::Default, parent);
    button->setObjectName(QStringLiteral("profile-sex-%1").arg(value));
    button->set_label(label);
    QObject::connect(button, &QAbstractButton::clicked,
                     [value, chosen, choose = std::move(choose)] {
                         if (!chosen && choose) {
                             choose(value);
                         }
                     });
    return button;
}

}  // namespace mirvok::components
