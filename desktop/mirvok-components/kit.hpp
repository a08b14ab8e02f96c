// Start-up of the widget library: once, before the first window.
#pragma once

class QApplication;

namespace mirvok::components {

// Fusion for stock widgets; the program font's three names mapped onto the installed fonts
// ("Segoe UI" and "Microsoft YaHei UI" onto "Noto Sans CJK SC", "Segoe UI Emoji" onto
// "Noto Color Emoji"); from then on the theme may be read and switched. Later calls do nothing.
void init_component_kit(QApplication& app);

}  // namespace mirvok::components
