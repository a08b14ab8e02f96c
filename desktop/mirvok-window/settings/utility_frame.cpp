#include "mirvok-window/settings/utility_frame.hpp"

#include "mirvok-window/settings/account_page.hpp"
#include "mirvok-window/settings/account_tools.hpp"
#include "mirvok-window/settings/system_settings_panel.hpp"

namespace mirvok::window {

UtilityBody* build_utility_body(UtilityWindowsFeature& feature, const UtilityWindowKind& kind,
                                QScrollArea& scroll, QWidget* parent) {
    switch (kind.kind) {
        case UtilityKind::SystemSettings:
            return new SystemSettingsPanel(feature, parent);
        case UtilityKind::Account:
            if (kind.page == kNicknamePage) {
                return new NicknamePage(feature, parent);
            }
            if (kind.page == kOwnQrPage) {
                return new OwnQrPage(feature, parent);
            }
            return new LoginDevicesPage(feature, parent);
        case UtilityKind::PersonalSettings:
            return new AccountPage(feature, parent);
        case UtilityKind::Details:
            if (kind.conversation.kind == kPersonConversation && feature.person_details_page) {
                return feature.person_details_page(kind.conversation, parent);
            }
            if (kind.conversation.kind == kGroupConversation && feature.group_details_page) {
                return feature.group_details_page(kind.conversation, parent);
            }
            break;
        case UtilityKind::CardDetails:
            if (feature.contact_card_page) {
                return feature.contact_card_page(parent);
            }
            break;
        case UtilityKind::GroupPage:
            if (kind.page == kGroupManagePage && feature.group_manage_page) {
                return feature.group_manage_page(kind.conversation, parent);
            }
            if ((kind.page == kGroupMembersPage || kind.page == kGroupInvitePage) &&
                feature.group_member_pages) {
                return feature.group_member_pages(kind, scroll, parent);
            }
            if (kind.page == kGroupQrPage && feature.group_qr_page) {
                return feature.group_qr_page(kind.conversation, parent);
            }
            break;
    }
    return new UtilityBody(parent);
}

}  // namespace mirvok::window
