#include "mirvok-window/settings_window.hpp"

#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "mirvok-components/icons.hpp"
#include "mirvok-components/layout/page.hpp"
#include "mirvok-components/layout/popup.hpp"
#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/chat/icon_button.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

namespace {

using components::Box;

using components::kRefreshIcon;

// The header's own title: none for the card details and a group's details.
std::optional<QString> utility_header_title(const UtilityWindowKind& kind) {
    if (kind.kind == UtilityKind::CardDetails ||
        (kind.kind == UtilityKind::Details && kind.conversation.kind == kGroupConversation)) {
        return std::nullopt;
    }
    return utility_window_options(kind).title;
}

// A plain Enter in the nickname input saves the name; the input keeps the key.
class NicknameEnter final : public QObject {
  public:
    NicknameEnter(UtilityWindowsFeature& feature, QObject* owner)
        : QObject(owner), feature_(feature), alive_(&feature.lifetime()) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && alive_) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (enter && !(key->modifiers() & Qt::ControlModifier)) {
                feature_.save_profile_name();
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    UtilityWindowsFeature& feature_;
    QPointer<QObject> alive_;
};

// The input edits of the page, done before its view is made.
void prepare_utility_page(UtilityWindowsFeature& feature, const UtilityWindowKind& kind,
                          SettingsWindow& view) {
    const session::SessionModel& session = feature.services().session_model();
    if (kind.kind == UtilityKind::Account && kind.page == kNicknamePage) {
        QLineEdit* input = feature.directory().nickname_input();
        input->setText(QString::fromStdString(session.own_name));
        input->setCursorPosition(static_cast<int>(input->text().size()));
        // The window gives its focus to the view when it opens: the view hands it on.
        view.setFocusProxy(input);
        input->setFocus(Qt::OtherFocusReason);
        input->installEventFilter(new NicknameEnter(feature, &view));
    } else if (kind.kind == UtilityKind::GroupPage && kind.page == kGroupMembersPage) {
        QLineEdit* input = feature.member_filter_input();
        input->clear();
        input->setCursorPosition(0);
        QObject::connect(input, &QLineEdit::textChanged, &view,
                         [&view] { view.member_search_changed(); });
    } else if (kind.kind == UtilityKind::Details && kind.conversation.kind == kPersonConversation) {
        const auto entry = std::ranges::find_if(session.directory_entries, [&](const auto& e) {
            return e.key.kind == kPersonConversation &&
                   e.key.channel_id == kind.conversation.channel_id;
        });
        const bool remark = entry != session.directory_entries.end() && entry->remark;
        feature.directory().friend_remark_input()->setText(
            remark ? QString::fromStdString(*entry->remark) : QString());
    }
}

}  // namespace

SettingsWindow::SettingsWindow(UtilityWindowsFeature& feature, UtilityWindowKind kind,
                               QWidget* parent)
    : Box(components::kThemedRoot, parent),
      feature_(feature),
      kind_(std::move(kind)),
      alive_(&feature.lifetime()) {
    setObjectName(QStringLiteral("settings-window"));
    // The window's own background, painted before any page is in the body.
    setAutoFillBackground(true);
    Box* header = components::popup_header(utility_header_title(kind_), this);
    if (kind_.kind == UtilityKind::Account && kind_.page == kLoginDevicesPage) {
        refresh_devices_ = icon_button("refresh-login-devices", kRefreshIcon, 1, 2.5,
                                       components::ButtonLook::Ghost, kRefreshDevicesText, header);
        QObject::connect(refresh_devices_, &components::Button::clicked, this, [this] {
            if (alive_) {
                feature_.account().post_account_command(
                    std::make_unique<core::WorkerRequest::LoadLoginDevices>());
            }
        });
        header->add(refresh_devices_);
    }
    components::Button* close = components::close_icon_button(
        QStringLiteral("utility-window-close"), qtext(kCloseUtilityWindowText), header);
    QObject::connect(close, &components::Button::clicked, this,
                     [this] { close_current_window(*this); });
    header->add(close);
    add(header);
    body_scroll_ = new QScrollArea(this);
    body_scroll_->setObjectName(QStringLiteral("utility-window-body"));
    body_scroll_->setFrameShape(QFrame::NoFrame);
    body_scroll_->setWidgetResizable(true);
    body_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Of the account pages only the device list scrolls.
    if (kind_.kind == UtilityKind::Account && kind_.page != kLoginDevicesPage) {
        body_scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    body_scroll_->setMinimumHeight(0);
    auto* content = new QWidget(body_scroll_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    body_ = build_utility_body(feature_, kind_, *body_scroll_, content);
    column->addWidget(body_);
    body_scroll_->setWidget(content);
    add(body_scroll_, true);
}

void SettingsWindow::sync() {
    if (!alive_) {
        close_current_window(*this);
        return;
    }
    // A details or group page lives only while its conversation is open with the role it needs.
    const bool tied = kind_.kind == UtilityKind::Details || kind_.kind == UtilityKind::GroupPage;
    if (tied && !utility_window_allowed(kind_, feature_.services().session_model())) {
        close_current_window(*this);
        return;
    }
    if (refresh_devices_ != nullptr) {
        refresh_devices_->setEnabled(!feature_.account().device_list_busy());
    }
    body_->sync();
    update();
}

void SettingsWindow::member_search_changed() {
    body_scroll_->verticalScrollBar()->setValue(0);
    sync();
}

expected<OpenedWindow, QString> open_settings_window(const WindowSetup& setup,
                                                     UtilityWindowsFeature& feature,
                                                     const UtilityWindowKind& kind) {
    return open_secondary_window(setup, feature.creation, [&](QWidget& window) -> QWidget* {
        auto* view = new SettingsWindow(feature, kind, &window);
        prepare_utility_page(feature, kind, *view);
        QObject* lifetime = &feature.lifetime();
        using Release = void (UtilityWindowsFeature::*)(const QObject*);
        Release release = nullptr;
        if (kind.kind == UtilityKind::SystemSettings) {
            release = &UtilityWindowsFeature::on_system_settings_released;
        } else if (kind.kind == UtilityKind::CardDetails) {
            release = &UtilityWindowsFeature::on_card_details_released;
        } else if (kind.kind == UtilityKind::GroupPage && kind.page == kGroupMembersPage) {
            release = &UtilityWindowsFeature::on_group_members_released;
        }
        if (release != nullptr) {
            on_window_released(&window, lifetime, [&feature, release](const QObject* closed) {
                (feature.*release)(closed);
            });
        }
        return view;
    });
}

}  // namespace mirvok::window
