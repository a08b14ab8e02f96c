// The web view of a media player window behind a seam: `PlayerViewFactory` makes one for a
// prepared page inside `parent`, handing every text the page posts to `on_message` on the UI
// thread, or fails with the reason. Dropping the `PlayerView` ends playback and its page. The
// program's factory is Qt WebEngine's (player_web_view.hpp); tests make plain widgets.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QString>

#include "mirvok-window/playback/media_content.hpp"
#include "std_compat/expected.hpp"

class QWidget;

namespace mirvok::window {

class PlayerView {
  public:
    virtual ~PlayerView() = default;
    // The view, a child of the parent it was made in.
    virtual QWidget* widget() const = 0;
};

using PlayerMessageHandler = std::function<void(const QString&)>;
using PlayerViewFactory = std::function<expected<std::unique_ptr<PlayerView>, std::string>(
    MediaPage page, PlayerMessageHandler on_message, QWidget* parent)>;

}  // namespace mirvok::window
