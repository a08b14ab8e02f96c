#include "mirvok-window/playback/player_web_view.hpp"

#include <utility>

#include "mirvok-window/playback/web_player.hpp"

namespace mirvok::window {

namespace {

class WebPlayerView final : public PlayerView {
  public:
    WebPlayerView(MediaPage page, PlayerMessageHandler on_message, QWidget* parent)
        : web_(std::move(page), std::move(on_message), parent) {}

    QWidget* widget() const override { return web_.view(); }

  private:
    WebPlayer web_;
};

}  // namespace

PlayerViewFactory player_web_views() {
    return [](MediaPage page, PlayerMessageHandler on_message,
              QWidget* parent) -> expected<std::unique_ptr<PlayerView>, std::string> {
        if (std::optional<std::string> problem = web_engine_process_problem()) {
            return unexpected(std::move(*problem));
        }
        return std::make_unique<WebPlayerView>(std::move(page), std::move(on_message), parent);
    };
}

}  // namespace mirvok::window
