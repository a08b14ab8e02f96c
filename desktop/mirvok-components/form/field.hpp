// Form rows: a caption above a text input, and a text input with a button beside it.
#pragma once

#include <QString>

#include "mirvok-components/style.hpp"

namespace mirvok::components {

// Column, 0.25 rem apart: the caption (13 px on 18 px lines, inherited colour), then the input.
Box* form_field(const QString& caption, QWidget* input, QWidget* parent = nullptr);

// Row, 0.5 rem apart: the input takes the free width (and may shrink); the button keeps its size.
Box* input_with_action_button(QWidget* input, QWidget* button, QWidget* parent = nullptr);

}  // namespace mirvok::components
