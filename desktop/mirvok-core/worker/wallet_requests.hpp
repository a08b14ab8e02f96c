// The main dispatch loop's wallet and red-packet requests (0, 1, 2, 9, 10, 11, 12). Each answers
// with its own event, success or failure inside it; only side failures of cache writes go out as
// `OperationFailed` "cache".
//
// A send is guarded by the account's pending-check mark in the cache: it is set before the send
// (a mark already standing refuses with "有红包待核对，请先查看钱包记录" and nothing is sent) and
// cleared only by a rejection, by a queuing the real-time loop confirmed, or by request 2 (the
// user checked the wallet); every outcome that leaves open whether money moved keeps it. While
// it stands, request 0 answers an empty list with the pending-check flag and asks nothing.
//
// The send blocks the loop on the real-time loop's reply for at most `red_packet_reply_limit()`
// (5 s; tests shorten it). The payment password goes to the service only.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "mirvok-core/worker/dispatch.hpp"

namespace mirvok::core {

inline constexpr std::string_view kRedPacketPendingCheckText = "有红包待核对，请先查看钱包记录";
inline constexpr std::string_view kRedPacketRejectedText =
    "钱包服务拒绝了红包请求，请检查余额和支付密码";
inline constexpr std::chrono::milliseconds kRedPacketReplyLimit{5000};

std::chrono::milliseconds red_packet_reply_limit();
// For tests: the wait of every later send.
void set_red_packet_reply_limit(std::chrono::milliseconds limit);

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadWallets& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::LoadWalletsForSend& request);
std::optional<Outcome> handle(DispatchState& state, Owned<WorkerRequest::SendRedPacket> request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadRedPacket& request);
std::optional<Outcome> handle(DispatchState& state,
                              Owned<WorkerRequest::QueryRedPacketStatus> request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::LoadRedPacketClaims& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::ClaimRedPacket& request);

}  // namespace mirvok::core
