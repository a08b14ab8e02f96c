/*
 * Looks up the text for a reason code in a fixed table, giving nothing for a code outside it or
 * with an empty entry.
 */
#include "mirvok-core/realtime/reason_texts.hpp"

#include <array>

namespace mirvok::core::realtime {

namespace {

constexpr std::uint8_t kFirstReason = 2;
// Indexed from reason 2; empty where the reason has no text.
constexpr std::array<std::string_view, 24> kTexts = {
    "身份验证失败，请检查登录状态",
    "你已不在该群聊或对方不是好友",
    "当前关系限制了消息发送",
    "会话不存在或已被删除",
    "",
    "连接已断开，请重新连接后重试",
    "消息校验失败",
    "消息内容无法解析",
    "消息转发失败，请稍后重试",
    "当前会话不允许发送消息",
    "账号已在其他设备登录，请重新登录",
    "没有权限向此会话发送消息",
    "暂时无法验证登录状态，请稍后重试",
    "消息服务暂不可用，请稍后重试",
    "会话标识无效",
    "",
    "",
    "该会话已被封禁",
    "当前版本不支持此消息，请更新客户端",
    "连接验证失败，请重新连接",
    "操作过于频繁，请稍后重试",
    "当前版本不支持此会话",
    "群聊已解散",
    "你在该会话中已被禁言",
};

}  // namespace

std::optional<std::string_view> reason_text(std::uint8_t reason) {
    // Reason 25 reads index 23, the last entry, and 26 is refused. Below 2 the index would go
    // negative, hence the lower check.
    if (reason < kFirstReason || reason >= kFirstReason + kTexts.size()) {
        return std::nullopt;
    }
    const std::string_view text = kTexts[reason - kFirstReason];
    return text.empty() ? std::nullopt : std::optional<std::string_view>(text);
}

}  // namespace mirvok::core::realtime
