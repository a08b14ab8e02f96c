/*
 * Shows a pasted image over the window for the user to send or discard, mirroring state held by
 * the attachments feature. `sync` compares that state with a snapshot of what is on screen and
 * builds, keeps or removes the panel accordingly. The buttons and Escape do not remove the panel
 * themselves; they call the feature, and the panel goes when a later `sync` finds the dialog state
 * empty. An event filter on the application catches Escape while the panel is up and is taken off
 * when it closes.
 */
#include "mirvok-window/chat/clipboard_image_dialog.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "mirvok-components/display/text.hpp"
#include "mirvok-components/layout/popup.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/attachments/attachments_feature.hpp"
#include "mirvok-window/attachments/clipboard_image.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

using components::Box;
using components::Button;
using components::ButtonLook;
using components::rem;
using components::Role;

namespace {

// The pasted picture fitted into the remaining height on the muted, rounded ground.
class PastedPicture final : public QWidget {
  public:
    PastedPicture(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
        setObjectName(QStringLiteral("clipboard-image-preview"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // With no minimum height the picture gives way first when the panel is low, leaving room
        // for the title, error and footer.
        setMinimumHeight(0);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath ground;
        ground.addRoundedRect(QRectF(rect()), rem(0.5), rem(0.5));
        painter.fillPath(ground, components::current_theme().color(Role::MutedBackground));
        // An image that is absent or could not be decoded arrives here as a null QImage, and the
        // bare ground is shown.
        if (image_.isNull()) {
            return;
        }
        painter.setClipPath(ground);
        // Fits the whole picture inside the widget, enlarging small ones too. An 800 x 400 image
        // in a 400 x 300 widget becomes 400 x 200 and is drawn 50 px down, centred.
        const QSize size = image_.size().scaled(this->size(), Qt::KeepAspectRatio);
        painter.drawImage(
            QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size),
            image_);
    }

  private:
    QImage image_;
};

Button* dialog_button(const char* id, const char* label, ButtonLook look, QWidget* parent) {
    auto* button = new Button(look, parent);
    button->setObjectName(QString::fromLatin1(id));
    button->set_label(QString::fromUtf8(label));
    return button;
}

std::string dialog_title(const session::SessionModel& session, const ConversationKey& target) {
    for (const core::ConversationSummary& row : session.conversation_rows) {
        if (row.key == target) {
            return "发送图片到 " + row.title;
        }
    }
    return "发送图片到 " + target.channel_id;
}

// The cap is the panel's width, so the panel is never taller than 440 px. A window 500 px high
// gives 390; one 600 px high gives 468, cut to 440.
int dialog_height(const QWidget& host) {
    return std::min(kClipboardDialogWidth,
                    static_cast<int>(host.height() * kClipboardDialogHeightShare));
}

}  // namespace

// Being a QObject child of the anchor, the view is destroyed with it at the latest. The services
// and features are held by reference and must outlive it.
ClipboardImageDialogView::ClipboardImageDialogView(WindowServices& services,
                                                   AttachmentsFeature& attachments,
                                                   WorkspaceFeature& workspace, QWidget& anchor)
    : QObject(&anchor),
      services_(services),
      attachments_(attachments),
      workspace_(workspace),
      anchor_(anchor) {}

ClipboardImageDialogView::~ClipboardImageDialogView() {
    close_view();
}

// Can be called when nothing is shown: deleting null and removing a filter that is not installed
// do nothing. Resetting `shown_` forgets the old snapshot along with its panel.
void ClipboardImageDialogView::close_view() {
    QCoreApplication::instance()->removeEventFilter(this);
    delete backdrop_.data();
    shown_.reset();
}

void ClipboardImageDialogView::sync() {
    const std::optional<ConversationKey>& target = attachments_.clipboard_image_dialog;
    const std::optional<ClipboardImageDialog>& dialog = attachments_.clipboard_image;
    if (!target || !dialog) {
        // The workspace slot is cleared only if this view had a panel up, so syncs with nothing to
        // show leave the slot untouched.
        if (backdrop_) {
            workspace_.overlays.clipboard_image_dialog.reset();
        }
        close_view();
        return;
    }
    workspace_.overlays.clipboard_image_dialog = target;
    QWidget& host = *anchor_.window();
    // Holds what the built panel depends on. The image is compared by its content id, with 0 for
    // none, which avoids comparing pixels on every sync.
    Shown shown{dialog_title(services_.session_model(), *target),
                dialog->image ? dialog->image->content_id() : 0, dialog->error};
    // Any difference, such as a newly set error, rebuilds the whole panel. Installing the filter
    // again does not stack it: Qt moves an already installed filter to the front, so it also runs
    // before filters added earlier.
    if (!backdrop_ || shown_ != shown) {
        delete backdrop_.data();
        build(host, shown);
        shown_ = std::move(shown);
        QCoreApplication::instance()->installEventFilter(this);
    }
    // Done on every sync, not just on a build, so the panel follows changes of the window's
    // height.
    backdrop_->panel()->setFixedHeight(dialog_height(host));
    // Focus moves once per serial, so ordinary syncs do not pull it back from a button the user
    // has tabbed to. The feature asks for it again by changing the serial.
    if (focused_serial_ != dialog->focus_serial) {
        focused_serial_ = dialog->focus_serial;
        backdrop_->panel()->setFocus(Qt::OtherFocusReason);
    }
}

// Assembles title bar, picture, optional error and footer from top to bottom. The title and error
// come from the snapshot, the pixels straight from the feature, so it has to run in the same sync
// that took the snapshot.
void ClipboardImageDialogView::build(QWidget& host, const Shown& shown) {
    auto* panel = components::floating_panel(kClipboardDialogWidth);
    panel->setObjectName(QStringLiteral("clipboard-image-dialog"));
    panel->setFocusPolicy(Qt::StrongFocus);
    panel->setFixedHeight(dialog_height(host));

    Box* title = components::popup_title_bar(qtext(shown.title), panel);
    Button* close = components::close_icon_button(QStringLiteral("close-clipboard-image"),
                                                  QStringLiteral("关闭预览"), title);
    QObject::connect(close, &Button::clicked, this,
                     [this] { attachments_.close_clipboard_image_dialog(); });
    title->add(close);
    panel->add_block(title);

    std::optional<QImage> pixels;
    if (attachments_.clipboard_image && attachments_.clipboard_image->image) {
        pixels = decode_image_pixels(*attachments_.clipboard_image->image);
    }
    panel->add(new PastedPicture(pixels.value_or(QImage()), panel), true);
    if (shown.error) {
        auto* error = components::body_text(qtext(*shown.error), panel);
        error->setObjectName(QStringLiteral("clipboard-image-error"));
        panel->add(error);
    }

    Box* footer = components::action_footer(panel);
    Button* cancel = dialog_button("cancel-clipboard-image", "取消", ButtonLook::Ghost, footer);
    QObject::connect(cancel, &Button::clicked, this,
                     [this] { attachments_.close_clipboard_image_dialog(); });
    footer->add(cancel);
    Button* send = dialog_button("send-clipboard-image", "发送", ButtonLook::Emphasised, footer);
    QObject::connect(send, &Button::clicked, this, [this] { attachments_.send_clipboard_image(); });
    footer->add(send);
    panel->add_block(footer);

    backdrop_ = components::popup_backdrop(&host, panel);
    // A fresh panel takes the focus again.
    focused_serial_ = 0;
}

void ClipboardImageDialogView::escape_attachment_dialog() {
    attachments_.close_clipboard_image_dialog();
}

bool ClipboardImageDialogView::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees events of every object in the application, so the type is checked before the
    // cast to QKeyEvent.
    if (event->type() != QEvent::KeyPress || !backdrop_ ||
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) {
        return false;
    }
    // Qt hands a key press to the native window object before the focused widget. That object is
    // no QWidget, so it is passed over here and the press is handled when it reaches the widget.
    // Presses in the program's other windows keep their usual meaning.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != anchor_.window()) {
        return false;
    }
    escape_attachment_dialog();
    return true;
}

}  // namespace mirvok::window
