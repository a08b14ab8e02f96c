// The web view of a player on the private media scheme (Qt WebEngine).
//
// `prepare_web_players` must run before the QApplication exists: it declares "qvmedia" (host
// syntax, secure) and turns off Qt's shader disk cache, which a web view's drawing would
// otherwise keep under ~/.cache, outside the data directory. `web_engine_process_problem` tells,
// before any web view is made, why Qt WebEngine could not start its helper process (Qt would
// abort), looking where Qt looks: $QTWEBENGINEPROCESS_PATH, else Qt's library executables folder.
//
// `WebPlayer` owns one player: an off-the-record profile of its own (never Qt's default one) with
// its own scheme handler, which answers "/" with the page text and "/content" with the shared
// bytes in place (Qt cuts a requested range from them itself); a page that stays on the start
// page, opens no window and runs `window.ipc.postMessage` through a web channel (messages posted
// before the channel is up wait in the page); and the view, a child of `parent`. The page goes
// first when the player goes, then the view and the profile. Everything runs on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QString>
#include <QWebEngineView>

#include "mirvok-window/playback/media_content.hpp"
#include "mirvok-window/playback/private_scheme.hpp"

class QWebEnginePage;
class QWebEngineProfile;
class QWidget;

namespace mirvok::window {

void prepare_web_players();

std::optional<std::string> web_engine_process_problem();

class PrivateMediaHandler;

class WebPlayer {
  public:
    using MessageHandler = std::function<void(const QString&)>;
    // Sees each request of the scheme with the status it was answered with.
    using RequestObserver = std::function<void(const PrivateMediaRequest&, std::uint16_t status)>;

    // Loads the start page at once; `on_message` gets every text the page posts.
    WebPlayer(MediaPage page, MessageHandler on_message, QWidget* parent);
    ~WebPlayer();
    WebPlayer(const WebPlayer&) = delete;
    WebPlayer& operator=(const WebPlayer&) = delete;

    QWebEnginePage& page() const { return *page_; }
    // None once the parent has destroyed the view.
    QWebEngineView* view() const { return view_.data(); }
    void set_request_observer(RequestObserver observer);

  private:
    std::unique_ptr<QWebEngineProfile> profile_;
    PrivateMediaHandler* handler_ = nullptr;  // owned by the profile
    std::unique_ptr<QWebEnginePage> page_;
    QPointer<QWebEngineView> view_;
};

}  // namespace mirvok::window
