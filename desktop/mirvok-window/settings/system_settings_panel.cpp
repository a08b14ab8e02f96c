#include "mirvok-window/settings/system_settings_panel.hpp"

#include <QDesktopServices>
#include <QUrl>
#include <QVBoxLayout>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/layout/page.hpp"
#include "mirvok-components/layout/row.hpp"
#include "mirvok-components/progress_bar.hpp"
#include "mirvok-components/switch.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-core/desktop_update/update_address.hpp"
#include "mirvok-core/http/update_info.hpp"
#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/login/line_selector.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/settings/media_cache_clearing.hpp"

namespace mirvok::window {

namespace {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::ButtonLook;
using components::rem;
using components::Role;
using components::TextBlock;

constexpr int kExternalLinkIcon = 7;

// Sections after the first: a rule above, 0.75 rem below it.
constexpr BoxStyle kSection{
    .gap = rem(0.5),
    .padding = QMargins(0, rem(0.75), 0, 0),
    .border_width = 1,
    .border_edges = components::kTop,
    .border = Role::Border,
    .min_width = 0,
};
constexpr BoxStyle kFirstSection{.gap = rem(0.75), .min_width = 0};
constexpr BoxStyle kCaptionColumn{.gap = rem(0.25)};
constexpr BoxStyle kColumn{.gap = rem(0.5), .min_width = 0};
constexpr components::TextStyle kOfferTitle{.weight = 600};

Button* text_button(const char* id, std::string_view label, Box* row,
                    ButtonLook look = ButtonLook::Ghost) {
    auto* button = new Button(look, row);
    button->setObjectName(QString::fromLatin1(id));
    button->set_label(qtext(label));
    row->add(button);
    return button;
}

// A caption above its muted description.
Box* captioned(std::string_view caption, std::string_view description, Box* parent) {
    auto* column = new Box(kCaptionColumn, parent);
    column->add(components::labeled_row(qtext(caption), column));
    column->add(components::muted_text(qtext(description), column));
    // A caption and its short description keep their lines; the row's other end gives way.
    column->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    return column;
}

TextBlock* status_line(Box* parent, bool muted = false) {
    TextBlock* text =
        muted ? components::muted_text({}, parent) : components::body_text({}, parent);
    parent->add(text);
    text->hide();
    return text;
}

void show_text(TextBlock& block, const std::optional<std::string>& text) {
    block.set_text(text ? QString::fromStdString(*text) : QString());
    block.setVisible(text.has_value() && !text->empty());
}

}  // namespace

QString version_caption() {
    return QStringLiteral("版本 ") + qtext(core::kAppVersion);
}

QString update_status_text(const AccountPanes& panes) {
    switch (panes.update) {
        case DesktopUpdateState::Checking:
            return qtext(kCheckingUpdateText);
        case DesktopUpdateState::UpToDate:
            return qtext(kUpToDateText);
        case DesktopUpdateState::CheckFailed:
            return qtext(kCheckFailedPrefix) + QString::fromStdString(panes.update_error);
        case DesktopUpdateState::Downloading:
            return QString::fromStdString(panes.download_text);
        case DesktopUpdateState::InstallFailed:
            return qtext(kInstallFailedPrefix) + QString::fromStdString(panes.update_error);
        case DesktopUpdateState::Idle:
        case DesktopUpdateState::Available:
            return {};
    }
    return {};
}

bool update_page_openable(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") &&
           !parsed.host().isEmpty();
}

SystemSettingsPanel::SystemSettingsPanel(UtilityWindowsFeature& feature, QWidget* parent)
    : UtilityBody(parent), feature_(feature) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    components::PageBody* page =
        components::page_body(QStringLiteral("system-settings-body"), this);
    root->addWidget(page);
    Box* body = page->body();

    auto* appearance = new Box(kFirstSection, body);
    Box* appearance_row = components::row_with_gap(appearance);
    appearance_row->add(captioned("外观", "夜间模式", appearance_row));
    night_mode_ = new components::Switch(QStringLiteral("change-appearance"),
                                         QStringLiteral("夜间模式"), appearance_row);
    night_mode_->on_toggle = [this](bool dark) { feature_.appearance().set_appearance(dark); };
    appearance_row->add(night_mode_);
    appearance->add(appearance_row);
    body->add(appearance);
    appearance_status_ = status_line(body);

    auto* sound = new Box(kSection, body);
    Box* sound_row = components::labeled_row(QStringLiteral("消息提示音"), sound);
    sound_switch_ = new components::Switch(QStringLiteral("change-message-sound"),
                                           QStringLiteral("消息提示音"), sound_row);
    sound_switch_->on_toggle = [this](bool enabled) {
        MessageSound& chime = feature_.incoming_alert().sound;
        chime.save(enabled, chime.custom());
        feature_.services().request_render();
    };
    sound_row->add(sound_switch_);
    sound->add(sound_row);
    Box* file_row = components::row_with_gap(sound);
    sound_name_ = new components::ElidedLabel({}, file_row);
    sound_name_->setObjectName(QStringLiteral("message-sound-name"));
    file_row->add(sound_name_, true);
    Button* preview = text_button("preview-message-sound", "试听", file_row);
    QObject::connect(preview, &Button::clicked, this, [this] {
        feature_.incoming_alert().sound.try_out();
        feature_.services().request_render();
    });
    choose_sound_ = text_button("choose-message-sound", "选择文件", file_row);
    QObject::connect(choose_sound_, &Button::clicked, this,
                     [this] { feature_.incoming_alert().choose_message_sound_file(); });
    reset_sound_ = text_button("reset-message-sound", "恢复默认", file_row);
    QObject::connect(reset_sound_, &Button::clicked, this, [this] {
        MessageSound& chime = feature_.incoming_alert().sound;
        chime.save(chime.enabled(), std::nullopt);
        feature_.services().request_render();
    });
    sound->add(file_row);
    sound_status_ = status_line(sound);
    body->add(sound);

    auto* network = new Box(kSection, body);
    Box* network_row = components::row_with_gap(network);
    network_row->add(captioned("网络", "连接线路", network_row));
    line_selector_ =
        new LineSelector(feature_.login(), feature_.services(), QStringLiteral("system-endpoint"),
                         QStringLiteral("refresh-system-lines"), 1, network_row);
    network_row->add(line_selector_);
    network->add(network_row);
    line_error_ = status_line(network);
    body->add(network);

    auto* cache = new Box(kSection, body);
    Box* cache_row = components::row_with_gap(cache);
    auto* cache_column = new Box(kCaptionColumn, cache_row);
    cache_column->add(components::labeled_row(QStringLiteral("媒体缓存"), cache_column));
    cache_size_ = components::muted_text({}, cache_column);
    cache_size_->setObjectName(QStringLiteral("media-cache-size"));
    cache_column->add(cache_size_);
    cache_status_ = status_line(cache_column, true);
    cache_status_->setObjectName(QStringLiteral("media-cache-status"));
    cache_row->add(cache_column);
    clear_cache_ = text_button("clear-media-cache", "清理", cache_row);
    QObject::connect(clear_cache_, &Button::clicked, this, [this] {
        if (feature_.media_cache != nullptr) {
            feature_.media_cache->clear_media_cache();
        }
    });
    cache->add(cache_row);
    body->add(cache);

    auto* version = new Box(kSection, body);
    auto* version_column = new Box(kColumn, version);
    Box* version_row = components::labeled_row(version_caption(), version_column);
    check_update_ = text_button("check-desktop-update", "检查更新", version_row);
    QObject::connect(check_update_, &Button::clicked, this, [this] { check_for_update(); });
    version_column->add(version_row);
    update_status_ = status_line(version_column, true);
    offer_ = new Box(kColumn, version_column);
    offer_title_ = new TextBlock({}, kOfferTitle, offer_);
    offer_->add(offer_title_);
    offer_description_ = status_line(offer_, true);
    Box* offer_row = components::row_with_gap(offer_);
    open_download_ = text_button("desktop-update-download", "打开下载地址", offer_row);
    open_download_->set_icon(components::app_icon_svg(kExternalLinkIcon), rem(1));
    QObject::connect(open_download_, &Button::clicked, this, [this] {
        if (update_page_openable(download_url_)) {
            QDesktopServices::openUrl(QUrl(QString::fromStdString(download_url_)));
        }
    });
    install_update_ =
        text_button("desktop-update-install", "立即更新", offer_row, ButtonLook::Emphasised);
    QObject::connect(install_update_, &Button::clicked, this, [this] {
        const AccountPanes& panes = feature_.account().panes;
        if (panes.update_info && feature_.start_update_download) {
            feature_.start_update_download(*panes.update_info);
        }
    });
    offer_row->add_stretch();
    offer_->add(offer_row);
    version_column->add(offer_);
    progress_ = new components::ProgressBar(QStringLiteral("desktop-update-progress"),
                                            QStringLiteral("更新进度"), version_column);
    version_column->add(progress_);
    version->add(version_column);
    Box* quit_row = components::row_with_gap(version);
    Button* quit = text_button("quit-desktop", "退出 MIRVOK", quit_row);
    QObject::connect(quit, &Button::clicked, this, [this] {
        if (feature_.quit_app) {
            feature_.quit_app();
        }
    });
    quit_row->add_stretch();
    version->add(quit_row);
    body->add(version);
    body->add_stretch();
    sync();
}

void SystemSettingsPanel::check_for_update() {
    AccountPanes& panes = feature_.account().panes;
    if (feature_.services().submit(std::make_unique<core::WorkerRequest::CheckForUpdate>())) {
        panes.update = DesktopUpdateState::Checking;
    } else {
        panes.update = DesktopUpdateState::CheckFailed;
        panes.update_error = std::string(kBusyText);
    }
    feature_.services().request_render();
}

void SystemSettingsPanel::sync() {
    night_mode_->set_on(components::current_theme().dark());
    show_text(*appearance_status_, feature_.appearance().appearance_status);

    const MessageSound& chime = feature_.incoming_alert().sound;
    sound_switch_->set_on(chime.enabled());
    const bool named = chime.custom() && !chime.custom()->filename().empty();
    sound_name_->set_text(named ? QString::fromStdString(chime.custom()->filename().string())
                                : QStringLiteral("默认提示音"));
    choose_sound_->setEnabled(!chime.choosing);
    choose_sound_->set_loading(chime.choosing);
    reset_sound_->setVisible(chime.custom().has_value());
    reset_sound_->setEnabled(!chime.choosing);
    show_text(*sound_status_, chime.status_text());

    line_selector_->sync();
    show_text(*line_error_, feature_.login().login.line_error);

    if (const MediaCacheClearing* clearing = feature_.media_cache) {
        cache_size_->set_text(QStringLiteral("内存中的媒体数据 · ") +
                              QString::fromStdString(media_size_text(clearing->held_bytes())));
        const std::string status = media_cache_status_text(clearing->status());
        cache_status_->set_text(QString::fromStdString(status));
        cache_status_->setVisible(!status.empty());
        clear_cache_->setEnabled(clearing->status().phase != MediaCacheClearPhase::Clearing);
    }

    const AccountPanes& panes = feature_.account().panes;
    check_update_->setEnabled(panes.update != DesktopUpdateState::Checking &&
                              panes.update != DesktopUpdateState::Downloading);
    const QString status = update_status_text(panes);
    update_status_->set_text(status);
    update_status_->setVisible(!status.isEmpty());
    const bool offered = (panes.update == DesktopUpdateState::Available ||
                          panes.update == DesktopUpdateState::InstallFailed) &&
                         panes.update_info.has_value();
    offer_->setVisible(offered);
    if (offered) {
        const core::UpdateInfo& offer = *panes.update_info;
        offer_title_->set_text(QStringLiteral("发现新版本 ") +
                               QString::fromStdString(offer.app_version) +
                               (offer.is_force ? QStringLiteral(" · 必需更新") : QString()));
        show_text(*offer_description_, offer.update_desc);
        download_url_ = offer.download_url;
        const bool installable = core::desktop_update_url_allowed(offer);
        install_update_->setVisible(installable);
        open_download_->setVisible(!installable);
    }
    progress_->setVisible(panes.update == DesktopUpdateState::Downloading);
    progress_->set_percentage(panes.download_percentage);
}

}  // namespace mirvok::window
