/*
 * Lets the user position a picture under a circular frame and sends the cut square as PNG bytes
 * through a channel. Input from the frame and the view ends up in the view's drag and zoom
 * methods, which change the geometry and then call `sync` to bring the widgets in line. Confirming
 * hands a copy of the geometry to a task; its result either sends the bytes and closes the window
 * or shows an error and allows another try. Cancelling closes the channel without bytes.
 */
#include "mirvok-window/avatar/avatar_crop_window.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <utility>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-window/window_tasks.hpp"

namespace mirvok::window {

namespace {

const QColor kCropBackground(0x15, 0x1C, 0x26);
const QColor kCropForeground(0xED, 0xF3, 0xFB);
// At 590×620 the circle reaches its 440 limit, as min(550, 452) exceeds it; at the minimum of
// 340×400 it is min(300, 232) = 232.
constexpr QSizeF kCropWindowSize(590, 620);
constexpr QSizeF kCropWindowMinimum(340, 400);

components::Button* crop_button(const char* id, const char* label, components::ButtonLook look,
                                QWidget* parent) {
    auto* button = new components::Button(look, parent);
    button->setObjectName(QString::fromLatin1(id));
    button->set_label(QString::fromUtf8(label));
    return button;
}

}  // namespace

// The circle: the display copy stretched to W·k × H·k with the crop square filling the frame, and
// a 1 px outline. Presses and the wheel count only over it; moves and releases go to the view.
class AvatarCropFrame final : public QWidget {
  public:
    explicit AvatarCropFrame(AvatarCrop& view) : QWidget(&view), view_(view) {
        setObjectName(QStringLiteral("avatar-crop-frame"));
        setCursor(Qt::OpenHandCursor);
        // A move without the button ends a drag whose release went elsewhere.
        setMouseTracking(true);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const AvatarCropGeometry& g = view_.geometry_;
        const double k = view_.scale_;
        const double c = g.crop_side();
        // Places the crop square's corner at the frame's origin. For 800×600 at zoom 1 in a 440
        // frame, c = 600 and k ≈ 0.733, so x = (300 - 400)·k ≈ -73 and the width is about 587: the
        // overhang is equal on both sides. The geometry counts pixels of the full picture, so the
        // display copy may have another resolution.
        const QRectF picture((c / 2 - g.center.x()) * k, (c / 2 - g.center.y()) * k, g.width * k,
                             g.height * k);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        painter.setClipPath(circle);
        painter.drawImage(picture, view_.image_.display);
        // The clip follows the circle's edge and would cut into the outline's smoothed rim.
        painter.setClipping(false);
        painter.setPen(QPen(kCropForeground, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inwards keeps the 1-pixel pen wholly inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            // Drag points are kept in the view's coordinates, because the view's own mouse
            // handlers feed the same drag and the two must be subtractable.
            view_.begin_drag(mapTo(&view_, event->position()));
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        view_.drag_move(mapTo(&view_, event->position()), event->buttons() & Qt::LeftButton);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            view_.end_drag();
        }
    }
    void wheelEvent(QWheelEvent* event) override {
        // Devices without pixel deltas report angles, where 120 is one notch and counts as one
        // line: 32 pixels, a zoom factor of e^(32/240) ≈ 1.14.
        const QPoint pixels = event->pixelDelta();
        const float dy = !pixels.isNull() ? static_cast<float>(pixels.y())
                                          : static_cast<float>(event->angleDelta().y()) / 120.0F *
                                                kWheelLinePixels;
        view_.wheel_zoom(dy);
        event->accept();
    }

  private:
    AvatarCrop& view_;
};

// The geometry is read from `image_`, since the parameter has been moved from by then; `image_`
// must therefore be declared before `geometry_`.
AvatarCrop::AvatarCrop(LoadedAvatarImage image, core::Sender<QByteArray> result,
                       AvatarCropWork work, QWidget* parent)
    : QWidget(parent),
      image_(std::move(image)),
      result_(std::move(result)),
      work_(std::move(work)),
      geometry_(AvatarCropGeometry::centred(image_.picture.width(), image_.picture.height())) {
    setObjectName(QStringLiteral("avatar-crop"));
    // Focus lets the view receive the Escape key.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kCropBackground);
    colours.setColor(QPalette::WindowText, kCropForeground);
    setPalette(colours);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(components::rem(1));
    column->setAlignment(Qt::AlignCenter);
    frame_ = new AvatarCropFrame(*this);
    column->addWidget(frame_, 0, Qt::AlignHCenter);
    auto* hint = components::body_text(QString::fromUtf8(kAvatarCropHint), this);
    hint->setObjectName(QStringLiteral("avatar-crop-hint"));
    column->addWidget(hint, 0, Qt::AlignHCenter);
    error_text_ = components::body_text(QString(), this);
    error_text_->setObjectName(QStringLiteral("avatar-crop-error"));
    column->addWidget(error_text_, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(components::rem(0.5));
    zoom_out_ = crop_button("avatar-zoom-out", "\u2212", components::ButtonLook::Default, this);
    zoom_out_->setAccessibleName(QStringLiteral("缩小"));
    zoom_in_ = crop_button("avatar-zoom-in", "+", components::ButtonLook::Default, this);
    zoom_in_->setAccessibleName(QStringLiteral("放大"));
    auto* cancel_button =
        crop_button("avatar-crop-cancel", "取消", components::ButtonLook::Default, this);
    confirm_ = crop_button("avatar-crop-confirm", kAvatarCropConfirmText,
                           components::ButtonLook::Emphasised, this);
    for (components::Button* button : {zoom_out_, zoom_in_, cancel_button, confirm_}) {
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    connect(zoom_out_, &components::Button::clicked, this, [this] { zoom_out(); });
    connect(zoom_in_, &components::Button::clicked, this, [this] { zoom_in(); });
    connect(cancel_button, &components::Button::clicked, this, [this] { cancel(); });
    connect(confirm_, &components::Button::clicked, this, [this] { confirm(); });
    // Gives the frame its size and `scale_` its value before the first paint, and sets the
    // buttons' initial state.
    sync();
}

int AvatarCrop::frame_side() const {
    return avatar_crop_frame_side(width(), height());
}

// Derives what the widgets show from the geometry, drag, error and busy state, so a method
// changing one of these calls it afterwards. `scale_` is stored here for both painting and
// dragging, which keeps a drag in step with the picture on screen.
void AvatarCrop::sync() {
    const int side = frame_side();
    frame_->setFixedSize(side, side);
    scale_ = geometry_.scale(side);
    frame_->setCursor(drag_from_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    frame_->update();
    error_text_->set_text(error_ ? QString::fromStdString(*error_) : QString());
    error_text_->setVisible(error_.has_value());
    // The buttons go dead at the zoom limits; zoom 1 leaves only zooming in.
    zoom_out_->setEnabled(geometry_.zoom > kMinAvatarZoom && !busy_);
    zoom_in_->setEnabled(geometry_.zoom < kMaxAvatarZoom && !busy_);
    confirm_->setEnabled(!busy_);
    confirm_->set_label(QString::fromUtf8(busy_ ? kAvatarCropBusyText : kAvatarCropConfirmText));
}

// A drag starts only here, from a press over the circle, and not while a cut is running.
void AvatarCrop::begin_drag(QPointF position) {
    if (busy_) {
        return;
    }
    drag_from_ = position;
    sync();
}

void AvatarCrop::drag_move(QPointF position, bool left_held) {
    // Mouse tracking also delivers plain hovering, which must not move the picture.
    if (!drag_from_) {
        return;
    }
    if (left_held) {
        // k of the layout the user saw when moving.
        geometry_.drag(position - *drag_from_, scale_);
        // Each move counts from the previous one. Movement beyond the picture's edge is thus
        // forgotten, and turning back moves the picture at once.
        drag_from_ = position;
    } else {
        drag_from_.reset();
    }
    sync();
}

// Does nothing without a drag, so releases of unrelated presses are harmless.
void AvatarCrop::end_drag() {
    if (drag_from_) {
        drag_from_.reset();
        sync();
    }
}

void AvatarCrop::wheel_zoom(float dy_pixels) {
    if (busy_) {
        return;
    }
    geometry_.wheel(dy_pixels);
    sync();
}

// Needs no busy check of its own, unlike the wheel: `sync` disables both zoom buttons during a
// cut.
void AvatarCrop::zoom_out() {
    geometry_.zoom_out();
    sync();
}

void AvatarCrop::zoom_in() {
    geometry_.zoom_in();
    sync();
}

// Stays available during a cut. The channel is closed first, so a waiting receiver learns that no
// picture will come before the window goes.
void AvatarCrop::cancel() {
    result_.close();
    window()->close();
}

void AvatarCrop::confirm() {
    if (busy_) {
        return;
    }
    // Set before `sync`, which disables the button and changes its label; the check above also
    // stops a second call. Clearing the error hides the text of a failed attempt.
    busy_ = true;
    error_.reset();
    const float side = geometry_.crop_side();
    sync();
    // The work captures copies and not the view, so it touches no widget and later geometry
    // changes cannot alter this cut. Copying the `QImage` shares its pixels.
    run_window_task(
        *this,
        [work = work_, picture = image_.picture, center = geometry_.center, side] {
            return work(picture, center, side);
        },
        [this](expected<QByteArray, std::string> result) { apply_crop_result(std::move(result)); });
}

// A failure keeps the window, zoom and centre, so the user can confirm again or adjust first. On
// success `busy_` stays set, which blocks another confirm while the window closes.
void AvatarCrop::apply_crop_result(expected<QByteArray, std::string> result) {
    if (!result) {
        error_ = std::move(result.error());
        busy_ = false;
        sync();
        return;
    }
    // A chooser that no longer waits drops the bytes.
    static_cast<void>(result_.try_send(std::move(*result)));
    window()->close();
}

void AvatarCrop::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Takes moves outside the circle, such as the first one without the button after a lost release,
// which ends the drag.
void AvatarCrop::mouseMoveEvent(QMouseEvent* event) {
    drag_move(event->position(), event->buttons() & Qt::LeftButton);
}

void AvatarCrop::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        end_drag();
    }
}

void AvatarCrop::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The frame side and scale depend on the window's size, while centre and zoom are in picture
    // terms and carry over unchanged.
    sync();
}

WindowSetup avatar_crop_window_setup() {
    WindowSetup setup;
    setup.bounds = WindowBounds{BoundsMode::Windowed, centred_bounds_on(nullptr, kCropWindowSize)};
    setup.title_bar = TitleBar{};
    setup.minimum_size = kCropWindowMinimum;
    setup.kind = WindowKind::ModalDialog;
    return setup;
}

expected<OpenedWindow, QString> open_avatar_crop_window(const WindowSetup& setup,
                                                        LoadedAvatarImage image,
                                                        core::Sender<QByteArray> result,
                                                        AvatarCropWork work,
                                                        const WindowCreation& creation) {
    // The builder captures by reference and moves the arguments into the view, so it has to run
    // during this call and at most once. The window becomes the view's parent and owns it.
    return open_secondary_window(setup, creation, [&](QWidget& window) -> QWidget* {
        window.setWindowTitle(QString::fromUtf8(kAvatarCropTitle));
        return new AvatarCrop(std::move(image), std::move(result), std::move(work), &window);
    });
}

}  // namespace mirvok::window
