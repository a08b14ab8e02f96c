/*
 * Builds two small Box arrangements around an input that the caller has already made.
 */
#include "mirvok-components/form/field.hpp"

#include "mirvok-components/elided_label.hpp"

namespace mirvok::components {

Box* form_field(const QString& caption, QWidget* input, QWidget* parent) {
    auto* field = new Box(BoxStyle{.gap = rem(0.25)}, parent);
    auto* label = new ElidedLabel(caption);
    label->setObjectName(QStringLiteral("caption"));
    field->add(label);
    field->add(input);
    return field;
}

Box* input_with_action_button(QWidget* input, QWidget* button, QWidget* parent) {
    auto* row = new Box(
        BoxStyle{.direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.5)}, parent);
    // Ignored takes the input's size hint out of the row's reckoning, and the zero minimum lets it
    // shrink; the button's Minimum policy makes its own hint the floor. Both keep their vertical
    // policy.
    input->setMinimumWidth(0);
    input->setSizePolicy(QSizePolicy::Ignored, input->sizePolicy().verticalPolicy());
    row->add(input, true);
    button->setSizePolicy(QSizePolicy::Minimum, button->sizePolicy().verticalPolicy());
    row->add(button);
    return row;
}

}  // namespace mirvok::components
