// The window's texts are UTF-8; the widgets take them as QString.
#pragma once

#include <QString>

#include <string_view>

namespace mirvok::window {

inline QString qtext(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

}  // namespace mirvok::window
