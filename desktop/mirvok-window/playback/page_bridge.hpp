// The object a player page reaches as `window.ipc` through the web channel: each text it posts
// goes to the player's message handler on the UI thread. The only class of the playback base that
// the meta-object compiler reads, since the web channel calls only methods it has listed.
#pragma once

#include <functional>
#include <utility>

#include <QObject>
#include <QString>

namespace mirvok::window {

class PageBridge final : public QObject {
    Q_OBJECT

  public:
    explicit PageBridge(std::function<void(const QString&)> on_message, QObject* parent)
        : QObject(parent), on_message_(std::move(on_message)) {}

    Q_INVOKABLE void postMessage(const QString& text) {
        if (on_message_) {
            on_message_(text);
        }
    }

  private:
    std::function<void(const QString&)> on_message_;
};

}  // namespace mirvok::window
