// Where `WorkerHandle::submit` puts each request kind, what it builds from it, and what it refuses.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/payload/outgoing.hpp"
#include "worker_frame_test_support.hpp"

namespace mirvok::core::test {
namespace {

// Submits requests through a worker handle and reads them back at the receiving end of each queue,
// so routing is checked without a thread serving the request. Most tests build a `RecordedWorker`,
// submit, then either empty the queues through `arrivals` and compare with the table in
// `expected_arrival`, or take single items and check their fields. `arrivals` consumes what it
// reports, so a second call shows just what was queued in between. One test runs a worker from
// `spawn_worker` instead, because it needs a real-time thread that has already ended.
struct Arrival {
    std::string queue;
    std::string item;
    bool operator==(const Arrival&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `Arrival`. A failed comparison then prints text such as "main: request 0".
void PrintTo(const Arrival& arrival, std::ostream* os) {
    *os << arrival.queue << ": " << arrival.item;
}

// The last branch takes whatever alternative is left and reads its `key`, so a further policy
// without a `key` would not compile until it gets a branch of its own.
std::string describe(const MediaJob::CachePolicy& policy) {
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, MediaJob::NoCache>) {
                return "no cache";
            } else if constexpr (std::is_same_v<T, MediaJob::SameKey>) {
                return "same key";
            } else {
                return "lookup " + value.key;
            }
        },
        policy);
}

// Only a fetch shows its contents; the other jobs are reduced to their kind, and their fields are
// checked by the tests that take the job itself. The last branch names any remaining alternative
// "discard", so a new job kind needs its own branch to be told apart.
std::string describe(const MediaJob& job) {
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, MediaJob::Fetch>) {
                return "fetch " + value.key + ", " + describe(value.policy);
            } else if constexpr (std::is_same_v<T, MediaJob::Download>) {
                return "download";
            } else if constexpr (std::is_same_v<T, MediaJob::ClearCache>) {
                return "clear cache";
            } else {
                return "discard";
            }
        },
        job.value);
}

// Everything now waiting on any of the worker's queues.
std::vector<Arrival> arrivals(RecordedWorker& w) {
    // The result is ordered by queue as drained below, not by time of submission; only items of
    // the same queue keep their order. Each loop stops at the first failed receive, whether the
    // queue is empty or closed.
    std::vector<Arrival> out;
    auto requests = [&out](RequestReceiver& queue, const char* name) {
        while (auto request = queue.try_receive()) {
            out.push_back({name, "request " + std::to_string(int((*request)->kind()))});
        }
    };
    requests(w.dispatch->main_requests, "main");
    requests(w.dispatch->read_receiver, "read");
    requests(w.dispatch->avatar_receiver, "avatar");
    requests(w.dispatch->group_status_receiver, "group status");
    while (auto job = w.local->jobs.try_receive()) {
        // The number is the position of the alternative in the job's variant, so reordering those
        // alternatives changes the "local" rows that `expected_arrival` must give.
        out.push_back({"local", "local " + std::to_string(job->value.index())});
    }
    while (auto job = w.media[0].jobs.try_receive()) {
        out.push_back({"media A", describe(*job)});
    }
    while (auto job = w.media[1].jobs.try_receive()) {
        out.push_back({"media B", describe(*job)});
    }
    // One end is enough here because the two QR threads share a slot, while the two media ends
    // above are separate queues and are drained under separate names.
    while (w.qr[0].jobs.try_receive()) {
        out.push_back({"qr", "poll"});
    }
    while (w.voice->clips.try_receive()) {
        out.push_back({"voice", "clip"});
    }
    while (auto command = w.realtime->commands.try_receive()) {
        out.push_back({"realtime", "command " + std::to_string(command->number())});
    }
    while (w.attachment->jobs.try_receive()) {
        out.push_back({"attachment", "job"});
    }
    return out;
}

// The road of each request number, as the routing table gives it.
Arrival expected_arrival(int n) {
    // Numbers without a row below fall through to the last line and are expected on the main queue
    // unchanged: 0 gives "main: request 0". A new request kind that travels elsewhere therefore
    // needs a row here.
    const std::string request = "request " + std::to_string(n);
    if (n == 20)
        return {"qr", "poll"};
    // Two request kinds become the same command, so this row cannot tell them apart. The mention
    // and reply tests check what each of them puts into it.
    if (n == 24 || n == 25)
        return {"realtime", "command 19"};  // EnqueuePrepared
    if (n == 37)
        return {"group status", request};
    if (n >= 57 && n <= 60)
        return {"avatar", request};
    if (n == 68 || n == 69)
        return {"read", request};
    if (n == 77)
        return {"local", "local 3"};
    if (n == 79)
        return {"local", "local 4"};
    if (n == 94)
        return {"local", "local 1"};
    if (n == 97)
        return {"local", "local 2"};
    if (n == 98)
        return {"realtime", "command 13"};
    if (n == 99)
        return {"realtime", "command 15"};
    if (n == 100)
        return {"realtime", "command 16"};
    // The media keys in these rows come from `routed_request`, so the two functions have to change
    // together.
    if (n == 105)
        return {"media A", "fetch m/105, no cache"};
    if (n == 106)
        return {"media A", "download"};
    if (n == 107)
        return {"voice", "clip"};
    // The first key of the request is the one fetched and the second becomes the cache lookup. As
    // the two differ, swapping them would fail here.
    if (n == 108)
        return {"media A", "fetch m/preview, lookup m/original"};
    if (n == 109)
        return {"media B", "fetch f/109, same key"};
    if (n == 110)
        return {"media B", "clear cache"};
    if (n == 111)
        return {"media B", "discard"};
    return {"main", request};
}

// Each call makes a new object, and session references compare by pointer. A test that wants to
// recognise its session must keep the reference it signed in with.
LoginSessionRef a_session() {
    return std::make_shared<const LoginSession>(
        LoginSession{"https://api.example/", "token", AccountScope{"https://api.example", "u1"}});
}

// One request of the kind; the media fetches with keys of their own, which their jobs must carry.
std::unique_ptr<WorkerRequest> routed_request(int n) {
    switch (n) {
        case 105:
            return std::make_unique<WorkerRequest::FetchMedia>("m/105");
        case 108:
            return std::make_unique<WorkerRequest::SaveMediaTo>("m/preview", "m/original");
        case 109:
            return std::make_unique<WorkerRequest::FetchFile>("f/109");
        default:
            return sample_request(kind_number(n));
    }
}

// The queues are emptied after each submit, so a list of exactly one arrival proves both that the
// request reached its queue and that no other queue got anything. It also keeps queues with room
// for a single item from filling up.
TEST(WorkerRouter, EveryKindArrivesOnItsOwnQueueOnly) {
    RecordedWorker w;
    w.sign_in(a_session());  // else 106 is answered on the spot
    // Signing in must not queue anything itself, or the first turn of the loop would find a stray
    // arrival.
    ASSERT_TRUE(arrivals(w).empty());
    for (int n = 0; n < int(kWorkerRequestKindCount); ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(w.handle->submit(routed_request(n)));
        EXPECT_EQ(arrivals(w), std::vector<Arrival>{expected_arrival(n)});
        // Taking the request off its queue does not end its flight; only the release does. Without
        // it the submit of 104 would be refused and the assertion would stop the test.
        if (n == 102) {  // in flight now; 104 carries the same id
            EXPECT_TRUE(w.handle->release_tracked_attachment(0));
        }
    }
}

TEST(WorkerRouter, JobsAndCommandsCarryTheRequestsFields) {
    RecordedWorker w;
    const LoginSessionRef session = a_session();
    // The download further down needs this: with nobody signed in, `submit` answers the reply slot
    // itself and no job reaches the media queue.
    w.sign_in(session);
    // These three share the local queue and are received in the order they were submitted. The
    // sequence numbers 90 and 40 differ so that exchanging `before_seq` and `local_bound` would
    // show.
    ASSERT_TRUE(
        w.handle->submit(std::make_unique<WorkerRequest::LoadOlderHistory>(kGroup, 90, 40)));
    ASSERT_TRUE(
        w.handle->submit(std::make_unique<WorkerRequest::SearchLocalMessages>("词", kPerson, 3)));
    ASSERT_TRUE(w.handle->submit(std::make_unique<WorkerRequest::LocateMessageLocally>(kGroup, 7)));
    auto older = w.local->jobs.try_receive();
    auto search = w.local->jobs.try_receive();
    auto locate = w.local->jobs.try_receive();
    ASSERT_TRUE(older && search && locate);
    // `std::get` throws if the job holds another alternative, so a wrongly built job fails the
    // test here before its fields are compared.
    const auto& o = std::get<LocalJob::LoadOlderHistory>(older->value);
    EXPECT_EQ(o.conversation, kGroup);
    EXPECT_EQ(o.before_seq, 90u);
    EXPECT_EQ(o.local_bound, 40u);
    const auto& s = std::get<LocalJob::SearchLocalMessages>(search->value);
    EXPECT_EQ(s.keyword, "词");
    EXPECT_EQ(s.conversation, kPerson);
    EXPECT_EQ(s.page, 3u);
    const auto& l = std::get<LocalJob::LocateMessageLocally>(locate->value);
    EXPECT_EQ(l.conversation, kGroup);
    EXPECT_EQ(l.message_seq, 7u);

    auto [reply, answer] = bounded<expected<Bytes, std::string>>(1);
    ASSERT_TRUE(
        w.handle->submit(std::make_unique<WorkerRequest::DownloadFileTo>(std::move(reply), "f/1")));
    ASSERT_TRUE(w.handle->submit(
        std::make_unique<WorkerRequest::SaveMediaTo>("m/2", "file/preview/original/2.png")));
    auto download = w.media[0].jobs.try_receive();
    auto save = w.media[0].jobs.try_receive();
    ASSERT_TRUE(download && save);
    auto& d = std::get<MediaJob::Download>(download->value);
    EXPECT_EQ(d.file_key, "f/1");
    EXPECT_EQ(d.session, session);  // the very session, not a copy
    // Sending through the job's own sender and reading the byte at `answer` shows that the slot
    // moved from the request into the job still leads to the caller.
    EXPECT_TRUE(d.reply.try_send(Bytes{1}));
    EXPECT_EQ(answer.try_receive()->value(), Bytes{1});
    const auto& f = std::get<MediaJob::Fetch>(save->value);
    EXPECT_EQ(f.key, "m/2");
    EXPECT_EQ(std::get<MediaJob::LookupKey>(f.policy).key, "file/preview/original/2.png");

    ASSERT_TRUE(w.handle->submit(std::make_unique<WorkerRequest::SendText>(kPerson, "hi")));
    ASSERT_TRUE(w.handle->submit(std::make_unique<WorkerRequest::CancelOutboxMessage>(5, kGroup)));
    ASSERT_TRUE(w.handle->submit(std::make_unique<WorkerRequest::RetryOutboxMessage>(6, kPerson)));
    auto text = w.realtime->commands.try_receive();
    auto cancel = w.realtime->commands.try_receive();
    auto retry = w.realtime->commands.try_receive();
    ASSERT_TRUE(text && cancel && retry);
    EXPECT_EQ(std::get<RealtimeCommand::SendText>(text->value).conversation, kPerson);
    EXPECT_EQ(std::get<RealtimeCommand::SendText>(text->value).text, "hi");
    EXPECT_EQ(std::get<RealtimeCommand::CancelOutboxMessage>(cancel->value).outbox_id, 5u);
    EXPECT_EQ(std::get<RealtimeCommand::CancelOutboxMessage>(cancel->value).conversation, kGroup);
    EXPECT_EQ(std::get<RealtimeCommand::RetryOutboxMessage>(retry->value).outbox_id, 6u);
}

// A full queue refuses the next request and releases it: a reply slot it owned reads no answer.
TEST(WorkerRouter, AFullQueueRefusesAndReleasesTheRequest) {
    struct Case {
        const char* queue;
        std::size_t capacity;
        // A function and not a request, because `submit` takes ownership and each turn needs a new
        // one.
        std::function<std::unique_ptr<WorkerRequest>()> filler;
    };
    // The QR and voice slots are left out because a newer item replaces the waiting one there, so
    // they never count as full. The attachment queue is left out because no request kind is routed
    // to it.
    const std::vector<Case> cases = {
        {"main", 64, [] { return std::make_unique<WorkerRequest::Logout>(); }},
        {"read", 64, [] { return std::make_unique<WorkerRequest::FlushReadReports>(); }},
        {"local", 16, [] { return std::make_unique<WorkerRequest::LoadHistory>(kPerson); }},
        {"avatar", 16, [] { return std::make_unique<WorkerRequest::RefreshAvatar>(kPerson); }},
        {"group status", 1, [] { return std::make_unique<WorkerRequest::CheckGroupStatus>(1); }},
        {"media A", 16, [] { return std::make_unique<WorkerRequest::FetchMedia>("m"); }},
        {"media B", 16, [] { return std::make_unique<WorkerRequest::FetchFile>("f"); }},
        {"realtime", 64, [] { return std::make_unique<WorkerRequest::SendText>(kPerson, "x"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        RecordedWorker w;
        w.sign_in(a_session());
        for (std::size_t i = 0; i < c.capacity; ++i) {
            ASSERT_TRUE(w.handle->submit(c.filler()));
        }
        // One more than the capacity: for "group status" the first request is accepted and this
        // second one is refused.
        EXPECT_FALSE(w.handle->submit(c.filler()));
        if (std::string(c.queue) == "main") {
            auto [reply, answer] = bounded<expected<BotTablePage, std::string>>(1);
            EXPECT_FALSE(w.handle->submit(std::make_unique<WorkerRequest::LoadBotTablePage>(
                1, 1, std::move(reply), kGroup, "m")));
            // `Ended` means that the sender was destroyed together with the refused request.
            // `Empty` would mean that something still held it, and a caller would go on waiting.
            EXPECT_EQ(answer.try_receive().error(), ReceiveError::Ended);
        }
        if (std::string(c.queue) == "media A") {
            // A download shares this queue with the fetches that filled it. It reaches the full
            // queue only because the worker is signed in.
            auto [reply, answer] = bounded<expected<Bytes, std::string>>(1);
            EXPECT_FALSE(w.handle->submit(
                std::make_unique<WorkerRequest::DownloadFileTo>(std::move(reply), "f")));
            EXPECT_EQ(answer.try_receive().error(), ReceiveError::Ended);
        }
        // The count must equal the capacity and each item must be on the named queue: a refused
        // request neither pushes out a waiting one nor spills over to another queue.
        const auto waiting = arrivals(w);
        EXPECT_EQ(waiting.size(), c.capacity);
        for (const auto& arrival : waiting) {
            EXPECT_EQ(arrival.queue, c.queue);
        }
    }
}

TEST(WorkerRouter, ANewerQrPollOrVoiceClipReplacesTheWaitingOne) {
    RecordedWorker w;
    EXPECT_TRUE(w.handle->submit(
        std::make_unique<WorkerRequest::PollQrLogin>(false, 1, "t1", "https://a")));
    EXPECT_TRUE(
        w.handle->submit(std::make_unique<WorkerRequest::PollQrLogin>(true, 2, "t2", "https://b")));
    auto poll = w.qr[1].jobs.try_receive();  // either thread's end: the two share one slot
    ASSERT_TRUE(poll);
    EXPECT_EQ(poll->generation, 2u);
    EXPECT_EQ(poll->qr_token, "t2");
    EXPECT_EQ(poll->line_url, "https://b");
    EXPECT_TRUE(poll->known_scanned);
    EXPECT_EQ(w.qr[0].jobs.try_receive().error(), ReceiveError::Empty);

    // The waiting clip has to be locked before use, so the test keeps both strings alive itself; a
    // released string could not be got back from the slot.
    auto first = std::make_shared<const std::string>("voice/1.amr");
    auto second = std::make_shared<const std::string>("voice/2.amr");
    EXPECT_TRUE(w.handle->submit(std::make_unique<WorkerRequest::LoadVoice>(first)));
    EXPECT_TRUE(w.handle->submit(std::make_unique<WorkerRequest::LoadVoice>(second)));
    auto clip = w.voice->clips.try_receive();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->lock(), second);
    EXPECT_EQ(w.voice->clips.try_receive().error(), ReceiveError::Empty);
}

// The payload of request 25 and the prepared send that carries it.
TEST(WorkerRouter, AMentionBuildsItsPayloadBeforeItIsQueued) {
    const ReplyQuote quote{"m9", 9, "u3", "丙", "原文", std::nullopt};
    struct Case {
        std::optional<ReplyQuote> quote;
        MentionTarget target;
        std::string payload;
    };
    // The expected quote payload comes from the same builder as the real one. The last case cuts
    // off its closing brace and appends the mention, so the mention must be the last member of the
    // object.
    const std::string reply_part = compact_json_text(payload::build_outgoing_payload("hi", quote));
    // Payloads are compared as text, so the member order counts: type, content, then mention, and
    // inside it `uids` before `names`.
    const std::vector<Case> cases = {
        {std::nullopt, MentionAll{}, R"({"type":1,"content":"hi","mention":{"all":1}})"},
        {std::nullopt, MentionUsers{{"u1", "u2"}},
         R"({"type":1,"content":"hi","mention":{"uids":["u1","u2"]}})"},
        {std::nullopt, MentionNamedUsers{{"u1", "u2"}, {"甲", "乙"}},
         R"({"type":1,"content":"hi","mention":{"uids":["u1","u2"],"names":["甲","乙"]}})"},
        {quote, MentionAll{},
         reply_part.substr(0, reply_part.size() - 1) + R"(,"mention":{"all":1}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        // Nobody is signed in, and the send is still queued; unlike a download, it does not need a
        // session at this point.
        RecordedWorker w;
        ASSERT_TRUE(w.handle->submit(
            std::make_unique<WorkerRequest::SendMention>(c.quote, kGroup, "hi", c.target)));
        auto command = w.realtime->commands.try_receive();
        ASSERT_TRUE(command);
        const auto& send = std::get<RealtimeCommand::EnqueuePrepared>(command->value);
        EXPECT_EQ(send.attachment_id, std::nullopt);
        EXPECT_EQ(send.conversation, kGroup);
        EXPECT_EQ(send.text, "hi");
        EXPECT_EQ(send.scope, OperationScope::Send);
        EXPECT_EQ(send.payload, c.payload);
    }
}

TEST(WorkerRouter, AReplyCarriesTheOutgoingPayloadWithInvalidTextReplaced) {
    const ReplyQuote quote{"m9", 9, "u3", "丙", "原文", std::nullopt};
    RecordedWorker w;
    const std::string text = "ok\xff";
    ASSERT_TRUE(w.handle->submit(std::make_unique<WorkerRequest::SendReply>(kPerson, text, quote)));
    auto command = w.realtime->commands.try_receive();
    ASSERT_TRUE(command);
    const auto& send = std::get<RealtimeCommand::EnqueuePrepared>(command->value);
    EXPECT_EQ(send.payload, compact_json_text(payload::build_outgoing_payload(text, quote)));
    // The comparison above uses the same builder on both sides and would pass even if the bad byte
    // stayed. This one looks for the replacement bytes themselves.
    EXPECT_NE(send.payload.find("ok\xEF\xBF\xBD"), std::string::npos);  // U+FFFD
    // Only the payload is repaired; the command's text keeps the original three bytes, including
    // the invalid one.
    EXPECT_EQ(send.text, text);
    EXPECT_EQ(send.scope, OperationScope::Send);
}

// The real-time loop ends at once when it cannot load its library, and its queue goes with it:
// the sends are refused on the spot, everything else is still routed, and quitting does not wait.
TEST(WorkerRouter, SendsAreRefusedAtOnceWhenTheRealtimeLoopEndedAtStart) {
    auto ended = std::make_shared<Inbox<bool>>();
    WorkerBodies bodies;
    bodies.realtime = [ended](RealtimeStart start) {
        { RealtimeStart released = std::move(start); }
        // Reported only after the inner block has destroyed the start values. Once `take` returns,
        // the queue has no receiver left, so the refusals below do not depend on timing.
        ended->put(true);
    };
    auto worker = spawn_worker(std::move(bodies), std::nullopt);
    ASSERT_EQ(ended->take(1).size(), 1u);

    const ReplyQuote quote{"m9", 9, "u3", "丙", "原文", std::nullopt};
    std::vector<std::unique_ptr<WorkerRequest>> sends;
    sends.push_back(std::make_unique<WorkerRequest::SendReply>(kPerson, "hi", quote));
    sends.push_back(
        std::make_unique<WorkerRequest::SendMention>(std::nullopt, kGroup, "hi", MentionAll{}));
    sends.push_back(std::make_unique<WorkerRequest::SendText>(kPerson, "hi"));
    sends.push_back(std::make_unique<WorkerRequest::CancelOutboxMessage>(1, kPerson));
    sends.push_back(std::make_unique<WorkerRequest::RetryOutboxMessage>(2, kGroup));
    for (auto& send : sends) {
        // Read before the move, which leaves `send` null.
        const int kind = int(send->kind());
        EXPECT_FALSE(worker.handle->submit(std::move(send))) << kind;
    }
    // The media request first: a served sign-out closes the media queues.
    EXPECT_TRUE(worker.handle->submit(std::make_unique<WorkerRequest::FetchMedia>("m")));
    EXPECT_TRUE(worker.handle->submit(std::make_unique<WorkerRequest::Logout>()));

    const auto begin = std::chrono::steady_clock::now();
    worker.handle->shutdown();
    // A loop that is still running can hold the shutdown for about two seconds, so finishing
    // within one shows that there was nothing to wait for.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
    worker.handle.reset();
    EXPECT_TRUE(worker.threads->wait_until_none(std::chrono::steady_clock::now() + 5s));
}

TEST(WorkerRouter, ATrackedAttachmentIsQueuedOnceWhileInFlight) {
    RecordedWorker w;
    auto file = [](std::uint64_t id) {
        return std::make_unique<WorkerRequest::SendTrackedFile>(id, ContentDigest{}, kPerson,
                                                                "/tmp/a.txt");
    };
    EXPECT_TRUE(w.handle->submit(file(7)));
    EXPECT_FALSE(w.handle->submit(file(7)));
    // The id alone decides: an image with the id of a file in flight is refused too.
    EXPECT_FALSE(w.handle->submit(
        std::make_unique<WorkerRequest::SendTrackedImage>(7, "png", kPerson, Bytes{1})));
    EXPECT_EQ(arrivals(w), (std::vector<Arrival>{{"main", "request 102"}}));

    EXPECT_TRUE(w.handle->release_tracked_attachment(7));
    EXPECT_FALSE(w.handle->release_tracked_attachment(7));
    EXPECT_TRUE(w.handle->submit(file(7)));
    // This also empties the main queue, which holds 64 requests. With the file left in it, the
    // last turn of the loop below would be refused.
    EXPECT_EQ(arrivals(w), (std::vector<Arrival>{{"main", "request 102"}}));

    // Refused by a full main queue, the id is not left in flight.
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(w.handle->submit(std::make_unique<WorkerRequest::Logout>()));
    }
    EXPECT_FALSE(w.handle->submit(file(9)));
    EXPECT_FALSE(w.dispatch->in_flight->with([](auto& ids) { return ids.contains(9); }));
    // Undoing the refused submit removes just its own id; 7 was accepted, was not released again
    // and stays in flight.
    EXPECT_TRUE(w.dispatch->in_flight->with([](auto& ids) { return ids.contains(7); }));
}

TEST(WorkerRouter, ADownloadWithNobodySignedInIsAnsweredOnItsSlot) {
    RecordedWorker w;
    {
        auto [reply, answer] = bounded<expected<Bytes, std::string>>(1);
        // The request counts as accepted although nothing is queued, because the answer is already
        // in the slot when `submit` returns.
        EXPECT_TRUE(w.handle->submit(
            std::make_unique<WorkerRequest::DownloadFileTo>(std::move(reply), "f")));
        auto answered = answer.try_receive();
        ASSERT_TRUE(answered);
        EXPECT_EQ(answered->error(), "请先登录");
        EXPECT_EQ(answer.try_receive().error(), ReceiveError::Ended);  // the slot is released
    }
    {
        auto [reply, answer] = bounded<expected<Bytes, std::string>>(1);
        answer = {};  // the window stopped waiting
        // With the receiver gone the answer cannot be delivered, and that makes the same request a
        // refused one.
        EXPECT_FALSE(w.handle->submit(
            std::make_unique<WorkerRequest::DownloadFileTo>(std::move(reply), "f")));
    }
    EXPECT_TRUE(arrivals(w).empty());
}

}  // namespace
}  // namespace mirvok::core::test
