#include "mirvok-window/login/line_selector.hpp"

#include "mirvok-components/icons.hpp"
#include "mirvok-window/login/login_feature.hpp"
#include "mirvok-window/login/login_texts.hpp"

namespace mirvok::window {

namespace {

constexpr int kControlHeight = 28;
using components::kRefreshIcon;

}  // namespace

LineStatus line_status(const LoginState& login) {
    const bool catalog_pending = login.pending_catalog_url.has_value();
    const bool selected_valid = login.selected < login.lines.size();
    const bool selected_busy =
        login.line_switch || (selected_valid && login.selected < login.probes.size() &&
                              login.probes[login.selected].state == LineProbeState::kProbing);
    const auto label = [&](std::size_t index) {
        return index < login.lines.size() ? catalog_line_label(index, login.lines[index])
                                          : std::string();
    };
    LineStatus status;
    status.loading = (catalog_pending || selected_busy) && !login.service_stopped;
    if (catalog_pending) {
        status.text = kCustomCatalogCheckText;
    } else if (login.lines.empty()) {
        status.text = kNoLinesText;
    } else if (selected_busy && login.service_stopped) {
        status.text = label(login.selected) + std::string(kServiceStoppedSuffix);
    } else if (login.line_switch) {
        status.text = std::string(kSwitchingToText) + label(*login.line_switch) + "…";
    } else if (selected_valid && login.selected < login.probes.size()) {
        status.text = format_login_line_label(label(login.selected), login.probes[login.selected]);
    }
    return status;
}

LineSelector::LineSelector(LoginFeature& login, const WindowServices& services,
                           const QString& line_button_id, const QString& refresh_button_id,
                           int menu_anchor, QWidget* parent)
    : Box(
          components::BoxStyle{
              .direction = Qt::Horizontal, .centre_cross = true, .gap = components::rem(0.5)},
          parent),
      login_(login),
      services_(services),
      line_button_id_(line_button_id),
      menu_anchor_(menu_anchor),
      spinner_(new components::Spinner(components::rem(1), components::Role::PrimaryBackground)),
      status_(new components::TextBlock(QString(), components::kMutedText)),
      line_button_(new components::Button(components::ButtonLook::Default)),
      refresh_button_(new components::Button(components::ButtonLook::Ghost)) {
    setObjectName(QStringLiteral("line-selector"));
    spinner_->setObjectName(QStringLiteral("line-status-spinner"));
    status_->setObjectName(QStringLiteral("line-status"));
    add(spinner_);
    // A long status wraps onto a second line; the buttons keep their size.
    status_->setMinimumWidth(0);
    add(status_, true);

    line_button_->setObjectName(line_button_id);
    line_button_->set_label(qtext(kSwitchLineText));
    line_button_->setAccessibleName(qtext(kSwitchLineText));
    line_button_->set_caret(true);
    line_button_->setFixedHeight(kControlHeight);
    line_button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(line_button_, &QAbstractButton::clicked, this, [this] { open_line_menu(); });
    add(line_button_);

    refresh_button_->setObjectName(refresh_button_id);
    refresh_button_->set_icon(components::app_icon_svg(kRefreshIcon), components::rem(1));
    refresh_button_->setToolTip(qtext(kRefreshLinesText));
    refresh_button_->setAccessibleName(qtext(kRefreshLinesText));
    refresh_button_->setFixedSize(kControlHeight, kControlHeight);
    QObject::connect(refresh_button_, &QAbstractButton::clicked, this,
                     [this] { login_.refresh_login_lines(); });
    add(refresh_button_);
    sync();
}

void LineSelector::sync() {
    const LoginState& login = login_.login;
    const LineStatus status = line_status(login);
    status_->set_text(QString::fromStdString(status.text));
    spinner_->setVisible(status.loading);

    const bool pending = services_.session_model().login_pending;
    const bool catalog_pending = login.pending_catalog_url.has_value();
    line_button_->setEnabled(!pending && !login.line_switch && !login.service_stopped &&
                             !catalog_pending);
    refresh_button_->setEnabled(login_.line_refresh_allowed() && !catalog_pending &&
                                !login.lines.empty());

    menu_state_.labels = collect_line_labels(login);
    menu_state_.probes = login.probes;
    menu_state_.selected = login.selected;
    menu_state_.signed_out = services_.session_model().own_user_id.empty();
}

void LineSelector::open_line_menu() {
    QMenu* menu = build_server_line_menu(login_, menu_state_, line_button_id_, line_button_);
    open_menu_at(*menu, *line_button_, menu_anchor_);
}

}  // namespace mirvok::window
