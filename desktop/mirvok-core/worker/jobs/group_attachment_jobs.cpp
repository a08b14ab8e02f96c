/*
 * Checks groups that have queued sends, uploads attachments and records claimed red packets,
 * through separate entry points that keep nothing between calls. The group check reads the queued
 * channels from a local cache it opens itself, asks the service about each and sorts the answers
 * into left and usable groups, settling disbanded ones on the spot. An upload picks its path by
 * the alternative the request holds and hands the result or error text back to its caller. The
 * check and the red packet record report their cache failures through the event queue instead.
 */
#include "mirvok-core/worker/jobs/group_attachment_jobs.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>
#include <variant>

#include <fmt/core.h>

#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/cache/utf8_check.hpp"
#include "mirvok-core/groups/group_requests.hpp"
#include "mirvok-core/outbox/local_cache.hpp"
#include "mirvok-core/outbox/outbox.hpp"
#include "mirvok-core/synced_cache/conversations.hpp"
#include "mirvok-core/worker/jobs/conversation_sync.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {
namespace {

// The empty result also discards the left and usable groups gathered before the failure, so a
// caller sees either the outcome of a whole pass or nothing.
GroupStatusResult group_check_failed(EventSender& events, std::string_view error) {
    post_operation_failed(events, OperationScope::Cache,
                          std::string(kGroupCheckFailedPrefix) + std::string(error));
    return {};
}

// The failure of a tracked file, named after the file when its name is text.
std::string tracked_file_failure(const std::string& path, std::string error) {
    // The error is plain text, so this case is recognised only by equality with the shared
    // constant; a differently worded copy would get the file name put around it.
    if (error == kFileChangedText) {
        return error;
    }
    const std::string name = std::filesystem::path(path).filename().string();
    // "/a/b.pdf" yields 附件「b.pdf」, while "/a/" has an empty file name and gets the text without
    // one. A name that fails the UTF-8 check is left out so that its bytes do not end up in the
    // message.
    if (name.empty() || cache::utf8_error_text(name)) {
        return fmt::format("附件未发送：{}", error);
    }
    return fmt::format("附件「{}」未发送：{}", name, error);
}

}  // namespace

// A group whose profile request failed ends up in neither list. With g1 active, g2 unanswered and
// g3 quit, the result is left = {g3} and usable = {g1}.
GroupStatusResult check_group_status(ApiClient& api, const AccountScope& cache_location,
                                     RealtimeSender& realtime, EventSender& events) {
    auto local = outbox::open_local_cache(cache_location.server, cache_location.account);
    if (!local) {
        return group_check_failed(events, local.error());
    }
    auto channels = outbox::queued_group_channels(*local);
    if (!channels) {
        return group_check_failed(events, channels.error().text());
    }
    GroupStatusResult result;
    for (auto& channel : *channels) {
        const ConversationKey group{std::move(channel), 2};
        auto profile = fetch_group_profile(api, group);
        if (!profile) {
            continue;  // asked again at the next check
        }
        // The disbanding is recorded before the queued items are given up: if the record fails,
        // the check stops with those items untouched. The real-time loop and the event queue hear
        // of it only after both cache steps succeeded.
        if (profile->disbanded) {
            if (auto marked = cache::mark_group_disbanded(local->cache, group); !marked) {
                return group_check_failed(events, marked.error().text());
            }
            if (auto forgotten = outbox::forget_channel(*local, group); !forgotten) {
                return group_check_failed(events, forgotten.error().text());
            }
            // A real-time loop that is gone has nothing left to retire.
            send_realtime_command_blocking(realtime,
                                           RealtimeCommand{RealtimeCommand::GroupDisbanded{group}});
            post_event(events, std::make_unique<WorkerEvent::GroupLeft>(group, std::nullopt,
                                                                        kGroupActionDisband, 0));
        } else if (profile->quit) {
            // Nothing is recorded or posted for a group the account has quit; acting on it is left
            // to the caller.
            result.left.push_back(group);
        } else {
            result.usable.insert(group);
        }
    }
    return result;
}

void report_pending_group_check_error(const expected<void, std::string>& result,
                                      EventSender& events) {
    if (!result) {
        post_operation_failed(events, OperationScope::Read, result.error());
    }
}

expected<UploadedAttachment, std::string> send_attachment(const SavedCredentials& credentials,
                                                          const UploadRequest& request) {
    // The client lives in this frame and the visitor below only refers to it, so the upload has to
    // finish before this function returns.
    auto client = ApiClient::from_credentials(credentials);
    if (!client) {
        return unexpected(std::move(client.error()));
    }
    struct Send {
        ApiClient& client;
        expected<UploadedAttachment, std::string> operator()(
            const std::unique_ptr<WorkerRequest::SendFile>& file) const {
            // An untracked file has no recorded facts to compare with, hence the nullopt; a
            // tracked file passes its own.
            return send_file_attachment(client, file->conversation, file->path, std::nullopt);
        }
        expected<UploadedAttachment, std::string> operator()(
            const std::unique_ptr<WorkerRequest::SendTrackedFile>& file) const {
            auto sent =
                send_file_attachment(client, file->conversation, file->path, file->file_facts);
            if (!sent) {
                return unexpected(tracked_file_failure(file->path, std::move(sent.error())));
            }
            return sent;
        }
        expected<UploadedAttachment, std::string> operator()(
            const std::unique_ptr<WorkerRequest::SendImage>& image) const {
            return send_clipboard_image(client, image->conversation, image->format_extension,
                                        image->image);
        }
        expected<UploadedAttachment, std::string> operator()(
            const std::unique_ptr<WorkerRequest::SendTrackedImage>& image) const {
            // A tracked image carries its data in the request, with no path and no file facts, so
            // it is sent like an untracked one and its errors name no file.
            return send_clipboard_image(client, image->conversation, image->format_extension,
                                        image->image);
        }
    };
    // Each alternative is an owning pointer that the visitor dereferences without a test, so the
    // request must hold a non-null one.
    return std::visit(Send{*client}, request);
}

void record_claimed_red_packet(cache::CacheDb* cache, std::string_view packet_id,
                               std::span<const RedPacketClaim> claims, EventSender& events) {
    // An empty claim list also ends here, because none_of is true for an empty range; neither a
    // row nor an event results.
    if (cache == nullptr || std::ranges::none_of(claims, [&](const RedPacketClaim& c) {
            return c.receiver_id == cache->account;
        })) {
        return;
    }
    auto statement = cache::prepare_cached(
        cache->connection, "INSERT OR IGNORE INTO claimed_red_packet_v1 VALUES (?1,?2,?3)");
    // Starts as success, so that a failed prepare and a failed insert both reach the one report
    // below.
    expected<void, cache::Error> inserted{};
    if (!statement) {
        inserted = unexpected(std::move(statement.error()));
    } else if (auto done =
                   statement->execute({cache->server, cache->account, std::string(packet_id)});
               !done) {
        inserted = unexpected(std::move(done.error()));
    }
    report_cache_error(inserted, events);
    // Posted even when the insert failed: the claim itself came from the caller's list and does
    // not depend on the row.
    post_event(events, std::make_unique<WorkerEvent::ClaimedRedPacketsLoaded>(
                           std::vector<std::string>{std::string(packet_id)}));
}

}  // namespace mirvok::core
