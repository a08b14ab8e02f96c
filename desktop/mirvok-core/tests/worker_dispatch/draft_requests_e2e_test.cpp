// Conversation drafts and message extras through the worker handle of a restored worker: what the
// service was asked, with which versions, what went to the cache and the store, and the events.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/messages/conversation_extras.hpp"
#include "mirvok-core/messages/message_extras.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"
#include "worker_e2e_support.hpp"

namespace mirvok::core::dispatch_test {
namespace {

using K = WorkerEventKind;

const ConversationKey kPerson{"p2", kPersonConversation};

// What a test looks at in the events of its requests, one line each.
std::string describe_draft_event(const WorkerEvent& event) {
    if (const auto* failed = as<WorkerEvent::OperationFailed>(event)) {
        return std::string(label(failed->scope)) + ": " + failed->message;
    }
    if (const auto* synced = as<WorkerEvent::ConversationDraftsSynced>(event)) {
        std::string line = "synced";
        for (const auto& draft : synced->drafts) {
            line += " " + draft.conversation.channel_id + "=" + draft.text;
        }
        return line;
    }
    if (const auto* updated = as<WorkerEvent::ConversationDraftsUpdated>(event)) {
        return "updated " + updated->conversation.channel_id + "=" + updated->text;
    }
    if (const auto* extras = as<WorkerEvent::MessageExtrasSynced>(event)) {
        std::string line = "extras " + extras->conversation.channel_id;
        for (const auto& change : extras->changes) {
            line += " " + change.message_id + "=" + change.new_text.value_or("<recalled>");
        }
        return line;
    }
    if (const auto* counts = as<WorkerEvent::ReadCounts>(event)) {
        return "counts " + counts->conversation.channel_id + " " +
               std::to_string(counts->counts.size()) + " first " +
               (counts->counts.empty() ? ""
                                       : counts->counts.front().message_id + "=" +
                                             std::to_string(counts->counts.front().count));
    }
    if (event.kind() == K::SessionExpired) {
        return "expired";
    }
    return {};
}

class DraftRequestsEndToEnd : public WorkerEndToEnd {
  protected:
    DraftRequestsEndToEnd() {
        answer("POST", "conversation/extra/sync", 200, "[]");
        answer("POST", "message/extra/sync", 200, "[]");
    }

    // Restores and waits until the restore's conversation sync was answered and the main loop
    // caught up: the sync writes the cache on a thread of its own, and a write still running
    // would meet a lock a test takes next.
    void restore_synced() {
        restore();
        if (position_of(seen_, K::ConversationListSnapshot) == seen_.size()) {
            ASSERT_TRUE(wait_for_kind(K::ConversationListSnapshot)) << "the restore never synced";
        }
        ASSERT_TRUE(main_loop_caught_up());
    }

    // The described events from `from` on (the others left out).
    std::vector<std::string> described_since(std::size_t from) const {
        std::vector<std::string> lines;
        for (std::size_t i = from; i < seen_.size(); ++i) {
            if (auto line = describe_draft_event(*seen_[i]); !line.empty()) {
                lines.push_back(std::move(line));
            }
        }
        return lines;
    }
    // Submits `request` and then a draft pull whose answer shows that the loop is past it; the
    // described events of both.
    std::vector<std::string> served(RequestPtr request) {
        const std::size_t from = seen_.size();
        EXPECT_TRUE(submit(std::move(request)));
        EXPECT_TRUE(submit_new<WorkerRequest::SyncConversationDrafts>());
        EXPECT_TRUE(wait_for([](const WorkerEvent& event) {
            const auto* failed = as<WorkerEvent::OperationFailed>(event);
            return event.kind() == K::ConversationDraftsSynced ||
                   event.kind() == K::SessionExpired ||
                   (failed && failed->scope == OperationScope::ConversationDrafts);
        }));
        auto lines = described_since(from);
        EXPECT_FALSE(lines.empty());
        if (!lines.empty() && lines.back().starts_with("synced")) {
            lines.pop_back();
        }
        return lines;
    }
    // Events of one draft request, up to its answer.
    std::vector<std::string> draft_answer(RequestPtr request) {
        const std::size_t from = seen_.size();
        EXPECT_TRUE(submit(std::move(request)));
        EXPECT_TRUE(wait_for([](const WorkerEvent& event) {
            const auto* failed = as<WorkerEvent::OperationFailed>(event);
            return event.kind() == K::ConversationDraftsSynced ||
                   (failed && failed->scope == OperationScope::ConversationDrafts);
        }));
        return described_since(from);
    }
    std::vector<std::string> bodies_to(const std::string& path) const {
        std::vector<std::string> bodies;
        for (const auto& request : requests_to("POST", path)) {
            bodies.push_back(request.body);
        }
        return bodies;
    }
    // The "extra_version" of every message-extras pull so far.
    std::vector<std::int64_t> extra_versions() const {
        std::vector<std::int64_t> versions;
        for (const auto& request : requests_to("POST", "message/extra/sync")) {
            EXPECT_EQ(header(request, "token"), "pcs_t1");
            const JsonValue body = JsonValue::parse(request.body, nullptr, false);
            EXPECT_EQ(body.value("channel_id", ""), "g1");
            versions.push_back(body.value("extra_version", std::int64_t{-1}));
        }
        return versions;
    }
    void store_messages(std::vector<ChatMessage> messages) {
        cache::CacheDb cache = open(line(), "u1");
        ASSERT_TRUE(cache::store_messages(cache, messages));
    }
    static ChatMessage text_message(std::string id, std::string text, std::uint64_t seq) {
        ChatMessage message;
        message.sent_at = 1700000000 + static_cast<std::int64_t>(seq);
        message.conversation = kGroup;
        message.id = std::move(id);
        message.sender = "u2";
        message.text = std::move(text);
        message.seq = seq;
        message.content_type = 1;
        return message;
    }
    std::optional<ChatMessage> cached_message(const std::string& id) {
        cache::CacheDb cache = open(line(), "u1");
        auto loaded = cache::load_message(cache, kGroup, id);
        EXPECT_TRUE(loaded) << loaded.error().text();
        return loaded ? *loaded : std::nullopt;
    }
    // A page of `count` entries at `version`: the `extra` entries first, then read counts.
    static std::string page(std::int64_t version, std::vector<std::string> extra,
                            std::size_t count = kExtrasPageLimit) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) {
            std::string entry = i < extra.size()
                                    ? extra[i]
                                    : R"({"message_id":"r)" + std::to_string(i) +
                                          R"(","readed_count":)" + std::to_string(i % 5) + "}";
            entry.insert(entry.size() - 1, R"(,"extra_version":)" + std::to_string(version));
            out += (i ? "," : "") + entry;
        }
        return "[" + out + "]";
    }
    void script_extras_once(std::string body) {
        service_.script_once(RestOrigin::Api, "POST", std::string(kApiPath) + "message/extra/sync",
                             reply(200, std::move(body)));
    }
};

TEST_F(DraftRequestsEndToEnd, DraftsPullFromTheLastVersionAndPushWhatAFailedSaveLeftPending) {
    restore();
    answer("POST", "conversations/g1/2/extra", 403, R"({"msg":"无权修改"})");
    EXPECT_EQ(draft_answer(std::make_unique<WorkerRequest::SaveConversationDraft>(kGroup, "mine")),
              std::vector<std::string>{"conversation_drafts: 无权修改"});

    answer("POST", "conversation/extra/sync", 200,
           R"([{"channel_id":"g1","channel_type":2,"version":3,"draft":"theirs"},)"
           R"({"channel_id":"p2","channel_type":1,"version":5,"draft":"hi"}])");
    answer("POST", "conversations/g1/2/extra", 200, "{}");
    // The pending draft is sent and announced, and left out of the pulled list.
    EXPECT_EQ(draft_answer(std::make_unique<WorkerRequest::SyncConversationDrafts>()),
              (std::vector<std::string>{"updated g1=mine", "synced p2=hi"}));
    const auto pushed = requests_to("POST", "conversations/g1/2/extra");
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(header(pushed[1], "token"), "pcs_t1");
    EXPECT_EQ(JsonValue::parse(pushed[1].body, nullptr, false).value("draft", ""), "mine");

    // An unreadable pull keeps the version; the pushed draft is no longer pending.
    answer("POST", "conversation/extra/sync", 200, "{}");
    EXPECT_EQ(draft_answer(std::make_unique<WorkerRequest::SyncConversationDrafts>()),
              std::vector<std::string>{"conversation_drafts: " + std::string(kDraftsFormatText)});
    answer("POST", "conversation/extra/sync", 200, "[]");
    EXPECT_EQ(draft_answer(std::make_unique<WorkerRequest::SyncConversationDrafts>()),
              std::vector<std::string>{"synced"});
    EXPECT_EQ(requests_to("POST", "conversations/g1/2/extra").size(), 2u);
    // 71's read of the position, 70's pull and its push's read, then twice from version 5.
    EXPECT_EQ(bodies_to("conversation/extra/sync"),
              (std::vector<std::string>{R"({"version":0})", R"({"version":0})", R"({"version":0})",
                                        R"({"version":5})", R"({"version":5})"}));
}

TEST_F(DraftRequestsEndToEnd, AfterTheExitSaveADraftSaveSendsNothingButStillAnswers) {
    restore();
    ASSERT_TRUE(worker_.handle->save_drafts({{kGroup, "exit text"}}));
    const std::size_t from = seen_.size();
    ASSERT_TRUE(submit_new<WorkerRequest::SaveConversationDraft>(kGroup, "later"));
    ASSERT_TRUE(wait_for_kind(K::ConversationDraftsUpdated));
    EXPECT_EQ(described_since(from), std::vector<std::string>{"updated g1=later"});
    EXPECT_TRUE(requests_to("POST", "conversation/extra/sync").empty());
    EXPECT_TRUE(requests_to("POST", "conversations/g1/2/extra").empty());
    stop_worker();

    // The exit save is what the account's store kept.
    seen_.clear();
    restore();
    const std::size_t loaded = position_of(seen_, K::PendingDraftsLoaded);
    ASSERT_LT(loaded, seen_.size());
    EXPECT_EQ(as<WorkerEvent::PendingDraftsLoaded>(*seen_[loaded])->drafts,
              (std::vector<ConversationDraft>{{kGroup, "exit text"}}));
}

TEST_F(DraftRequestsEndToEnd, UnauthorisedAnswersExpireTheSessionAtTheNextOutcome) {
    restore();
    // 72 takes no flag itself: the draft pull after it finds the session rejected.
    answer("POST", "message/extra/sync", 401, R"({"msg":"expired"})");
    EXPECT_EQ(served(std::make_unique<WorkerRequest::SyncMessageExtras>(kGroup)),
              std::vector<std::string>{"expired"});
    EXPECT_FALSE(std::filesystem::exists(record_path()));
    EXPECT_EQ(requests_to("POST", "conversation/extra/sync").size(), 1u);
}

TEST_F(DraftRequestsEndToEnd, AnUnauthorisedDraftSaveExpiresWithoutItsFailure) {
    restore();
    answer("POST", "conversations/g1/2/extra", 401, R"({"msg":"expired"})");
    const std::size_t from = seen_.size();
    ASSERT_TRUE(submit_new<WorkerRequest::SaveConversationDraft>(kGroup, "mine"));
    ASSERT_TRUE(wait_for_kind(K::SessionExpired));
    events_within(300ms);
    EXPECT_EQ(described_since(from), std::vector<std::string>{"expired"});
    EXPECT_FALSE(std::filesystem::exists(record_path()));
}

TEST_F(DraftRequestsEndToEnd, SignedOutDraftsAskToSignInAndExtrasDoNothing) {
    start_worker(real_bodies());  // no saved record
    ASSERT_TRUE(wait_for_kind(K::SignInRequired));
    const std::size_t from = seen_.size();
    ASSERT_TRUE(submit_new<WorkerRequest::SyncMessageExtras>(kGroup));
    ASSERT_TRUE(submit_new<WorkerRequest::SaveConversationDraft>(kGroup, "mine"));
    ASSERT_TRUE(submit_new<WorkerRequest::SyncConversationDrafts>());
    ASSERT_TRUE(wait_for([n = 0](const WorkerEvent& event) mutable {
        return event.kind() == K::OperationFailed && ++n == 2;
    }));
    EXPECT_EQ(described_since(from), (std::vector<std::string>{"conversation_drafts: 请先登录",
                                                               "conversation_drafts: 请先登录"}));
    EXPECT_TRUE(service_.requests(RestOrigin::Api).empty());
}

TEST_F(DraftRequestsEndToEnd, FivePagesOfExtrasTakeFourRequestsAndTheCacheShowsTheChanges) {
    store_messages({text_message("m1", "old", 1), text_message("m2", "hello", 2)});
    restore();
    script_extras_once(page(10, {R"({"message_id":"m1","content_edit":{"content":"edited"}})",
                                 R"({"message_id":"m2","revoke":1})"}));
    for (std::int64_t version : {20, 30, 40, 50}) {
        script_extras_once(page(version, {}));
    }
    EXPECT_EQ(served(std::make_unique<WorkerRequest::SyncMessageExtras>(kGroup)),
              (std::vector<std::string>{"extras g1 m1=edited m2=<recalled>",
                                        "counts g1 200 first m1=0", "counts g1 200 first r0=0",
                                        "counts g1 200 first r0=0", "counts g1 200 first r0=0"}));
    EXPECT_EQ(extra_versions(), (std::vector<std::int64_t>{0, 10, 20, 30}));
    const auto edited = cached_message("m1");
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->text, "edited");
    EXPECT_TRUE(edited->edited);
    const auto recalled = cached_message("m2");
    ASSERT_TRUE(recalled);
    EXPECT_TRUE(recalled->is_recalled());

    // The next request goes on from the fourth page's version; the service's "[]" ends it.
    EXPECT_EQ(served(std::make_unique<WorkerRequest::SyncMessageExtras>(kGroup)),
              std::vector<std::string>{"counts g1 200 first r0=0"});
    EXPECT_EQ(extra_versions(), (std::vector<std::int64_t>{0, 10, 20, 30, 40, 50}));
}

TEST_F(DraftRequestsEndToEnd, APageWhoseCacheWriteFailsPostsNothingAndIsAskedForAgain) {
    store_messages({text_message("m1", "old", 1)});
    restore_synced();
    answer("POST", "message/extra/sync", 200,
           R"([{"message_id":"m1","extra_version":7,"readed_count":3,)"
           R"("content_edit":{"content":"edited"}}])");
    {
        // A second connection holds the cache file's write lock, once the worker's own are done.
        cache::Connection holder = raw(cache_path());
        sqlite3_busy_timeout(holder.handle(), 5000);
        run(holder, "BEGIN IMMEDIATE");
        // The real-time loop's own cache writes may meet the held lock too and report it bare;
        // what counts is the page's report.
        auto lines = served(std::make_unique<WorkerRequest::SyncMessageExtras>(kGroup));
        std::erase(lines, "cache: database is locked");
        EXPECT_EQ(lines, std::vector<std::string>{"cache: " + std::string(kCacheWriteFailedPrefix) +
                                                  "database is locked"});
        run(holder, "ROLLBACK");
        // Those bare reports of writes that met the lock may still be on their way: past them
        // before the next page.
        ASSERT_TRUE(main_loop_caught_up());
    }
    EXPECT_EQ(cached_message("m1")->text, "old");
    EXPECT_EQ(served(std::make_unique<WorkerRequest::SyncMessageExtras>(kGroup)),
              (std::vector<std::string>{"extras g1 m1=edited", "counts g1 1 first m1=3"}));
    EXPECT_EQ(extra_versions(), (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(cached_message("m1")->text, "edited");
}

TEST_F(DraftRequestsEndToEnd, AFailedReadCountMergeStillPostsTheCountsButKeepsTheVersion) {
    restore_synced();
    const auto store_file = [&] {
        cache::CacheDb cache = open(line(), "u1");
        return account_store_file(cache);
    }();
    ASSERT_TRUE(store_file && *store_file);
    answer("POST", "message/extra/sync", 200,
           R"([{"message_id":"m9","extra_version":12,"readed_count":2}])");
    // The store's busy result (7) as its opening reports it. The read worker opens the store
    // too, at its first batch after the restore; when that comes late it may meet the held lock
    // as well and report the same text, at any time up to a while after the lock is let go.
    const std::string busy = "cache: SDK 待发库打开失败 (7)";
    {
        // A second connection holds the account store's write lock.
        cache::Connection holder = raw(**store_file);
        sqlite3_busy_timeout(holder.handle(), 5000);
        run(holder, "BEGIN IMMEDIATE");
        const std::size_t from = seen_.size();
        ASSERT_TRUE(submit_new<WorkerRequest::SyncMessageExtras>(kGroup));
        ASSERT_TRUE(wait_for_kind(K::ReadCounts));
        run(holder, "ROLLBACK");
        // The page's own report comes before its counts, so the first one stays and later
        // copies go.
        ASSERT_TRUE(main_loop_caught_up());
        auto lines = described_since(from);
        if (const auto first = std::find(lines.begin(), lines.end(), busy); first != lines.end()) {
            lines.erase(std::remove(std::next(first), lines.end(), busy), lines.end());
        }
        EXPECT_EQ(lines, (std::vector<std::string>{busy, "counts g1 1 first m9=2"}));
    }
    // The next page asks from the kept version again, and its merge moves the version on, as
    // the page after it shows; the read worker's copy is no report of theirs.
    const auto next_page = [&] {
        auto lines = served(std::make_unique<WorkerRequest::SyncMessageExtras>(kGroup));
        std::erase(lines, busy);
        return lines;
    };
    EXPECT_EQ(next_page(), std::vector<std::string>{"counts g1 1 first m9=2"});
    EXPECT_EQ(next_page(), std::vector<std::string>{"counts g1 1 first m9=2"});
    EXPECT_EQ(extra_versions(), (std::vector<std::int64_t>{0, 0, 12}));
}

TEST_F(DraftRequestsEndToEnd, ServiceFailuresAreSilentAndPagesWithoutChangesStillMoveOn) {
    restore();
    script_extras_once(R"([{"extra_version":30}])");
    RestReply dropped = reply(200, std::string(64, ' '));
    dropped.drop_after = 0;
    service_.script_once(RestOrigin::Api, "POST", std::string(kApiPath) + "message/extra/sync",
                         dropped);
    script_extras_once(R"([{"message_id":"m9","extra_version":31,"readed_count":2}])");
    const std::vector<std::vector<std::string>> wanted = {
        {},                          // neither counts nor changes: only the version moves
        {},                          // a dropped connection says nothing
        {"counts g1 1 first m9=2"},  // counts alone
        {},                          // "[]" from the version kept last
    };
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_EQ(served(std::make_unique<WorkerRequest::SyncMessageExtras>(kGroup)), wanted[i])
            << "request " << i;
    }
    EXPECT_EQ(extra_versions(), (std::vector<std::int64_t>{0, 30, 30, 31}));
}

}  // namespace
}  // namespace mirvok::core::dispatch_test
