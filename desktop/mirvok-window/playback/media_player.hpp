// The media player window: a frameless window (`FramelessEdges`) titled "MIRVOK 播放 · " and the
// name, at least 360 × 260, centred 680 × 440 on the display; a video opens full screen (the
// centred rect its normal bounds) and window-modal on the window active then, anything else as a
// normal window. Every opening makes a new window.
//
// `MediaPlayer` is its view: the header ("视频播放" or "媒体播放", the close button
// "close-video-player"), the body, and over the body the web view made by the factory, 8 px inside
// the left, right and bottom edges under the 3.5 rem header, placed again on every resize. A view
// that cannot be made is no failure of the opening: the body shows "无法播放媒体" with the reason.
// Only a video's page is heard: "close-video" goes to a close channel of one (a second while one
// waits is dropped) whose task closes the window; a position goes to the shared cell. When the
// view goes, for whatever reason, the web view goes first, then `closed` gets the last position
// (none when the page reported none). UI thread.
#pragma once

#include <QPointer>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-core/channel.hpp"
#include "mirvok-window/playback/media_content.hpp"
#include "mirvok-window/playback/media_page.hpp"
#include "mirvok-window/playback/player_rules.hpp"
#include "mirvok-window/playback/player_view.hpp"
#include "mirvok-window/secondary_windows.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::window {

inline constexpr std::string_view kPlayerWindowOpenFailedText = "无法打开播放窗口：";
inline constexpr std::string_view kPlayerWindowReadFailedText = "无法读取播放窗口：";
inline constexpr std::string_view kPlayerStartFailedText =
    "无法启动应用内播放器，请检查 Qt WebEngine 组件：";
inline constexpr QSizeF kPlayerWindowSize{680, 440};
inline constexpr QSizeF kPlayerMinimumSize{360, 260};

// Called once when the player's view goes, with the last position the page reported.
using MediaPlayerClosed = std::function<void(std::optional<MediaStart> position)>;

struct CloseSignal {};

class MediaPlayer final : public QWidget {
  public:
    MediaPlayer(MediaPage page, const PlayerViewFactory& views, MediaPlayerClosed closed,
                QWidget* parent);
    ~MediaPlayer() override;

    bool is_video() const { return is_video_; }
    // The web view, none when it could not be made; then the reason.
    QWidget* web_view() const { return view_ ? view_->widget() : nullptr; }
    const std::optional<std::string>& failure() const { return failure_; }
    // The last position the page reported.
    std::optional<MediaStart> reported_position() const { return position_->read(); }
    // The page's message handler, as the web view calls it.
    void on_page_message(const QString& text);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void place_web_view();
    void run_close_task();

    std::unique_ptr<PlayerView> view_;
    std::optional<std::string> failure_;
    bool is_video_ = false;
    std::shared_ptr<PositionCell> position_;
    core::Sender<CloseSignal> close_sender_;
    core::Receiver<CloseSignal> close_receiver_;
    MediaPlayerClosed closed_;
};

// The window's handle, or "无法打开播放窗口：" / "无法读取播放窗口：" with the reason.
expected<QPointer<QWidget>, std::string> open_media_player_window(
    const QString& name, MediaPage page, QPointer<QScreen> display, MediaPlayerClosed closed,
    const PlayerViewFactory& views, const WindowCreation& creation);

// The view of a window `open_media_player_window` made; none for any other window.
MediaPlayer* media_player_of(QWidget* window);

}  // namespace mirvok::window
