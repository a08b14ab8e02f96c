// One gender choice of the profile page (0 "女", 1 "男"): a button "profile-sex-{value}" with the
// option's label, emphasised when the saved sex is known and equals its value, plain otherwise.
// A click hands the value to `choose` (which posts the profile save) unless it is the saved sex;
// with the profile not loaded yet (no saved sex) every click chooses.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "mirvok-components/button.hpp"

namespace mirvok::components {

using ChooseSex = std::function<void(std::uint8_t value)>;

Button* profile_gender_option(std::uint8_t value, const QString& label,
                              std::optional<std::uint8_t> saved, ChooseSex choose,
                              QWidget* parent = nullptr);

}  // namespace mirvok::components
