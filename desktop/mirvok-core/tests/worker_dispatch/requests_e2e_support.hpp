// What the end-to-end tests of the timeline, message-change and extras requests share: a
// worker restored with the test's real-time body and a local history thread that forwards every
// page request to the main queue, service records of text messages, the account's cache on a
// connection of the test's own, and the scripted replies of the history request.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mirvok-core/cache/messages.hpp"
#include "worker_e2e_support.hpp"

namespace mirvok::core::dispatch_test {

using K = WorkerEventKind;

inline const ConversationKey kPerson{"u2", kPersonConversation};
inline const std::string kOwnNumber(32, 'c');
inline constexpr const char* kSyncPath = "message/channel/sync";

// A service record of a text message at `seq` in the group's or the person's history.
inline std::string record(std::uint64_t seq, const std::string& extra = "",
                          const char* from = "u2") {
    return R"({"message_id":")" + std::to_string(seq) + R"(","message_seq":)" +
           std::to_string(seq) + R"(,"from_uid":")" + from + R"(","timestamp":1700000000,)" +
           R"("payload":{"type":1,"content":"m)" + std::to_string(seq) + R"("})" + extra + "}";
}

inline std::string page_of(const std::vector<std::string>& records,
                           const std::string& members = "") {
    std::string out = "{" + members + (members.empty() ? "" : ",") + R"("messages":[)";
    for (std::size_t i = 0; i < records.size(); ++i) {
        out += (i ? "," : "") + records[i];
    }
    return out + "]}";
}

inline ChatMessage cached_message(const ConversationKey& key, std::uint64_t seq,
                                  const char* from = "u2") {
    ChatMessage m;
    m.conversation = key;
    m.id = std::to_string(seq);
    m.seq = seq;
    m.sender = from;
    m.text = "m" + std::to_string(seq);
    m.content_type = 1;
    m.sent_at = 1700000000;
    return m;
}

inline std::vector<std::uint64_t> seqs_of(const std::vector<ChatMessage>& messages) {
    std::vector<std::uint64_t> seqs;
    for (const ChatMessage& m : messages) {
        seqs.push_back(m.seq);
    }
    return seqs;
}

inline RestReply dropped_connection() {
    RestReply r;
    r.drop_after = 0;
    r.body = "{}";
    return r;
}

class RequestsEndToEnd : public WorkerEndToEnd {
  protected:
    // Restores with the test's real-time body and a local history thread that forwards.
    void restore_scripted(std::function<void(RealtimeStart)> realtime = {}) {
        WorkerBodies bodies;
        bodies.realtime = realtime ? std::move(realtime) : realtime_.body();
        bodies.local_history = forwarding_local_history();
        restore(std::move(bodies), /*wait_online=*/false);
        settle_restore();
    }
    // Waits until the restore's events are all in (the loop serves one request at a time, so a
    // request behind it that answers without the service marks its end), then forgets them.
    void settle_restore() {
        ASSERT_TRUE(submit_new<WorkerRequest::CompleteReminders>(std::vector<std::uint64_t>{}));
        ASSERT_TRUE(wait_for_kind(WorkerEventKind::RemindersCompleted));
        seen_.clear();
    }
    // The account's cache as the worker files it, on a connection of the test's own.
    cache::CacheDb account_cache() { return open(line(), "u1"); }
    void seed(const std::vector<ChatMessage>& messages) {
        auto db = account_cache();
        ASSERT_TRUE(cache::store_messages(db, messages));
    }
    void seed_range(const ConversationKey& key, std::uint64_t first, std::uint64_t last) {
        std::vector<ChatMessage> messages;
        for (std::uint64_t seq = first; seq <= last; ++seq) {
            messages.push_back(cached_message(key, seq));
        }
        seed(messages);
    }
    bool cached(const ConversationKey& key, std::uint64_t seq) {
        auto db = account_cache();
        auto found = cache::load_message(db, key, std::to_string(seq));
        EXPECT_TRUE(found) << found.error().text();
        return found && *found;
    }
    void answer_sync(std::string body) { answer("POST", kSyncPath, 200, std::move(body)); }
    void answer_sync_once(RestReply r) {
        service_.script_once(RestOrigin::Api, "POST", std::string(kApiPath) + kSyncPath,
                             std::move(r));
    }
    JsonValue sync_body(std::size_t i) const {
        const auto sent = requests_to("POST", kSyncPath);
        EXPECT_LT(i, sent.size());
        return i < sent.size() ? JsonValue::parse(sent[i].body) : JsonValue();
    }
    std::vector<std::string> failures() const { return failures_of(seen_); }
    std::vector<K> kinds_from(std::size_t from) const {
        std::vector<K> kinds;
        for (std::size_t i = from; i < seen_.size(); ++i) {
            kinds.push_back(seen_[i]->kind());
        }
        return kinds;
    }

    ScriptedRealtime realtime_;
};

}  // namespace mirvok::core::dispatch_test
