// The read-receipt setting being changed: the conversation and the setting asked for, and why
// the last change failed. The user detail's switch submits the change (74): accepted, it is
// pending and the status and section texts are cleared; refused, both read "后台任务繁忙，请稍后
// 重试". The worker's report of that very setting ends the change; a failure of the setting's
// operation ends it with the failure's text.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/window_services.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::window {

class ReceiptSettingFeature {
  public:
    explicit ReceiptSettingFeature(WindowServices& services) : services_(services) {}

    std::optional<std::pair<ConversationKey, bool>> pending_receipt_setting;
    std::optional<std::string> receipt_setting_error;

    void toggle_read_receipts(const ConversationKey& conversation, bool enabled);

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::ReadReceiptSetting, K::OperationFailed>;
    void on(const E::ReadReceiptSetting& event);
    void on(const E::OperationFailed& event);

  private:
    WindowServices& services_;
};

}  // namespace mirvok::window
