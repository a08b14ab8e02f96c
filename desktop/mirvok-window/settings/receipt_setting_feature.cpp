#include "mirvok-window/settings/receipt_setting_feature.hpp"

namespace mirvok::window {

void ReceiptSettingFeature::on(const E::ReadReceiptSetting& event) {
    if (pending_receipt_setting &&
        *pending_receipt_setting == std::pair{event.conversation, event.enabled}) {
        pending_receipt_setting.reset();
        receipt_setting_error.reset();
    }
}

void ReceiptSettingFeature::on(const E::OperationFailed& event) {
    if (event.scope == core::OperationScope::ReceiptSetting) {
        pending_receipt_setting.reset();
        receipt_setting_error = event.message;
    }
}

}  // namespace mirvok::window
