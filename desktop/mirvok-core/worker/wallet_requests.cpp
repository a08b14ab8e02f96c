#include "mirvok-core/worker/wallet_requests.hpp"

#include <atomic>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mirvok-core/cache/red_packet_marks.hpp"
#include "mirvok-core/messages/channel_history.hpp"
#include "mirvok-core/messages/red_packet_claims.hpp"
#include "mirvok-core/messages/red_packet_send.hpp"
#include "mirvok-core/messages/red_packets.hpp"
#include "mirvok-core/outbox/local_cache.hpp"
#include "mirvok-core/synced_cache/message_changes.hpp"
#include "mirvok-core/worker/handover.hpp"
#include "mirvok-core/worker/jobs/group_attachment_jobs.hpp"
#include "mirvok-core/worker/jobs/history_jobs.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

constexpr std::uint16_t kRedPacketContentType = 9;

std::atomic<std::int64_t> reply_limit_ms{kRedPacketReplyLimit.count()};

Outcome answer(EventPtr event) {
    return Outcome{OperationScope::RedPacket, std::move(event)};
}

cache::CacheDb* cache_of(DispatchState& state) {
    return state.cache ? &state.cache->cache : nullptr;
}

expected<WalletList, std::string> load_wallets(DispatchState& state, bool for_send) {
    if (!state.cache) {
        return unexpected(std::string(kLocalCacheUnavailableText));
    }
    if (!state.client) {
        return unexpected(std::string(kSignInFirstText));
    }
    cache::CacheDb& cache = state.cache->cache;
    if (for_send) {
        if (auto cleared = cache::clear_packet_issue_mark(cache); !cleared) {
            return unexpected(cleared.error().text());
        }
    }
    auto marked = cache::has_packet_issue_mark(cache);
    if (!marked) {
        return unexpected(marked.error().text());
    }
    if (*marked) {
        return WalletList{{}, true};
    }
    auto wallets = fetch_wallets(*state.client);
    if (!wallets) {
        return unexpected(std::move(wallets.error()));
    }
    return WalletList{std::move(*wallets), false};
}

// The failure text of a send, none when the packet was created and its message queued.
std::optional<std::string> send_packet(DispatchState& state, RedPacketSendRequest form) {
    if (!state.cache) {
        return std::string(kLocalCacheUnavailableText);
    }
    if (!state.client) {
        return std::string(kSignInFirstText);
    }
    ApiClient& client = *state.client;
    if (auto refused = check_red_packet_request(client, form)) {
        return refused;
    }
    cache::CacheDb& cache = state.cache->cache;
    // Proves that the account's cache and store still open before money may move.
    if (auto reopened = outbox::open_local_cache(cache.server, cache.account); !reopened) {
        return std::move(reopened.error());
    }
    auto marked = cache::set_packet_issue_mark(cache);
    if (!marked) {
        return marked.error().text();
    }
    if (!*marked) {
        return std::string(kRedPacketPendingCheckText);
    }
    EventSender& events = state.context.events;
    RedPacketSendOutcome sent = send_red_packet(client, std::move(form));
    if (std::holds_alternative<red_packet_send::Rejected>(sent)) {
        report_cache_error(cache::clear_packet_issue_mark(cache), events);
        return std::string(kRedPacketRejectedText);
    }
    if (auto* unknown = std::get_if<red_packet_send::Unconfirmed>(&sent)) {
        return std::move(unknown->text);
    }
    SentRedPacket packet = std::move(std::get<red_packet_send::Sent>(sent).packet);
    auto [reply, answered] = bounded<expected<void, std::string>>(1);
    RealtimeCommand command{
        RealtimeCommand::EnqueueMessage{std::move(reply), std::move(packet.target),
                                        std::move(packet.preview), std::move(packet.payload)}};
    if (auto refused = state.context.realtime.try_send(std::move(command)); !refused) {
        return red_packet_unconfirmed_text(std::move(refused.error().value));
    }
    auto queued =
        answered.receive_until(std::chrono::steady_clock::now() + red_packet_reply_limit());
    if (!queued) {
        return red_packet_unconfirmed_text();
    }
    if (!*queued) {
        return red_packet_unconfirmed_text(std::move(queued->error()));
    }
    report_cache_error(cache::clear_packet_issue_mark(cache), events);
    return std::nullopt;
}

// The server copy of a message without a red-packet detail, with the local edits folded in and
// stored; none when it is gone or no red packet.
std::optional<ChatMessage> refetch_message(DispatchState& state, const ChatMessage& message) {
    std::optional<ChatMessage> fetched = message_exists_at_seq(*state.client, message);
    if (!fetched || !state.cache) {
        return fetched;
    }
    cache::CacheDb& cache = state.cache->cache;
    std::vector<ChatMessage> one;
    one.push_back(std::move(*fetched));
    auto overlaid = cache::overlay_local_edits(cache, std::move(one));
    if (!overlaid || overlaid->empty() || overlaid->front().content_type != kRedPacketContentType) {
        return std::nullopt;
    }
    report_cache_error(store_history_page(cache, std::span<const ChatMessage>(overlaid->data(), 1)),
                       state.context.events);
    return std::move(overlaid->front());
}

std::string packet_id_of(const std::optional<MessageDetail>& detail) {
    if (!detail) {
        return {};
    }
    const auto* packet = std::get_if<MessageDetail::RedPacket>(&detail->value);
    return packet ? packet->id : std::string();
}

Outcome query_status(DispatchState& state, ChatMessage message) {
    auto status = [&](std::optional<RedPacketInfo> details) {
        return answer(std::make_unique<WorkerEvent::RedPacketStatus>(
            std::move(details), message.conversation, message.detail, message.seq));
    };
    if (!state.client) {
        return status(std::nullopt);
    }
    std::string id = packet_id_of(message.detail);
    if (id.empty()) {
        std::optional<ChatMessage> fetched = refetch_message(state, message);
        if (!fetched) {
            return status(std::nullopt);
        }
        message.detail = std::move(fetched->detail);
        id = packet_id_of(message.detail);
        if (id.empty()) {
            return status(std::nullopt);
        }
    }
    EventSender& events = state.context.events;
    if (state.cache) {
        auto claimed = cache::is_red_packet_claimed(state.cache->cache, id);
        if (!claimed) {
            report_cache_error(unexpected(std::move(claimed.error())), events);
        } else if (*claimed) {
            post_event(events, std::make_unique<WorkerEvent::ClaimedRedPacketsLoaded>(
                                   std::vector<std::string>{id}));
            return status(std::nullopt);
        }
    }
    auto details = fetch_red_packet(*state.client, id, false);
    if (!details) {
        return status(std::nullopt);
    }
    record_claimed_red_packet(cache_of(state), id, details->claims, events);
    return status(std::move(*details));
}

}  // namespace

std::chrono::milliseconds red_packet_reply_limit() {
    return std::chrono::milliseconds(reply_limit_ms.load());
}

void set_red_packet_reply_limit(std::chrono::milliseconds limit) {
    reply_limit_ms.store(limit.count());
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadWallets& load) {
    return answer(
        std::make_unique<WorkerEvent::WalletsLoaded>(load_wallets(state, false), load.generation));
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadWalletsForSend& load) {
    return answer(
        std::make_unique<WorkerEvent::WalletsLoaded>(load_wallets(state, true), load.generation));
}

std::optional<Outcome> handle(DispatchState& state, Owned<WorkerRequest::SendRedPacket> request) {
    auto send = request.take();
    return answer(
        std::make_unique<WorkerEvent::RedPacketSent>(send_packet(state, std::move(send->form))));
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadRedPacket& load) {
    if (!state.client) {
        return answer(std::make_unique<WorkerEvent::RedPacketLoaded>(
            unexpected(std::string(kSignInFirstText)), load.packet_id));
    }
    auto details = fetch_red_packet(*state.client, load.packet_id, true);
    if (details) {
        record_claimed_red_packet(cache_of(state), load.packet_id, details->claims,
                                  state.context.events);
    }
    return answer(
        std::make_unique<WorkerEvent::RedPacketLoaded>(std::move(details), load.packet_id));
}

std::optional<Outcome> handle(DispatchState& state,
                              Owned<WorkerRequest::QueryRedPacketStatus> request) {
    auto query = request.take();
    return query_status(state, std::move(query->message));
}

std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::LoadRedPacketClaims& claims) {
    expected<RedPacketClaimPage, std::string> page = unexpected(std::string(kSignInFirstText));
    if (state.client) {
        page = fetch_red_packet_claims(*state.client, claims.packet_id, claims.offset);
        if (page) {
            record_claimed_red_packet(cache_of(state), claims.packet_id, page->claims,
                                      state.context.events);
        }
    }
    return answer(std::make_unique<WorkerEvent::RedPacketClaimsLoaded>(
        std::move(page), claims.packet_id, claims.offset));
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::ClaimRedPacket& request) {
    const std::string& id = request.packet_id;
    expected<RedPacketClaim, std::string> claim = unexpected(std::string(kSignInFirstText));
    if (state.client) {
        claim = claim_red_packet(*state.client, id);
        if (claim) {
            record_claimed_red_packet(cache_of(state), id,
                                      std::span<const RedPacketClaim>(&*claim, 1),
                                      state.context.events);
        }
    }
    return answer(std::make_unique<WorkerEvent::RedPacketClaimed>(id, std::move(claim)));
}

}  // namespace mirvok::core
