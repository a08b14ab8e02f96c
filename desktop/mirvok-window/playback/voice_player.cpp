/*
 * Builds the one-pixel view that plays a voice page, and turns page messages and the end of the
 * render process into events on one shared sender. Page texts pass through `voice_page_event` in
 * the handler given to the web player. When the render process ends, the reason is stored before
 * Error is sent, so whoever receives the event can already read it. Pausing looks at that stored
 * reason before it runs any script.
 */
#include "mirvok-window/playback/voice_player.hpp"

#include <utility>

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWidget>

namespace mirvok::window {

static WebPlayer::MessageHandler voice_message_handler(VoicePlayer::SharedSender events) {
    return [events = std::move(events)](const QString& message) {
        if (const auto event = voice_page_event(message.toStdString())) {
            (void)events->try_send(*event);
        }
    };
}

// The page's handlers share the one sender, which goes with the page.
VoicePlayer::VoicePlayer(MediaPage page, QWidget* main_window, SharedSender events)
    : failure_(std::make_shared<std::optional<std::string>>()),
      web_(std::move(page), voice_message_handler(events), main_window) {
    auto* view = web_.view();
    view->setFocusPolicy(Qt::NoFocus);
    web_.page().setBackgroundColor(Qt::transparent);
    view->setGeometry(-1, -1, 1, 1);
    view->show();
    // The initializer list has already copied the sender pointer into the message handler, so the
    // last copy can be moved here. The lambda shares `failure_` by pointer and so writes the same
    // text that `failure()` reads.
    QObject::connect(&web_.page(), &QWebEnginePage::renderProcessTerminated, &web_.page(),
                     [failure = failure_, events = std::move(events)](
                         QWebEnginePage::RenderProcessTerminationStatus, int exit_code) {
                         *failure = "网页进程已退出（" + std::to_string(exit_code) + "）";
                         (void)events->try_send(VoicePlayerEvent{VoicePlayerEventKind::Error});
                     });
}

expected<std::unique_ptr<VoicePlayer>, std::string> open_voice_player(
    MediaPage page, QWidget* main_window, core::Sender<VoicePlayerEvent> events) {
    if (const auto problem = web_engine_process_problem()) {
        return unexpected(std::string{kVoicePlayerOpenFailedText} + *problem);
    }
    return std::make_unique<VoicePlayer>(
        std::move(page), main_window,
        std::make_shared<core::Sender<VoicePlayerEvent>>(std::move(events)));
}

expected<void, std::string> set_voice_paused(VoicePlayer& player, bool paused) {
    if (const auto& failure = player.failure()) {
        return unexpected(std::string{kVoiceControlFailedText} + *failure);
    }
    // The `?.` call does nothing when the page defines no `setVoicePaused`, and that case still
    // returns success.
    player.web().page().runJavaScript(paused ? QStringLiteral("window.setVoicePaused?.(true)")
                                             : QStringLiteral("window.setVoicePaused?.(false)"),
                                      QWebEngineScript::MainWorld);
    return {};
}

}  // namespace mirvok::window
