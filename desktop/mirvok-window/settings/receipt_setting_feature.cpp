/*
 * Keeps one read-receipt change in flight: submitting it records the conversation and wanted
 * value, and the worker's events later settle it by confirming that pair or reporting a failure.
 */
#include "mirvok-window/settings/receipt_setting_feature.hpp"

#include <memory>

#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/busy_texts.hpp"

namespace mirvok::window {

void ReceiptSettingFeature::toggle_read_receipts(const ConversationKey& conversation,
                                                 bool enabled) {
    if (services_.submit(
            std::make_unique<core::WorkerRequest::SetReadReceiptSetting>(enabled, conversation))) {
        services_.show_status({});
        // Recorded only once the request is accepted, so a refusal leaves an earlier pending
        // change as it was.
        pending_receipt_setting = std::pair{conversation, enabled};
        receipt_setting_error.reset();
    } else {
        services_.show_status(std::string(kBusyText));
        receipt_setting_error = std::string(kBusyText);
    }
    services_.request_render();
}

void ReceiptSettingFeature::on(const E::ReadReceiptSetting& event) {
    // The whole pair has to match. If "on" is pending for a conversation, a report of "off" for
    // it, or of "on" for another, leaves the change pending.
    if (pending_receipt_setting &&
        *pending_receipt_setting == std::pair{event.conversation, event.enabled}) {
        pending_receipt_setting.reset();
        receipt_setting_error.reset();
    }
}

void ReceiptSettingFeature::on(const E::OperationFailed& event) {
    // Failures of other operations arrive here too, so the scope is checked before anything is
    // touched.
    if (event.scope == core::OperationScope::ReceiptSetting) {
        pending_receipt_setting.reset();
        receipt_setting_error = event.message;
    }
}

}  // namespace mirvok::window
