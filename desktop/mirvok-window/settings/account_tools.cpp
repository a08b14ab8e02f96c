/*
 * Builds three tool pages, for the nickname, the own QR code and the login devices, from the state
 * the account feature keeps in its panes. The constructors create a padded container and end by
 * calling `sync`, which is also the way later changes reach the page. The nickname page updates
 * its widgets in place, because the input in it may hold half-typed text. The QR and device pages
 * instead gather what they show into a facts value, return when it equals the one last drawn, and
 * otherwise replace their content box whole. Clicks go back through the feature, and their effect
 * is seen at a later `sync`.
 */
#include "mirvok-window/settings/account_tools.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/form/field.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

namespace {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::ButtonLook;
using components::rem;

using components::kRefreshIcon;
// The zero minimum widths here and below let a column become narrower than its text would ask for,
// so long names can be elided instead of widening the page.
constexpr BoxStyle kNicknameColumn{.gap = rem(0.75), .min_width = 0};
constexpr BoxStyle kQrColumn{.centre_cross = true, .gap = rem(0.5), .min_width = 0};
constexpr BoxStyle kQrFailureColumn{.gap = rem(0.75), .min_width = 0};
// The padding leaves a light margin around the code, which QR readers need to find its edges.
constexpr BoxStyle kQrBox{
    .padding = QMargins(rem(0.75), rem(0.75), rem(0.75), rem(0.75)),
    .fixed_fill = 0xFFFFFFFF,
};
constexpr BoxStyle kDevicesColumn{.gap = rem(0.5), .min_width = 0};
constexpr BoxStyle kDeviceRow{
    .direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.5), .min_width = 0};
constexpr BoxStyle kDeviceText{.grow = true, .min_width = 0};
constexpr components::TextStyle kSmallText{.size_px = 11, .line_px = 15};
constexpr BoxStyle kAccountToolBody{
    .padding = QMargins(rem(1.25), rem(0.75), rem(1.25), rem(0.75)),
    .min_width = 0,
};

// The page's "account-tool-body" container at its top.
Box* tool_container(QWidget& page) {
    // Passing the page to the layout installs it there, so this can run once per page; the
    // constructors call it and `sync` does not. The stretch after the container takes the spare
    // height and keeps the tool at the top.
    auto* root = new QVBoxLayout(&page);
    root->setContentsMargins(0, 0, 0, 0);
    auto* container = new Box(kAccountToolBody, &page);
    container->setObjectName(QStringLiteral("account-tool-body"));
    root->addWidget(container);
    root->addStretch();
    return container;
}

// The button becomes a child of `parent` but is not placed in its layout: the caller still has to
// `add` it, after what should stand above it. `id` is read as Latin-1, so it suits plain ASCII
// object names, while the label goes through `qtext` because it holds Chinese text.
Button* labelled_button(const char* id, std::string_view label, ButtonLook look, Box& parent) {
    auto* button = new Button(look, &parent);
    button->setObjectName(QString::fromLatin1(id));
    button->set_label(qtext(label));
    return button;
}

// An empty content box in `container` in place of the old one.
Box* fresh_content(Box*& content, Box& container, const BoxStyle& style) {
    // `content` refers to the page's own member, so the page sees the new box at once. The first
    // call deletes null, which does nothing. Later calls destroy the old box with its child
    // widgets and their connections, so no pointer to a widget inside it may be kept across a
    // rebuild.
    delete content;
    content = new Box(style, &container);
    container.add(content);
    return content;
}

// Makes one row: name above detail on the left, then either the badge or the removal button. The
// caller adds the returned row to its column.
Box* device_row(UtilityWindowsFeature& feature, const core::LoginDevice& device, bool busy,
                Box& parent) {
    auto* row = new Box(kDeviceRow, &parent);
    row->setObjectName(QStringLiteral("login-device-") + QString::fromStdString(device.device_id));
    auto* text = new Box(kDeviceText, row);
    // Both choices are strings inside `device`, so the reference copies nothing. With an empty
    // name and the id "d7" the row is titled "d7".
    const std::string& name = device.device_name.empty() ? device.device_id : device.device_name;
    auto* name_label = new components::ElidedLabel(QString::fromStdString(name), text);
    name_label->setObjectName(QStringLiteral("device-name"));
    text->add(name_label);
    auto* detail = new components::ElidedLabel(
        QString::fromStdString(device.device_model + " " + device.last_login), text);
    detail->setObjectName(QStringLiteral("device-detail"));
    detail->set_text_style(kSmallText);
    text->add(detail);
    row->add(text, true);
    // The early return is what keeps the removal button off the row of the device in use.
    if (device.is_current) {
        auto* badge = new components::TextBlock(QStringLiteral("本机"), kSmallText, row);
        badge->setObjectName(QStringLiteral("current-device"));
        row->add(badge);
        return row;
    }
    auto* remove = new Button(ButtonLook::Default, row);
    remove->setObjectName(QStringLiteral("remove-device-") +
                          QString::fromStdString(device.device_id));
    remove->set_label(device.can_revoke ? QStringLiteral("移除并下线")
                                        : QStringLiteral("删除记录"));
    remove->setEnabled(!busy);
    // The id and the flag are captured by value, since `device` belongs to a list that the next
    // rebuild replaces. The click removes nothing by itself: it hands both to the confirmation
    // handler, which is looked up at click time.
    QObject::connect(remove, &Button::clicked, row,
                     [&feature, id = device.device_id, revoke = device.can_revoke] {
                         feature.menu_handlers().confirm_remove_device(id, revoke);
                     });
    row->add(remove);
    return row;
}

}  // namespace

// The phases without a hint are named instead of left to a default, so a compiler can warn when a
// new phase is added. `LoginDevicesPage::sync` takes an empty result as "not busy" and goes on to
// the empty-list and failure texts.
QString device_list_hint(DeviceListPhase phase) {
    switch (phase) {
        case DeviceListPhase::Loading:
            return QStringLiteral("正在加载设备…");
        case DeviceListPhase::Revoking:
            return QStringLiteral("正在删除设备记录…");
        case DeviceListPhase::Revoked:
            return QStringLiteral("设备已移除，正在刷新列表…");
        case DeviceListPhase::None:
        case DeviceListPhase::Failed:
            return {};
    }
    return {};
}

// `input_` borrows the main window's line edit before the column is built. The edit is then put
// into the form field and shown explicitly, as a widget that was hidden elsewhere stays hidden
// after it moves. `sync` comes last because it uses `message_` and `save_`, which have no value
// until the body sets them.
NicknamePage::NicknamePage(UtilityWindowsFeature& feature, QWidget* parent)
    : UtilityBody(parent), feature_(feature), input_(feature.directory().nickname_input()) {
    Box* column = new Box(kNicknameColumn, tool_container(*this));
    static_cast<Box*>(column->parentWidget())->add(column);
    QLineEdit* input = input_.get();
    input->setFont(components::text_font(components::kBodyText));
    column->add(components::form_field(QStringLiteral("昵称"), input, column));
    input->show();
    message_ = components::body_text({}, column);
    message_->setObjectName(QStringLiteral("nickname-message"));
    column->add(message_);
    save_ = labelled_button("save-profile-name", "保存", ButtonLook::Emphasised, *column);
    QObject::connect(save_, &Button::clicked, this, [this] { feature_.save_profile_name(); });
    column->add(save_);
    sync();
}

// Leaves the input alone, so a sync in the middle of typing does not disturb the text. An empty
// error hides the message, so it takes no room. While `name_being_saved` holds a name the button
// is disabled, which stops a second save from being started here.
void NicknamePage::sync() {
    const AccountPanes& panes = feature_.account().panes;
    message_->set_text(QString::fromStdString(panes.name_save_error));
    message_->setVisible(!panes.name_save_error.empty());
    const bool saving = panes.name_being_saved.has_value();
    save_->setEnabled(!saving);
    save_->set_loading(saving);
}

// `container_` is made once and outlives the rebuilds; `shown_` is still empty at this point, so
// the first `sync` is sure to draw.
OwnQrPage::OwnQrPage(UtilityWindowsFeature& feature, QWidget* parent)
    : UtilityBody(parent), feature_(feature), container_(tool_container(*this)) {
    sync();
}

// Picks one of three views. A picture wins over the rest: it stays visible during a reload, with
// the button loading, and a failed reload puts its text below the old code. With neither picture
// nor error the loading hint shows, and an error alone gives the text with a retry button.
void OwnQrPage::sync() {
    const AccountPanes& panes = feature_.account().panes;
    // The cache key stands in for the picture, so comparing facts costs one integer instead of a
    // pixel comparison. A null image is given 0, the value that selects the views without a
    // picture.
    OwnQrFacts facts{panes.own_qr_image.isNull() ? 0 : panes.own_qr_image.cacheKey(),
                     panes.own_qr_loading, panes.own_qr_error};
    if (shown_ == facts) {
        return;
    }
    const auto request = [this] { feature_.account().request_own_qr_code(); };
    if (facts.image != 0) {
        Box* column = fresh_content(content_, *container_, kQrColumn);
        auto* frame = new Box(kQrBox, column);
        frame->setObjectName(QStringLiteral("profile-qr"));
        auto* image = new QLabel(frame);
        image->setObjectName(QStringLiteral("profile-qr-image"));
        image->setFixedSize(kOwnQrPx, kOwnQrPx);
        // Fast transformation picks the nearest pixel, so the modules of the code keep hard edges;
        // smooth scaling would blur them into grey. The aspect ratio is kept, so a picture of 100
        // by 100 becomes 224 by 224.
        image->setPixmap(QPixmap::fromImage(panes.own_qr_image.scaled(
            kOwnQrPx, kOwnQrPx, Qt::KeepAspectRatio, Qt::FastTransformation)));
        frame->add(image);
        column->add(frame);
        Button* refresh =
            labelled_button("refresh-profile-qr", "刷新二维码", ButtonLook::Ghost, *column);
        refresh->set_icon(components::app_icon_svg(kRefreshIcon), rem(1));
        refresh->setEnabled(!facts.loading);
        refresh->set_loading(facts.loading);
        // The button is also the connection's context, so the connection ends when a rebuild
        // deletes it.
        QObject::connect(refresh, &Button::clicked, refresh, request);
        column->add(refresh);
        if (!facts.error.empty()) {
            column->add(components::body_text(QString::fromStdString(facts.error), column));
        }
    } else if (facts.error.empty()) {
        Box* column = fresh_content(content_, *container_, kQrColumn);
        column->add(components::loading_hint(qtext(kLoadingQrText), column));
    } else {
        Box* column = fresh_content(content_, *container_, kQrFailureColumn);
        column->add(components::body_text(QString::fromStdString(facts.error), column));
        Button* retry = labelled_button("retry-profile-qr", "重试", ButtonLook::Default, *column);
        retry->setFixedHeight(rem(2.25));
        QObject::connect(retry, &Button::clicked, retry, request);
        column->add(retry);
    }
    // Moved last, since the branches above still read `facts`. Storing it marks this state as
    // drawn.
    shown_ = std::move(facts);
}

LoginDevicesPage::LoginDevicesPage(UtilityWindowsFeature& feature, QWidget* parent)
    : UtilityBody(parent), feature_(feature), container_(tool_container(*this)) {
    sync();
}

// The text at the top and the rows are decided separately: a list already loaded stays visible
// under a busy hint or a failure text.
void LoginDevicesPage::sync() {
    const AccountPanes& panes = feature_.account().panes;
    LoginDevicesFacts facts{panes.device_list, panes.device_list_error,
                            feature_.services().session_model().login_devices};
    if (shown_ == facts) {
        return;
    }
    Box* column = fresh_content(content_, *container_, kDevicesColumn);
    const QString hint = device_list_hint(facts.phase);
    // An absent list and an empty one differ: in phase `None` an absent list shows nothing, while
    // an empty one gets the no-devices text. In phase `Loading` an empty list shows just the hint.
    if (!hint.isEmpty()) {
        column->add(components::loading_hint(hint, column));
    } else if (facts.phase == DeviceListPhase::None && facts.devices && facts.devices->empty()) {
        column->add(components::body_text(qtext(kNoDevicesText), column));
    } else if (facts.phase == DeviceListPhase::Failed) {
        column->add(components::body_text(QString::fromStdString(facts.error), column));
    }
    if (facts.devices) {
        const bool busy = feature_.account().device_list_busy();
        for (const core::LoginDevice& device : *facts.devices) {
            column->add(device_row(feature_, device, busy, *column));
        }
    }
    shown_ = std::move(facts);
}

}  // namespace mirvok::window
