#include "mirvok-window/playback/media_player.hpp"

#include <QMetaObject>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>
#include <utility>
#include <variant>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/layout/page.hpp"
#include "mirvok-components/layout/popup.hpp"
#include "mirvok-components/layout/row.hpp"
#include "mirvok-window/secondary_windows.hpp"
#include "mirvok-window/window_bounds.hpp"

namespace mirvok::window {

namespace {

constexpr QRgb kVideoBackground = 0x111922;
constexpr QRgb kVideoText = 0xe8eef4;
constexpr double kRemPixels = 16.0;
using components::kCloseIcon;

void fill_with(QWidget* widget, QRgb colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(colour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The close mark in a fixed colour over a button that draws none of its own.
class TintedCloseMark final : public QWidget {
  public:
    TintedCloseMark(QRgb colour, QWidget* button) : QWidget(button), colour_(colour) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(button->rect());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int size = components::rem(1.25);
        components::paint_icon(painter,
                               QRect((width() - size) / 2, (height() - size) / 2, size, size),
                               components::app_icon_svg(kCloseIcon), QColor(colour_));
    }

  private:
    QRgb colour_;
};

QString player_window_title(const QString& name) {
    return QStringLiteral("MIRVOK 播放 · ") + name;
}

}  // namespace

MediaPlayer::MediaPlayer(MediaPage page, const PlayerViewFactory& views, MediaPlayerClosed closed,
                         QWidget* parent)
    : QWidget(parent),
      is_video_(page.is_video),
      position_(std::make_shared<PositionCell>()),
      closed_(std::move(closed)) {
    setObjectName(QStringLiteral("media-player"));
    auto [sender, receiver] = core::make_channel<CloseSignal>(1);
    close_sender_ = std::move(sender);
    close_receiver_ = std::move(receiver);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    components::Box* root = components::themed_root(this);
    column->addWidget(root);
    components::Box* header = components::popup_header(is_video_ ? QStringLiteral("视频播放")
                                                                 : QStringLiteral("媒体播放"));
    header->setObjectName(QStringLiteral("media-player-header"));
    components::Button* close = components::close_icon_button(QStringLiteral("close-video-player"),
                                                              QStringLiteral("关闭播放器"));
    // Deferred, as every secondary window's close: the click's own handling ends before the
    // window and its page go.
    QObject::connect(close, &components::Button::clicked, this,
                     [this] { close_current_window(*this); });
    header->add(close);
    if (is_video_) {
        fill_with(header, kVideoBackground);
        QPalette palette = header->palette();
        palette.setColor(QPalette::WindowText, QColor(kVideoText));
        palette.setColor(QPalette::ButtonText, QColor(kVideoText));
        palette.setColor(QPalette::Text, QColor(kVideoText));
        header->setPalette(palette);
        close->set_icon(nullptr, 0);
        new TintedCloseMark(kVideoText, close);
    }
    root->add(header);
    auto* body = new components::Box(components::BoxStyle{.grow = true});
    body->setObjectName(QStringLiteral("media-player-body"));
    fill_with(body, kVideoBackground);
    root->add(body, true);

    const bool video = is_video_;
    expected<std::unique_ptr<PlayerView>, std::string> made =
        views ? views(
                    std::move(page),
                    [this, video](const QString& text) {
                        if (video) {
                            on_page_message(text);
                        }
                    },
                    this)
              : expected<std::unique_ptr<PlayerView>, std::string>(
                    unexpected(std::string("没有可用的播放器")));
    if (made) {
        view_ = std::move(*made);
        if (QWidget* web = view_->widget()) {
            web->setObjectName(QStringLiteral("media-player-web-view"));
            // Escape must reach the page.
            setFocusProxy(web);
            web->raise();
        }
    } else {
        failure_ = std::string(kPlayerStartFailedText) + made.error();
        components::Box* card = components::card_box(body);
        card->setObjectName(QStringLiteral("media-player-failure"));
        components::Box* row = components::labeled_row(QStringLiteral("无法播放媒体"));
        row->add(components::body_text(QString::fromStdString(*failure_)), true);
        card->add(row);
        auto* body_column = static_cast<QBoxLayout*>(body->box_layout());
        body_column->setContentsMargins(8, 8, 8, 8);
        body->add(card);
        body->add_stretch();
    }
}

MediaPlayer::~MediaPlayer() {
    // Playback and the page end before the main window hears of it.
    view_.reset();
    if (closed_) {
        closed_(position_->read());
    }
}

void MediaPlayer::on_page_message(const QString& text) {
    const PlayerPageMessage message = read_player_page_message(text.toStdString());
    if (std::holds_alternative<CloseVideoMessage>(message)) {
        if (close_sender_.try_send(CloseSignal{})) {
            QMetaObject::invokeMethod(
                this, [this] { run_close_task(); }, Qt::QueuedConnection);
        }
    } else if (const auto* position = std::get_if<MediaStart>(&message)) {
        position_->store(*position);
    }
}

void MediaPlayer::run_close_task() {
    if (close_receiver_.try_receive()) {
        close_secondary_window(window());
    }
}

void MediaPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_web_view();
}

void MediaPlayer::place_web_view() {
    QWidget* web = web_view();
    if (web == nullptr) {
        return;
    }
    const double scale = devicePixelRatioF();
    const PhysicalRect bounds = player_view_bounds(width(), height(), scale, kRemPixels);
    const auto logical = [scale](int physical) {
        return static_cast<int>(std::round(physical / scale));
    };
    web->setGeometry(logical(bounds.x), logical(bounds.y), logical(bounds.width),
                     logical(bounds.height));
}

expected<QPointer<QWidget>, std::string> open_media_player_window(
    const QString& name, MediaPage page, QPointer<QScreen> display, MediaPlayerClosed closed,
    const PlayerViewFactory& views, const WindowCreation& creation) {
    const bool video = page.is_video;
    WindowSetup setup;
    setup.display = display;
    setup.bounds = WindowBounds{video ? BoundsMode::FullScreen : BoundsMode::Windowed,
                                centred_bounds_on(display.data(), kPlayerWindowSize)};
    setup.minimum_size = kPlayerMinimumSize;
    setup.kind = video ? WindowKind::ModalDialog : WindowKind::Normal;
    // No system title bar: the view draws its own header.
    expected<OpenedWindow, QString> opened =
        open_secondary_window(setup, creation, [&](QWidget& window) -> QWidget* {
            return new MediaPlayer(std::move(page), views, std::move(closed), &window);
        });
    if (!opened) {
        return unexpected(std::string(kPlayerWindowOpenFailedText) + opened.error().toStdString());
    }
    QWidget* window = opened->window.data();
    if (window == nullptr || media_player_of(window) == nullptr) {
        return unexpected(std::string(kPlayerWindowReadFailedText) + "窗口已关闭");
    }
    window->setObjectName(QStringLiteral("media-player-window"));
    window->setWindowTitle(player_window_title(name));
    new FramelessEdges(*window);
    if (QWidget* web = media_player_of(window)->web_view()) {
        web->setFocus(Qt::OtherFocusReason);
    }
    return QPointer<QWidget>(window);
}

MediaPlayer* media_player_of(QWidget* window) {
    return window ? window->findChild<MediaPlayer*>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

}  // namespace mirvok::window
