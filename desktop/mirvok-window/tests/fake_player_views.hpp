// Plain widgets for the media player's web views, for the window tests: each view made is
// counted, its page kept, and the handler of the last one kept to post page messages; a set
// failure refuses them all.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "mirvok-window/playback/player_view.hpp"

namespace mirvok::window::test {

struct FakeViews {
    int made = 0;
    std::optional<std::string> failure;
    std::optional<MediaPage> last_page;
    PlayerMessageHandler post;

    class View final : public PlayerView {
      public:
        explicit View(QWidget* parent) : widget_(new QWidget(parent)) {}
        ~View() override { delete widget_.data(); }
        QWidget* widget() const override { return widget_.data(); }

      private:
        QPointer<QWidget> widget_;
    };

    PlayerViewFactory factory() {
        return [this](MediaPage page, PlayerMessageHandler on_message,
                      QWidget* parent) -> expected<std::unique_ptr<PlayerView>, std::string> {
            if (failure) {
                return unexpected(*failure);
            }
            ++made;
            last_page = std::move(page);
            post = std::move(on_message);
            return std::make_unique<View>(parent);
        };
    }
};

}  // namespace mirvok::window::test
