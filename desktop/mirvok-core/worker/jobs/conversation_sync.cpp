/*
 * Runs one synchronisation of the conversation list and returns the rows the window should show.
 * `conversation_sync` drives the helpers in a fixed order: send an acknowledgement left from
 * earlier, fetch the reply, retire disbanded groups, apply history clears, write the page, then
 * acknowledge it. Progress lives in the account store, as the cursor to continue from and the
 * acknowledgement still owed, so an interrupted run is taken up by the next one. The cache and the
 * store are both optional, and a store is only used together with a cache.
 */
#include "mirvok-core/worker/jobs/conversation_sync.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/groups/group_requests.hpp"
#include "mirvok-core/http/device_id.hpp"
#include "mirvok-core/messages/conversation_sync.hpp"
#include "mirvok-core/messages/read_reports.hpp"
#include "mirvok-core/realtime/loop_clock.hpp"
#include "mirvok-core/realtime/outbox_flush.hpp"
#include "mirvok-core/sdk_migration/conversation_page.hpp"
#include "mirvok-core/synced_cache/conversation_list_sync.hpp"
#include "mirvok-core/synced_cache/conversations.hpp"
#include "mirvok-core/synced_cache/message_changes.hpp"
#include "mirvok-core/text_boundary.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

// The store keeps the acknowledgement's version signed.
std::int64_t signed_version(std::uint64_t version) {
    // Clamps instead of casting straight away: 2^63 becomes 9223372036854775807, where a plain
    // cast would turn it negative.
    constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::min(version, kMax));
}

expected<bool, cache::Error> has_group_status_baseline(cache::CacheDb& cache) {
    // `SELECT EXISTS` yields exactly one row, 0 or 1, so a missing baseline arrives as `false` and
    // not as a query without rows.
    auto statement = cache::prepare(
        cache.connection,
        "SELECT EXISTS(SELECT 1 FROM group_status_baseline_v1 WHERE server=?1 AND account=?2)");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    return cache::query_row(*statement, {cache.server, cache.account},
                            [](const cache::Row& row) { return row.get<bool>(0); });
}

// Newest activity first; rows without a time after every row with one; otherwise as they were.
void sort_by_activity(std::vector<ConversationSummary>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ConversationSummary& a, const ConversationSummary& b) {
                         // Two rows without a time must compare false both ways, or the ordering
                         // would be invalid for the sort. Times [none, 5, 9, 9] become [9, 9, 5,
                         // none], and the two nines keep their order because the sort is stable.
                         if (!a.last_activity_at || !b.last_activity_at) {
                             return a.last_activity_at.has_value() && !b.last_activity_at;
                         }
                         return *a.last_activity_at > *b.last_activity_at;
                     });
}

// The cached group rows the server's list lacks, checked one profile at a time. False when a
// profile request failed, which leaves the baseline missing.
bool check_group_baseline(ApiClient& api, std::span<const ConversationSummary> cached,
                          const std::unordered_set<ConversationKey>& listed,
                          std::vector<ConversationKey>& disbanded) {
    for (const ConversationSummary& row : cached) {
        // Only rows of kind 2 are looked at, and those the server listed need no request. With an
        // empty list every cached group is checked, at the cost of one request each.
        if (row.key.kind != 2 || (!listed.empty() && listed.contains(row.key))) {
            continue;
        }
        auto profile = fetch_group_profile(api, row.key);
        // Groups already added to `disbanded` remain there, so the caller still retires them
        // although the baseline is not finished.
        if (!profile) {
            return false;
        }
        // The list starts with the groups the reply itself named, so a group found by both ways
        // must not be added twice.
        if (profile->disbanded &&
            std::find(disbanded.begin(), disbanded.end(), row.key) == disbanded.end()) {
            disbanded.push_back(row.key);
        }
    }
    return true;
}

expected<void, std::string> retire_disbanded_groups(ApiClient& api, cache::CacheDb* cache,
                                                    std::span<const ConversationKey> disbanded,
                                                    RealtimeSender& realtime, EventSender& events) {
    // Stays empty without a cache; every group passed in is then retired and announced on each
    // call.
    std::unordered_set<ConversationKey> recorded;
    if (cache) {
        auto listed = cache::list_disbanded_groups(*cache);
        if (!listed) {
            return unexpected(std::move(listed.error()).take_text());
        }
        recorded = std::move(*listed);
    }
    for (const ConversationKey& group : disbanded) {
        // A group recorded by an earlier sync is skipped entirely, so the window does not hear
        // again that it was disbanded.
        if (recorded.contains(group)) {
            continue;
        }
        if (cache) {
            // Recorded before anything is announced: if the write fails, neither the real-time
            // loop nor the window has been told about this group, and the next sync can take it up
            // again.
            if (auto marked = cache::mark_group_disbanded(*cache, group); !marked) {
                return unexpected(std::move(marked.error()).take_text());
            }
        }
        // Read reports still queued for the group are dropped; a failure here is posted and does
        // not stop the retirement.
        if (auto dropped = drop_read_reports(api, group, std::nullopt); !dropped) {
            post_operation_failed(events, OperationScope::Read, std::move(dropped.error()));
        }
        // A real-time loop that is gone has nothing left to retire.
        send_realtime_command_blocking(realtime,
                                       RealtimeCommand{RealtimeCommand::GroupDisbanded{group}});
        post_event(events, std::make_unique<WorkerEvent::GroupLeft>(group, std::nullopt,
                                                                    kGroupActionDisband, 0));
    }
    return {};
}

expected<void, std::string> apply_history_clears(cache::CacheDb& cache,
                                                 std::span<const HistoryClearBoundary> boundaries,
                                                 EventSender& events) {
    if (boundaries.empty()) {
        return {};
    }
    auto clears = cache::list_history_clears(cache);
    if (!clears) {
        return unexpected(std::move(clears.error()).take_text());
    }
    // The boundary already in force per conversation, raised as the loop goes so that repeated
    // entries in one reply are compared with the latest value.
    std::unordered_map<ConversationKey, std::uint64_t> through;
    for (const auto& clear : *clears) {
        through[clear.conversation] = clear.through_seq;
    }
    for (const HistoryClearBoundary& boundary : boundaries) {
        // A conversation without a recorded clear starts at 0 here, so a boundary of 0 does
        // nothing. With 40 recorded, boundaries 40, 55 and 50 lead to one clear and one event,
        // both for 55.
        std::uint64_t& known = through[boundary.conversation];
        if (boundary.cleared_through <= known) {
            continue;
        }
        if (auto cleared = cache::clear_history_through(cache, boundary.conversation,
                                                        boundary.cleared_through);
            !cleared) {
            return unexpected(std::move(cleared.error()).take_text());
        }
        known = boundary.cleared_through;
        post_event(events, std::make_unique<WorkerEvent::HistoryCleared>(boundary.conversation,
                                                                         boundary.cleared_through));
    }
    return {};
}

// The reply changed rows: merge it into the cache, hand own sends to the real-time loop, push
// the page to the store and tell the window how far each conversation reaches.
expected<void, std::string> write_reply(cache::CacheDb& cache, bool with_store,
                                        ConversationSyncResult& reply, std::string_view device_uuid,
                                        RealtimeSender& realtime, EventSender& events) {
    // Ids and messages are moved out of `reply` here and must not be read from it afterwards.
    // `reply.conversations` is not moved, because the caller still returns those rows to the
    // window.
    cache::PreviewMessageTable previews;
    for (auto& [key, last] : reply.last_messages) {
        previews.emplace(key, cache::PreviewMessage{std::move(last.id), last.seq});
    }
    auto stored =
        cache::replace_conversation_list(cache, reply.conversations, std::move(reply.messages),
                                         std::move(previews), reply.last_msg_seqs);
    if (!stored) {
        return unexpected(std::move(stored.error()).take_text());
    }
    // From here on the messages returned by the cache are used, since the reply's own were moved
    // into it. A failed confirmation ends the write before the page reaches the store.
    if (auto confirmed = confirm_synced_sends(realtime, *stored, reply.own_client_msg_nos);
        !confirmed) {
        return unexpected(std::move(confirmed.error()));
    }
    if (with_store) {
        // The acknowledgement goes to the store together with the page it belongs to;
        // `conversation_sync` sends it afterwards.
        const ConversationPageAck ack{std::string(device_uuid), reply.versions,
                                      signed_version(reply.cmd_version)};
        if (auto pushed = sync_conversation_page_to_sdk(cache, *stored, ack); !pushed) {
            return unexpected(std::move(pushed.error()));
        }
    }
    if (!stored->empty()) {
        std::unordered_map<ConversationKey, std::uint64_t> read_to;
        // Keeps the highest sequence per conversation whatever the order of the messages: 12, 15,
        // 14 gives 15.
        for (const ChatMessage& message : *stored) {
            std::uint64_t& highest = read_to[message.conversation];
            highest = std::max(highest, message.seq);
        }
        post_event(events, std::make_unique<WorkerEvent::ReadCursors>(std::move(read_to)));
    }
    return {};
}

}  // namespace

// Reads the owed acknowledgement, sends it, then clears it. Clearing last means that a failed
// request leaves it in the store for the next attempt.
expected<void, std::string> acknowledge_conversation_sync(SdkStore& store, ApiClient& api,
                                                          std::string_view device_uuid) {
    const auto uid = to_c_string(api.uid());
    if (!uid) {
        return unexpected(uid.error());
    }
    const auto device = to_c_string(device_uuid);
    if (!device) {
        return unexpected(device.error());
    }
    std::int64_t cmd_version = 0;
    const tazu_err pending = store.api().tazu_store_pending_conversation_ack(
        store.handle(), uid->c_str(), device->c_str(), &cmd_version);
    // Nothing is owed, which is a success and costs no request.
    if (pending == TAZU_ERR_NOT_FOUND) {
        return {};
    }
    if (pending != TAZU_OK) {
        return unexpected(fmt::format("SDK 会话确认读取失败 ({})", static_cast<int>(pending)));
    }
    if (auto sent = ack_conversation_sync(api, device_uuid, cmd_version); !sent) {
        return sent;
    }
    // Gone already (cleared by another handle, or replaced by a newer one) is no failure.
    const tazu_err cleared = store.api().tazu_store_clear_conversation_ack(
        store.handle(), uid->c_str(), device->c_str(), cmd_version);
    if (cleared != TAZU_OK && cleared != TAZU_ERR_NOT_FOUND) {
        return unexpected(fmt::format("SDK 会话确认清理失败 ({})", static_cast<int>(cleared)));
    }
    return {};
}

expected<void, std::string> report_sync_acknowledgement(SdkStore& store, ApiClient& api,
                                                        std::string_view device_uuid,
                                                        EventSender& events) {
    auto acknowledged = acknowledge_conversation_sync(store, api, device_uuid);
    // The event carries `true` for a failure and is posted on success too, so the window can
    // withdraw an earlier failure.
    post_event(events, std::make_unique<WorkerEvent::ConversationSyncState>(!acknowledged));
    return acknowledged;
}

// Each error return ends the sync where it stands and undoes nothing: groups already retired and
// histories already cleared stay so. Later runs cope with this because recorded groups and known
// boundaries are skipped.
expected<std::unique_ptr<WorkerEvent::ConversationListSnapshot>, std::string> conversation_sync(
    ApiClient* api, cache::CacheDb* cache, RealtimeSender& realtime, EventSender& events,
    bool full_resync) {
    if (api == nullptr) {
        return unexpected(std::string(kSignInFirstText));
    }
    auto device_uuid = load_or_create_device_id();
    if (!device_uuid) {
        return unexpected(std::move(device_uuid.error()));
    }

    // Stays false without a cache, as there are then no cached groups to check.
    bool baseline_missing = false;
    std::optional<SdkStore> store;
    if (cache) {
        auto baseline = has_group_status_baseline(*cache);
        if (!baseline) {
            return unexpected(std::move(baseline.error()).take_text());
        }
        baseline_missing = !*baseline;
        auto store_file = account_store_file(*cache);
        if (!store_file) {
            return unexpected(std::move(store_file.error()));
        }
        // An account without a store file is no failure; the sync then works with the cache alone
        // and sends no acknowledgement.
        if (*store_file) {
            auto opened = open_account_sdk_store(*cache);
            if (!opened) {
                return unexpected(std::move(opened.error()));
            }
            store.emplace(std::move(*opened));
        }
    }

    // An acknowledgement still owed from an earlier run goes out before a new page is requested.
    // If that fails the sync ends here, so no further page is stacked on top of it.
    if (store) {
        if (auto acknowledged = report_sync_acknowledgement(*store, *api, *device_uuid, events);
            !acknowledged) {
            return unexpected(std::move(acknowledged.error()));
        }
    }

    // Version 0 with an empty cursor asks from the beginning. That is kept without a store, for a
    // full resync, and while the baseline is missing, because the cached groups are then compared
    // with the server's list. A stored cursor is only used with a version above 0.
    std::int64_t version = 0;
    std::string cursor;
    if (store && !full_resync && !baseline_missing) {
        auto projected = store->projected_conversation_cursor();
        if (!projected) {
            return unexpected(std::move(projected.error()));
        }
        version = projected->first;
        if (version > 0) {
            cursor = std::move(projected->second);
        }
    }
    // Taken before the request, so that the settling command below carries a moment no later than
    // the reply's content.
    const auto began = realtime::steady_loop_clock().now();
    auto reply = sync_conversations(*api, *device_uuid, version, cursor,
                                    store ? kSyncMessagesWithStore : kSyncMessagesWithoutStore);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }

    // True only when the baseline was missing and every needed profile could be fetched; it
    // permits the mark near the end.
    bool baseline_pending = false;
    std::vector<ConversationKey> disbanded(reply->disbanded_groups.begin(),
                                           reply->disbanded_groups.end());
    if (cache && baseline_missing) {
        auto cached = cache::load_conversation_list(*cache);
        if (!cached) {
            return unexpected(std::move(cached.error()).take_text());
        }
        baseline_pending = check_group_baseline(*api, *cached, reply->listed_groups, disbanded);
    }
    if (auto retired = retire_disbanded_groups(*api, cache, disbanded, realtime, events);
        !retired) {
        return unexpected(std::move(retired.error()));
    }
    // Without a cache the reply's rows are returned as they came, and its clear boundaries and
    // messages are not used.
    if (!cache) {
        return std::make_unique<WorkerEvent::ConversationListSnapshot>(
            std::move(reply->conversations));
    }
    // Clears come before the merge, so the new messages meet boundaries that are already up to
    // date.
    if (auto cleared = apply_history_clears(*cache, reply->history_clear_boundaries, events);
        !cleared) {
        return unexpected(std::move(cleared.error()));
    }

    // Any one of the three being filled counts as a change. Otherwise the window gets the cached
    // list, put in activity order here, so a quiet sync does not show it an empty one.
    if (!reply->conversations.empty() || !reply->versions.empty() || !reply->messages.empty()) {
        if (auto written =
                write_reply(*cache, store.has_value(), *reply, *device_uuid, realtime, events);
            !written) {
            return unexpected(std::move(written.error()));
        }
    } else {
        auto cached = cache::load_conversation_list(*cache);
        if (!cached) {
            return unexpected(std::move(cached.error()).take_text());
        }
        reply->conversations = std::move(*cached);
        sort_by_activity(reply->conversations);
        // A reply without rows writes no page that could carry its acknowledgement, so one is
        // staged on its own.
        if (store) {
            if (auto staged = store->stage_empty_conversation_ack(
                    cache->account, *device_uuid, signed_version(reply->cmd_version));
                !staged) {
                return unexpected(std::move(staged.error()));
            }
        }
    }
    // A full queue leaves the sends to the next sync.
    (void)post_realtime_command(realtime, RealtimeCommand{RealtimeCommand::SettleUnansweredSends{
                                              cache->server, cache->account, began}});

    // Sends what the page write or the empty staging has just left in the store.
    if (store) {
        // The window learns a failure from the event and asks again later.
        (void)report_sync_acknowledgement(*store, *api, *device_uuid, events);
    }
    // Marked only after all the writes above succeeded. A failure before this point leaves the
    // baseline missing, and the next sync starts from version 0 again.
    if (baseline_pending) {
        if (auto marked = cache::mark_group_status_baseline(*cache); !marked) {
            return unexpected(std::move(marked.error()).take_text());
        }
    }
    // Only the first rows of the list get their avatars loaded here, and a list shorter than the
    // limit is covered whole.
    const std::size_t avatar_rows = std::min(reply->conversations.size(), kSyncAvatarRows);
    for (std::size_t i = 0; i < avatar_rows; ++i) {
        load_cached_avatar(cache, reply->conversations[i].key, events);
    }
    store.reset();
    return std::make_unique<WorkerEvent::ConversationListSnapshot>(std::move(reply->conversations));
}

}  // namespace mirvok::core
