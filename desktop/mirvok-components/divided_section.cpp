#include "mirvok-components/divided_section.hpp"

namespace mirvok::components {

Box* divided_section(QWidget* parent) {
    auto* section = new Box(kDividedSection, parent);
    section->setObjectName(QStringLiteral("divided-section"));
    return section;
}

}  // namespace mirvok::components
