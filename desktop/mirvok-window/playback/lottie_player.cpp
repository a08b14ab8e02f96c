#include "mirvok-window/playback/lottie_player.hpp"

#include <string>

#include <QFile>

namespace mirvok::window {

std::string_view lottie_player_script() {
    // The build checks the script's size and its package's integrity; a resource that cannot be
    // read leaves the page without a player, and its own script then shows the failure text.
    static const std::string script = [] {
        QFile file(QStringLiteral(":/mirvok/playback/lottie_light.min.js"));
        if (!file.open(QIODevice::ReadOnly)) {
            return std::string{};
        }
        const QByteArray bytes = file.readAll();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }();
    return script;
}

}  // namespace mirvok::window
