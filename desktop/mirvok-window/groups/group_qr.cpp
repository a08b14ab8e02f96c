/*
 * Turns an invitation code's text into a held PNG and shows it on the QR page.
 * render_group_qr_image writes the result or an error into the GroupQrState, group_qr_panel_look
 * derives from that state what one group's panel should show, and GroupQrPage::sync copies this
 * look into its widgets. The page decides nothing itself, so the rules for labels and visibility
 * belong in group_qr_panel_look. A changed state reaches the screen only with the next sync().
 */
#include "mirvok-window/groups/group_qr.hpp"

#include <QBuffer>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <utility>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/layout/row.hpp"
#include "mirvok-components/qr_image.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

namespace {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::rem;

constexpr BoxStyle kPanelColumn{
    .gap = rem(0.5),
    .padding = QMargins(rem(1.25), rem(0.75), rem(1.25), rem(0.75)),
    .min_width = 0,
};

// Encodes into memory through a QBuffer and returns null if opening, saving or the output fails,
// so callers test a single result.
EncodedImageRef png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty()) {
        return nullptr;
    }
    return std::make_shared<const EncodedImage>(ImageFormat::Png, std::move(bytes));
}

}  // namespace

void render_group_qr_image(GroupQrState& state, const ConversationKey& group,
                           std::string_view code_text, std::string expiry) {
    // The request has ended whether or not the drawing works; leaving `loading` set would block
    // the next request.
    state.loading = false;
    const std::optional<QImage> drawn = components::qr_image_fitted(code_text, kGroupQrSidePx);
    EncodedImageRef image = drawn ? png_of(*drawn) : nullptr;
    // `state.code` is left untouched on failure, so a code held from before stays available beside
    // the error.
    if (!image) {
        state.error = std::string(kGroupQrFailedText);
        return;
    }
    state.code = HeldGroupQr{group, std::move(image), std::move(expiry)};
    state.error.reset();
}

GroupQrPanelLook group_qr_panel_look(const GroupQrState& state, const ConversationKey& group) {
    GroupQrPanelLook look;
    look.loading = state.loading;
    look.error = state.error;
    // A code held for another group counts as none, so its image and expiry cannot appear on this
    // group's panel.
    const bool held = state.code && state.code->group == group;
    // Loading outranks a held code, which outranks an error. A failed refresh with a code held
    // thus shows "刷新" with the old image and the error, while a failed first request shows "重试".
    // The old image also stays while a refresh is loading.
    if (state.loading) {
        look.button_label = "正在加载…";
    } else if (held) {
        look.button_label = "刷新";
    } else {
        look.button_label = state.error ? "重试" : "生成二维码";
    }
    if (held) {
        look.image = state.code->image;
        // An empty expiry leaves the line out instead of showing the prefix alone.
        if (!state.code->expiry.empty()) {
            look.expiry = std::string(kGroupQrExpiryPrefix) + state.code->expiry;
        }
    }
    return look;
}

GroupQrPage::GroupQrPage(const GroupQrState& state, ConversationKey group,
                         std::function<void()> request, QWidget* parent)
    : UtilityBody(parent), state_(state), group_(std::move(group)) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* column = new Box(kPanelColumn, this);
    column->setObjectName(QStringLiteral("group-qr-panel"));
    root->addWidget(column);
    root->addStretch();

    column->add(components::body_text(qtext(kGroupQrTitleText), column));
    button_ = new Button(components::ButtonLook::Default, column);
    button_->setObjectName(QStringLiteral("group-qr"));
    // With the page as context object, Qt drops the connection when the page is destroyed.
    QObject::connect(button_, &Button::clicked, this, std::move(request));
    column->add(button_);
    error_ = components::muted_text(QString(), column);
    error_->setObjectName(QStringLiteral("group-qr-error"));
    column->add(error_);
    image_ = new QLabel(column);
    image_->setObjectName(QStringLiteral("group-qr-image"));
    image_->setFixedSize(kGroupQrShownPx, kGroupQrShownPx);
    column->add(image_);
    expiry_ = components::muted_text(QString(), column);
    expiry_->setObjectName(QStringLiteral("group-qr-expiry"));
    column->add(expiry_);
    // sync() touches every widget made above, so it has to come last.
    sync();
}

void GroupQrPage::sync() {
    const GroupQrPanelLook look = group_qr_panel_look(state_, group_);
    button_->set_label(qtext(look.button_label));
    button_->setEnabled(!look.loading);
    button_->set_loading(look.loading);
    error_->set_text(look.error ? qtext(*look.error) : QString());
    error_->setVisible(look.error.has_value());
    // The content id stands for the picture, with 0 for none, so syncs that only change texts skip
    // decoding and scaling.
    const std::uint64_t shown = look.image ? look.image->content_id() : 0;
    if (shown != shown_image_) {
        // The id is recorded before decoding, so bytes that fail to load give an empty pixmap once
        // and are not decoded again at each sync.
        shown_image_ = shown;
        QPixmap picture;
        if (look.image && picture.loadFromData(look.image->bytes(), "PNG")) {
            picture = picture.scaled(kGroupQrShownPx, kGroupQrShownPx, Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation);
        }
        image_->setPixmap(picture);
    }
    image_->setVisible(look.image != nullptr);
    expiry_->set_text(look.expiry ? qtext(*look.expiry) : QString());
    expiry_->setVisible(look.expiry.has_value());
}

}  // namespace mirvok::window
