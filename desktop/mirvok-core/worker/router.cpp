// g++ 12 misreads the release of a failed send of a nested `expected` (the reply of request 106)
// as the release of memory never allocated or of a value never set; the channel's own tests run
// it under the sanitizers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "mirvok-core/worker/router.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/payload/outgoing.hpp"

namespace mirvok::core {

namespace {

// The payload of request 25: the reply payload when it quotes, else a plain text; then whom it
// mentions.
JsonValue mention_payload(const WorkerRequest::SendMention& request) {
    JsonValue payload;
    if (request.quote) {
        payload = payload::build_outgoing_payload(request.text, *request.quote);
    } else {
        payload = JsonValue::object();
        payload["type"] = 1;
        payload["content"] = request.text;
    }
    JsonValue mention = JsonValue::object();
    std::visit(
        [&mention](const auto& target) {
            using T = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<T, MentionAll>) {
                mention["all"] = 1;
            } else if constexpr (std::is_same_v<T, MentionUsers>) {
                mention["uids"] = target.uids;
            } else {
                mention["uids"] = target.uids;
                mention["names"] = target.names;
            }
        },
        request.target);
    payload["mention"] = std::move(mention);
    return payload;
}

bool post_prepared_send(RouterEnds& ends, ConversationKey conversation, std::string text,
                        const JsonValue& payload) {
    return post_realtime_command(ends.realtime,
                                 RealtimeCommand{RealtimeCommand::EnqueuePrepared{
                                     std::nullopt, std::move(conversation), std::move(text),
                                     compact_json_text(payload), OperationScope::Send}});
}

bool post_local_job(RouterEnds& ends, LocalJob::Variant job) {
    return ends.local_jobs.try_send(LocalJob{std::move(job)}).has_value();
}

bool post_media_job(MediaJobSender& queue, MediaJob::Variant job) {
    return queue.try_send(MediaJob{std::move(job)}).has_value();
}

// Records the id in flight and queues the request, both under the in-flight lock; a refused
// request leaves the id out. Whatever is refused is released after the lock.
bool post_tracked(RouterEnds& ends, RequestPtr request, std::uint64_t attachment_id) {
    std::optional<SendFailure<RequestPtr>> refused;
    return ends.in_flight->with([&](std::unordered_set<std::uint64_t>& ids) {
        if (!ids.insert(attachment_id).second) {
            return false;
        }
        auto sent = ends.main_requests.try_send(std::move(request));
        if (sent) {
            return true;
        }
        ids.erase(attachment_id);
        refused.emplace(std::move(sent.error()));
        return false;
    });
}

// The posts of the kinds whose thread takes something other than the request itself, and of
// the tracked attachments.
using R = WorkerRequest;

bool post(RouterEnds& ends, Owned<R::PollQrLogin> request) {
    auto poll = request.take();
    return ends.qr_poll.push(QrPollJob{std::move(poll->line_url), std::move(poll->qr_token),
                                       poll->known_scanned, poll->generation});
}

bool post(RouterEnds& ends, Owned<R::SendReply> request) {
    auto send = request.take();
    const JsonValue payload = payload::build_outgoing_payload(send->text, send->quote);
    return post_prepared_send(ends, std::move(send->conversation), std::move(send->text), payload);
}

bool post(RouterEnds& ends, Owned<R::SendMention> request) {
    auto send = request.take();
    const JsonValue payload = mention_payload(*send);
    return post_prepared_send(ends, std::move(send->conversation), std::move(send->text), payload);
}

bool post(RouterEnds& ends, Owned<R::SearchLocalMessages> request) {
    auto search = request.take();
    return post_local_job(
        ends, LocalJob::SearchLocalMessages{std::move(search->keyword),
                                            std::move(search->conversation), search->page});
}

bool post(RouterEnds& ends, Owned<R::LocateMessageLocally> request) {
    auto locate = request.take();
    return post_local_job(
        ends, LocalJob::LocateMessageLocally{std::move(locate->conversation), locate->target_seq});
}

bool post(RouterEnds& ends, Owned<R::LoadHistory> request) {
    auto load = request.take();
    return post_local_job(ends, LocalJob::LoadHistory{std::move(load->conversation)});
}

bool post(RouterEnds& ends, Owned<R::LoadOlderHistory> request) {
    auto load = request.take();
    return post_local_job(ends, LocalJob::LoadOlderHistory{std::move(load->conversation),
                                                           load->before_seq, load->local_bound});
}

bool post(RouterEnds& ends, Owned<R::SendText> request) {
    auto send = request.take();
    return post_realtime_command(
        ends.realtime, RealtimeCommand{RealtimeCommand::SendText{std::move(send->conversation),
                                                                 std::move(send->text)}});
}

bool post(RouterEnds& ends, Owned<R::CancelOutboxMessage> request) {
    auto cancel = request.take();
    return post_realtime_command(ends.realtime,
                                 RealtimeCommand{RealtimeCommand::CancelOutboxMessage{
                                     std::move(cancel->conversation), cancel->outbox_id}});
}

bool post(RouterEnds& ends, Owned<R::RetryOutboxMessage> request) {
    auto retry = request.take();
    return post_realtime_command(ends.realtime,
                                 RealtimeCommand{RealtimeCommand::RetryOutboxMessage{
                                     std::move(retry->conversation), retry->outbox_id}});
}

bool post(RouterEnds& ends, Owned<R::SendTrackedFile> request) {
    const std::uint64_t id = request->attachment_id;
    return post_tracked(ends, std::move(request.slot()), id);
}

bool post(RouterEnds& ends, Owned<R::SendTrackedImage> request) {
    const std::uint64_t id = request->attachment_id;
    return post_tracked(ends, std::move(request.slot()), id);
}

bool post(RouterEnds& ends, Owned<R::FetchMedia> request) {
    auto fetch = request.take();
    return post_media_job(ends.media_a,
                          MediaJob::Fetch{std::move(fetch->key), MediaJob::NoCache{}});
}

bool post(RouterEnds& ends, Owned<R::DownloadFileTo> request) {
    LoginSessionRef session = ends.login->with([](LoginSessionRef& current) { return current; });
    if (session) {
        return post_media_job(ends.media_a,
                              MediaJob::Download{std::move(request->file_key),
                                                 std::move(request->reply), std::move(session)});
    }
    // True only while the window still waits on the slot.
    return request->reply.try_send(unexpected(std::string(kSignInFirstText))).has_value();
}

bool post(RouterEnds& ends, Owned<R::LoadVoice> request) {
    return ends.voice.push(std::move(request->key));
}

bool post(RouterEnds& ends, Owned<R::SaveMediaTo> request) {
    auto save = request.take();
    return post_media_job(
        ends.media_a,
        MediaJob::Fetch{std::move(save->key), MediaJob::LookupKey{std::move(save->original_key)}});
}

bool post(RouterEnds& ends, Owned<R::FetchFile> request) {
    auto fetch = request.take();
    return post_media_job(ends.media_b,
                          MediaJob::Fetch{std::move(fetch->file_key), MediaJob::SameKey{}});
}

bool post(RouterEnds& ends, Owned<R::ClearMediaCache>) {
    return post_media_job(ends.media_b, MediaJob::ClearCache{});
}

bool post(RouterEnds& ends, Owned<R::DiscardMedia> request) {
    auto discard = request.take();
    return post_media_job(ends.media_b, MediaJob::Discard{std::move(discard->key)});
}

// The request queue of a thread that takes requests as they are.
template <RequestRoute route>
RequestSender& queue_of(RouterEnds& ends) {
    if constexpr (route == RequestRoute::Main) {
        return ends.main_requests;
    } else if constexpr (route == RequestRoute::ReadState) {
        return ends.read_requests;
    } else if constexpr (route == RequestRoute::Avatars) {
        return ends.avatar_requests;
    } else {
        static_assert(route == RequestRoute::GroupStatus,
                      "a request kind routed to a thread that takes jobs needs its post here");
        return ends.group_status_requests;
    }
}

}  // namespace

bool route_request(RouterEnds& ends, RequestPtr request) {
    if (!request) {
        return false;
    }
    return visit_routed_kind<bool>(request->kind(), [&]<RequestRoute route, class Kind>(
                                                        std::integral_constant<RequestRoute, route>,
                                                        std::type_identity<Kind>) {
        if constexpr (requires { post(ends, Owned<Kind>(request)); }) {
            return post(ends, Owned<Kind>(request));
        } else {
            return post_request(queue_of<route>(ends), std::move(request));
        }
    });
}

}  // namespace mirvok::core
