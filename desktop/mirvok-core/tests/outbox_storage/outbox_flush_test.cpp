// The outbox flush against real parts: a real cache file with the real libtazu-client.so store
// (and the older outbox table on ":memory:"), an `ImClient` of the real libtazu.so connected to
// the scripted real-time service over loopback TCP. Also the pending-send lookup, the group
// check, the offline failing and the confirmation hand-over with the test acting as the loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "../cache_test_support.hpp"
#include "../realtime/im_client_test_support.hpp"
#include "mirvok-core/outbox/outbox.hpp"
#include "mirvok-core/realtime/outbox_flush.hpp"
#include "testing/fake_realtime_server.hpp"

namespace mirvok::core {
namespace {

using namespace std::chrono_literals;
using cache::test::CacheTest;
using qv::testing::FakeRealtimeServer;
using realtime::Harness;

// The second member is the kind of conversation, 1 for a person and 2 for a group. The group rules
// below depend on it, not on the channel id.
const ConversationKey kPerson{"p1", 1};
const ConversationKey kGroup{"g1", 2};

// The uncertain flag is looked at first, so a copy with both flags set reads as "in flight". With
// neither set it is still waiting to be sent.
std::string state_of(const ChatMessage& copy) {
    return copy.send_uncertain ? "in flight" : copy.send_failed ? "failed" : "queued";
}

// Accepts exactly 32 lowercase hexadecimal digits; dashes or capitals make it false.
bool is_number(const std::string& text) {
    return text.size() == 32 && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

class FlushTest : public CacheTest {
  protected:
    // Starts the service but leaves the client unconnected. Tests that need a connection call
    // connect(), and the refused-send test relies on there being none.
    void SetUp() override {
        auto started = FakeRealtimeServer::start();
        ASSERT_TRUE(started) << started.error().message();
        server = std::move(*started);
        ASSERT_TRUE(harness.client);
    }

    void connect() {
        harness.connect(realtime::tcp_endpoint(server->port()));
        // Waits for the first connection, number 0, to be set up; the tests read its sends through
        // record(0) and sends_received(0).
        ASSERT_TRUE(server->handshaken(0));
    }

    static outbox::LocalCache open_store() {
        auto local = outbox::open_local_cache("s", "me");
        if (!local) {
            ADD_FAILURE() << local.error();
            // A function that returns a value cannot use ASSERT, and there is no cache to hand
            // back, so the run stops here.
            std::abort();
        }
        return std::move(*local);
    }
    static outbox::LocalCache open_older_table() {
        auto db = cache::open_database_at(":memory:", "s", "me");
        // without_store leaves the cache with no library store, so entries go to the older outbox
        // table in this in-memory database.
        auto local = outbox::LocalCache::without_store(std::move(*db));
        if (!local) {
            ADD_FAILURE() << local.error();
            std::abort();
        }
        return std::move(*local);
    }

    // Returns the id of the new entry, or 0 after a reported failure. Without `wire` the body is
    // plain text that is wrapped on sending; with it, the body is what the copy shows and `wire`
    // is what goes out.
    std::uint32_t queue(outbox::LocalCache& local, const ConversationKey& conversation,
                        std::string body, std::optional<std::string> wire = std::nullopt) {
        auto copy = outbox::enqueue(local, conversation, std::move(body), std::move(wire));
        EXPECT_TRUE(copy) << copy.error();
        return copy ? copy->outbox_id.value_or(0) : 0;
    }

    // The defaults are the plainest flush: no held conversation, no set of known groups, no
    // receipt settings, and no question about whether the queue is empty.
    expected<std::optional<PendingSend>, std::string> flush(outbox::LocalCache& local,
                                                            const ConversationSet& held = {},
                                                            const ConversationSet* known = nullptr,
                                                            const ReadReceiptFlags& receipts = {},
                                                            bool* queue_empty = nullptr) {
        return flush_outbox(local, *harness.client, sdk_sender, held, known, receipts, queue_empty);
    }

    // "id:state" of every entry, oldest first.
    static std::string states(outbox::LocalCache& local) {
        auto recent = outbox::list_recent(local);
        EXPECT_TRUE(recent) << recent.error().text();
        std::string out;
        // value_or keeps the loop valid after a failed listing, which then gives an empty text
        // besides the reported failure.
        for (const ChatMessage& copy : recent.value_or(std::vector<ChatMessage>{})) {
            out += (out.empty() ? "" : ",") + std::to_string(copy.outbox_id.value_or(0)) + ":" +
                   state_of(copy);
        }
        return out;
    }

    // Polls until the service acknowledged `client_seq`.
    void await_ack(std::uint32_t client_seq) {
        // Polling drives the client until the matching event comes. Once the service has
        // acknowledged a send it has also received it, so its record can be read without a race.
        const auto seen = harness.poll_until([client_seq](const WorkerEvent& e) {
            const auto* ack = as<WorkerEvent::SendAck>(e);
            return ack != nullptr && ack->client_seq == client_seq;
        });
        ASSERT_FALSE(seen.empty());
        ASSERT_EQ(as<WorkerEvent::SendAck>(*seen.back())->client_seq, client_seq);
    }

    // Empties the channel given to flush_outbox, not the client's own events. A MessageSent is
    // written as "127 message_id outbox_id message_seq accepted" or "refused".
    std::vector<std::string> posted() {
        std::vector<std::string> lines;
        while (auto event = sdk_events.try_receive()) {
            const auto* sent = as<WorkerEvent::MessageSent>(**event);
            lines.push_back(sent == nullptr ? realtime::describe(**event)
                                            : "127 " + std::to_string(sent->message_id) + " " +
                                                  std::to_string(sent->outbox_id) + " " +
                                                  std::to_string(sent->message_seq) + " " +
                                                  (sent->accepted ? "accepted" : "refused"));
        }
        return lines;
    }

    // Declared before harness, so the client is destroyed first and the service outlives it.
    std::unique_ptr<FakeRealtimeServer> server;
    Harness harness;
    // Has to come before sdk_events, whose initializer fills it.
    EventSender sdk_sender;
    EventReceiver sdk_events = [this] {
        auto [sender, receiver] = unbounded<EventPtr>();
        sdk_sender = std::move(sender);
        return std::move(receiver);
    }();
};

TEST_F(FlushTest, QueuedItemsGoOutWithTheirNumberTypeAndFlag) {
    connect();
    auto local = open_store();
    const std::string image = R"({"type":2,"url":"file/preview/a.png","width":4,"height":3})";
    const std::string screenshot = R"({"type":20,"from_uid":"u1","from_name":"小明"})";
    struct Case {
        const char* what;
        ConversationKey conversation;
        std::string body;
        std::optional<std::string> wire;
        ReadReceiptFlags receipts;
        std::string on_the_wire;
        // The top bit of the packet's setting byte, which carries the read-receipt request.
        bool bit7;
        std::uint16_t content_type;
        std::optional<std::string> attachment;
        // Defaults to false so that just the screenshot case has to name it.
        bool detail = false;
    };
    // The first four cases vary the receipt setting of a person: the bit is set only for a value
    // of 1 stored under that very conversation. The group case has a setting of 0 and is flagged
    // all the same. The last two carry a ready payload, which must arrive byte for byte, with the
    // content type read from its "type" member.
    const std::vector<Case> cases = {
        {"person, no receipt setting",
         kPerson,
         "你好 \"x\"",
         std::nullopt,
         {},
         R"({"type":1,"content":"你好 \"x\""})",
         false,
         1,
         std::nullopt},
        {"person with receipts on",
         kPerson,
         "hi",
         std::nullopt,
         {{kPerson, 1}},
         R"({"type":1,"content":"hi"})",
         true,
         1,
         std::nullopt},
        {"person with receipts off",
         kPerson,
         "hi",
         std::nullopt,
         {{kPerson, 0}},
         R"({"type":1,"content":"hi"})",
         false,
         1,
         std::nullopt},
        {"another person's setting",
         kPerson,
         "hi",
         std::nullopt,
         {{{"p2", 1}, 1}},
         R"({"type":1,"content":"hi"})",
         false,
         1,
         std::nullopt},
        {"group, always flagged",
         kGroup,
         "all",
         std::nullopt,
         {{kGroup, 0}},
         R"({"type":1,"content":"all"})",
         true,
         1,
         std::nullopt},
        {"a payload goes unchanged",
         kPerson,
         "[图片]",
         image,
         {},
         image,
         false,
         2,
         "file/preview/a.png"},
        {"a payload's detail",
         kGroup,
         "[截屏]",
         screenshot,
         {},
         screenshot,
         true,
         20,
         std::nullopt,
         true},
    };
    // The group has to be listed as known, otherwise its items would wait and the two group cases
    // would send nothing.
    const ConversationSet known{kGroup};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::uint32_t id = queue(local, c.conversation, c.body, c.wire);
        // Taken before the flush as the lower bound for sent_at, which must be the moment of this
        // send.
        const auto before = std::chrono::steady_clock::now();
        auto flushed = flush(local, {}, &known, c.receipts);
        ASSERT_TRUE(flushed) << flushed.error();
        ASSERT_TRUE(*flushed);
        const PendingSend& sent = **flushed;
        EXPECT_EQ(sent.conversation, c.conversation);
        EXPECT_EQ(sent.text, c.body);
        EXPECT_EQ(sent.outbox_id, id);
        EXPECT_EQ(sent.content_type, c.content_type);
        EXPECT_EQ(sent.attachment, c.attachment);
        EXPECT_EQ(sent.detail.has_value(), c.detail);
        EXPECT_GE(sent.sent_at, before);
        await_ack(sent.client_seq);
        const auto record = server->record(0);
        // One connection serves all cases and its record keeps growing, so case i must leave i + 1
        // sends: exactly one per flush.
        ASSERT_EQ(record.sends.size(), i + 1);
        const auto& wire = record.sends.back();
        EXPECT_EQ(wire.content, c.on_the_wire);
        EXPECT_EQ(wire.packet.channel_id, c.conversation.channel_id);
        EXPECT_EQ(wire.packet.channel_type, c.conversation.kind);
        // 0x80 masks bit 7 alone, so the other setting bits may have any value.
        EXPECT_EQ((wire.packet.setting & 0x80) != 0, c.bit7);
        EXPECT_TRUE(is_number(wire.packet.client_msg_no)) << wire.packet.client_msg_no;
    }
    EXPECT_EQ(
        states(local),
        "1:in flight,2:in flight,3:in flight,4:in flight,5:in flight,6:in flight,7:in flight");
    // The entries are still in flight although each send was acknowledged: the acknowledgement is
    // just an event of the client, and nothing in this test writes it back. A send that went out
    // posts nothing on the flush's own channel either.
    EXPECT_TRUE(posted().empty());
}

TEST_F(FlushTest, TheOlderTableSendsWithoutANumberAndAnUnreadablePayloadAsStored) {
    connect();
    auto local = open_older_table();
    struct Case {
        const char* what;
        std::string body;
        std::optional<std::string> wire;
        std::string on_the_wire;
    };
    // With this table the plain text reaches the wire with "content" before "type", the reverse of
    // the order seen with the store.
    const std::vector<Case> cases = {
        // The library's own wrapping orders the members by name.
        {"plain text, wrapped by the library", "plain", std::nullopt,
         R"({"content":"plain","type":1})"},
        {"a payload that does not parse", "x", "{not json", "{not json"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        queue(local, kPerson, c.body, c.wire);
        auto flushed = flush(local);
        ASSERT_TRUE(flushed) << flushed.error();
        ASSERT_TRUE(*flushed);
        // The payload that does not parse still goes out, described as type 1 with neither detail
        // nor attachment, since nothing can be read from it.
        EXPECT_EQ((*flushed)->content_type, 1);
        EXPECT_FALSE((*flushed)->detail);
        EXPECT_FALSE((*flushed)->attachment);
        await_ack((*flushed)->client_seq);
        const auto record = server->record(0);
        ASSERT_EQ(record.sends.size(), i + 1);
        EXPECT_EQ(record.sends.back().content, c.on_the_wire);
    }
}

TEST_F(FlushTest, AnEmptyOutboxAndUnknownGroupsSendNothing) {
    connect();
    auto local = open_store();
    // Starts as false so that the true expected below must have been written by the call.
    bool queue_empty = false;
    auto empty = flush(local, {}, nullptr, {}, &queue_empty);
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_FALSE(*empty);
    EXPECT_TRUE(queue_empty);
    // A group whose status is not known yet waits; the person behind it goes first.
    queue(local, kGroup, "wait");
    const std::uint32_t person = queue(local, kPerson, "go");
    // An empty set, not a null pointer: group status is being tracked and no group is known yet.
    const ConversationSet known;
    auto flushed = flush(local, {}, &known, {}, &queue_empty);
    ASSERT_TRUE(flushed) << flushed.error();
    ASSERT_TRUE(*flushed);
    EXPECT_EQ((*flushed)->outbox_id, person);
    // After a send the flag is false even though just the waiting group item is left, so the
    // caller asks once more. That next call finds nothing it may take and reports the queue as
    // empty; the group's entry stays queued.
    EXPECT_FALSE(queue_empty);
    auto next = flush(local, {}, &known, {}, &queue_empty);
    ASSERT_TRUE(next) << next.error();
    EXPECT_FALSE(*next);
    EXPECT_TRUE(queue_empty) << "an unknown group's item cannot be taken yet";
    EXPECT_EQ(states(local), "1:queued,2:in flight");
}

TEST_F(FlushTest, AHeldConversationFailsAllItsQueuedItemsAndSendsNothing) {
    connect();
    auto local = open_store();
    queue(local, kGroup, "a");
    queue(local, kPerson, "b");
    queue(local, kGroup, "c");
    // Starts as true, so the false expected below must come from the flush.
    bool queue_empty = true;
    auto flushed = flush(local, ConversationSet{kGroup}, nullptr, {}, &queue_empty);
    ASSERT_TRUE(flushed) << flushed.error();
    EXPECT_FALSE(*flushed);
    EXPECT_FALSE(queue_empty) << "the person's item behind the held ones must be asked for again";
    // One call fails both group entries, although the person's entry lies between them. That entry
    // is neither sent nor changed, which is why the flag has to ask for another flush.
    EXPECT_EQ(states(local), "1:failed,2:queued,3:failed");
    // A send made by mistake would need a moment to reach the service; without this pause the
    // count of 0 would prove little.
    harness.poll_for(100ms);
    EXPECT_EQ(server->sends_received(0), 0u);
    EXPECT_TRUE(posted().empty());
}

// Another claimer took the item between the listing and the claim.
tazu_err claimed_elsewhere(tazu_store*, uint32_t, char*, int32_t) {
    return TAZU_ERR_NOT_FOUND;
}

TEST_F(FlushTest, AnItemClaimedElsewhereIsLeftAlone) {
    connect();
    auto local = open_store();
    queue(local, kPerson, "a");
    // Replaces one function of the store's table. Listing still finds the entry, and the claim
    // alone reports it as gone.
    local.sdk_store->api().tazu_outbox_claim_with_client_no = claimed_elsewhere;
    auto flushed = flush(local);
    ASSERT_TRUE(flushed) << flushed.error();
    // A lost claim is no error: the flush succeeds with nothing sent, leaves the entry's state as
    // it was and posts no refusal.
    EXPECT_FALSE(*flushed);
    EXPECT_EQ(states(local), "1:queued");
    harness.poll_for(100ms);
    EXPECT_EQ(server->sends_received(0), 0u);
    EXPECT_TRUE(posted().empty());
}

TEST_F(FlushTest, ANulInTheChannelOrContentFailsTheItemWithARefusedSend) {
    connect();
    auto local = open_older_table();
    // The explicit lengths keep the NULs. "p\0x" has 3 bytes, and the payload has 9, with the NUL
    // between the inner quotes; without a length both strings would be cut off at the NUL.
    const std::uint32_t channel = queue(local, {std::string("p\0x", 3), 1}, "a");
    const std::uint32_t content = queue(local, kPerson, "b", std::string("{\"t\":\"\0\"}", 9));
    // Two entries, two flushes. Neither is reported as an error, because it is the entry that
    // cannot be sent and not the connection that failed.
    for (int i = 0; i < 2; ++i) {
        auto flushed = flush(local);
        ASSERT_TRUE(flushed) << flushed.error();
        EXPECT_FALSE(*flushed);
    }
    // Nothing was handed to the service, so message id and seq are 0 and the outbox id alone tells
    // which entry was refused.
    EXPECT_EQ(posted(),
              (std::vector<std::string>{"127 0 " + std::to_string(channel) + " 0 refused",
                                        "127 0 " + std::to_string(content) + " 0 refused"}));
    EXPECT_EQ(states(local), "1:failed,2:failed");
    harness.poll_for(100ms);
    EXPECT_EQ(server->sends_received(0), 0u);
}

TEST_F(FlushTest, ARefusedSendPutsTheItemBackInTheQueue) {
    // Never connected: the library sends nothing.
    auto local = open_store();
    queue(local, kPerson, "a");
    auto flushed = flush(local);
    ASSERT_FALSE(flushed);
    EXPECT_EQ(flushed.error(), "发送失败，请检查 IM 连接");
    // Back to "queued" and not left "in flight", so a later flush can pick the entry up again. The
    // caller learns of the failure through the returned error; no event is posted.
    EXPECT_EQ(states(local), "1:queued");
    EXPECT_TRUE(posted().empty());
}

PendingSend pending(std::uint32_t outbox_id, std::uint32_t client_seq) {
    PendingSend entry;
    entry.conversation = kPerson;
    entry.outbox_id = outbox_id;
    entry.client_seq = client_seq;
    return entry;
}

std::string outbox_ids(const std::deque<PendingSend>& queue) {
    std::string out;
    for (const PendingSend& entry : queue) {
        out += (out.empty() ? "" : ",") + std::to_string(entry.outbox_id);
    }
    return out;
}

TEST(PendingSendTest, TheFirstMatchLeavesAndTheRestKeepTheirOrder) {
    struct Case {
        std::uint32_t client_seq;
        std::optional<std::uint32_t> found;
        std::string first;
        std::string second;
    };
    // First queue: outbox 1..3 with seqs 10, 20, 10; second: 4, 5 with seqs 20, 30.
    const std::vector<Case> cases = {
        {10, 1, "2,3", "4,5"},
        {20, 2, "1,3", "4,5"},
        {30, 5, "1,2,3", "4"},
        {40, std::nullopt, "1,2,3", "4,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client_seq);
        // Built anew for each case, because a match is taken out of its queue.
        std::deque<PendingSend> first{pending(1, 10), pending(2, 20), pending(3, 10)};
        std::deque<PendingSend> second{pending(4, 20), pending(5, 30)};
        const auto found = find_pending_send(c.client_seq, first, second);
        EXPECT_EQ(found ? std::optional(found->outbox_id) : std::nullopt, c.found);
        EXPECT_EQ(outbox_ids(first), c.first);
        EXPECT_EQ(outbox_ids(second), c.second);
    }
}

TEST(GroupStatusCheckTest, OnlyAGroupInNeitherSetNeedsACheck) {
    const ConversationSet known{{"g-known", 2}};
    const ConversationSet queued{{"g-queued", 2}};
    struct Case {
        ConversationKey key;
        bool needed;
    };
    // The kind is part of the key: "g-known" with kind 1 is a person and needs no check, whatever
    // the sets hold.
    const std::vector<Case> cases = {
        {{"g-new", 2}, true},    {{"g-known", 2}, false}, {{"g-queued", 2}, false},
        {{"g-known", 1}, false}, {{"p-new", 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.channel_id + "/" + std::to_string(c.key.kind));
        EXPECT_EQ(needs_group_status_check(c.key, known, queued), c.needed);
    }
    // The answer rests on the two sets passed in; with both empty, the same group needs its check
    // again.
    EXPECT_TRUE(needs_group_status_check({"g-known", 2}, {}, {}));
}

class FailOutboxSendTest : public CacheTest {};

TEST_F(FailOutboxSendTest, OnlyAnOfflineEntryFailsAtOnce) {
    auto opened = outbox::open_local_cache("s", "me");
    ASSERT_TRUE(opened) << opened.error();
    outbox::LocalCache local = std::move(*opened);
    // `failed` is what the returned copy must say, `state` what the cache must say afterwards. The
    // case without an entry has no state to look up.
    struct Case {
        const char* what;
        bool with_entry;
        bool connected;
        bool failed;
        std::string state;
    };
    const std::vector<Case> cases = {
        {"online", true, true, false, "queued"},
        {"offline", true, false, true, "failed"},
        {"offline without an entry", false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto copy = outbox::enqueue(local, kPerson, c.what, std::nullopt);
        ASSERT_TRUE(copy) << copy.error();
        // Kept before the id may be cleared from the copy, because the entry is looked up by it
        // below.
        const std::uint32_t id = *copy->outbox_id;
        if (!c.with_entry) {
            // Makes the copy look like a message that never entered the outbox. Even offline there
            // is then nothing to mark, and the copy comes back without the failed flag.
            copy->outbox_id.reset();
        }
        auto result = fail_outbox_send(local, *copy, c.connected);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->send_failed, c.failed);
        EXPECT_EQ(result->text, c.what);
        if (c.with_entry) {
            auto recent = outbox::list_recent(local);
            ASSERT_TRUE(recent);
            const auto entry =
                std::ranges::find(*recent, std::optional(id), &ChatMessage::outbox_id);
            ASSERT_NE(entry, recent->end());
            EXPECT_EQ(state_of(*entry), c.state);
        }
    }
}

TEST_F(FailOutboxSendTest, AFailedMarkingIsTheText) {
    auto db = cache::open_database_at(":memory:", "s", "me");
    auto made = outbox::LocalCache::without_store(std::move(*db));
    ASSERT_TRUE(made) << made.error();
    auto copy = outbox::enqueue(*made, kPerson, "x", std::nullopt);
    ASSERT_TRUE(copy) << copy.error();
    // Dropped after the enqueue, so the copy carries a valid id and it is the marking that fails.
    ASSERT_TRUE(cache::execute_batch(made->cache.connection, "DROP TABLE outbox_v1"));
    auto result = fail_outbox_send(*made, *copy, false);
    ASSERT_FALSE(result);
    // The database's own error names the missing table, which shows that its text is passed on.
    EXPECT_NE(result.error().find("outbox_v1"), std::string::npos) << result.error();
}

// Copies differ in their id alone; the confirmation table is keyed by that id.
ChatMessage synced(std::string id) {
    ChatMessage m;
    m.conversation = kPerson;
    m.id = std::move(id);
    m.seq = 1;
    m.sender = "me";
    return m;
}

// The test is the loop: it holds the command queue while a worker thread waits.
class ConfirmTest : public ::testing::Test {
  protected:
    // confirm_synced_sends blocks until the loop answers, so it runs on the worker and its outcome
    // comes back through a channel. The arguments are moved into the lambda, since the caller's
    // temporaries are gone by the time it runs. Assigning to `worker` joins a previous worker
    // first.
    Receiver<expected<void, std::string>> confirm(std::vector<ChatMessage> messages,
                                                  OwnClientMsgNos table,
                                                  std::chrono::milliseconds wait = 3s) {
        auto [done, result] = bounded<expected<void, std::string>>(1);
        worker = std::jthread([sender = commands_in, messages = std::move(messages),
                               table = std::move(table), wait, done = std::move(done)]() mutable {
            (void)done.try_send(confirm_synced_sends(sender, messages, table, wait));
        });
        return std::move(result);
    }

    static expected<void, std::string> outcome(Receiver<expected<void, std::string>>& result) {
        // Longer than the default wait of 3 s, so a confirmation that times out still delivers its
        // outcome here.
        auto got = result.receive_until(std::chrono::steady_clock::now() + 10s);
        EXPECT_TRUE(got);
        return got ? std::move(*got) : unexpected(std::string("no outcome"));
    }

    // The confirmation that reached the loop: "id=number" pairs.
    RealtimeCommand::ConfirmSubmitted take_command() {
        auto command = commands.receive_until(std::chrono::steady_clock::now() + 10s);
        EXPECT_TRUE(command);
        auto* confirm =
            command ? std::get_if<RealtimeCommand::ConfirmSubmitted>(&command->value) : nullptr;
        EXPECT_NE(confirm, nullptr);
        // The reply end travels inside the returned command. It stays open as long as the caller
        // keeps the command, and throwing the command away drops it unanswered.
        return confirm ? std::move(*confirm) : RealtimeCommand::ConfirmSubmitted{};
    }

    static std::vector<std::string> pairs(const RealtimeCommand::ConfirmSubmitted& command) {
        std::vector<std::string> out;
        for (const auto& [message, number] : command.messages) {
            out.push_back(message.id + "=" + number);
        }
        return out;
    }

    RealtimeSender commands_in;
    RealtimeReceiver commands = [this] {
        // The capacity of 2 is what the full-queue test counts on.
        auto [sender, receiver] = bounded<RealtimeCommand>(2);
        commands_in = std::move(sender);
        return std::move(receiver);
    }();
    // Declared last, so it is joined before the command queue goes away.
    std::jthread worker;
};

TEST_F(ConfirmTest, NothingToConfirmLeavesTheLoopAlone) {
    struct Case {
        const char* what;
        OwnClientMsgNos table;
    };
    const std::vector<Case> cases = {{"empty table", {}}, {"no message in it", {{"9", "n9"}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = confirm({synced("1"), synced("2")}, c.table);
        EXPECT_TRUE(outcome(result));
        // Checked after the outcome is in, so the worker is past the point where it could have
        // queued a command.
        EXPECT_FALSE(commands.try_receive());
    }
}

TEST_F(ConfirmTest, TheLoopsAnswerComesBackUnchanged) {
    const std::vector<expected<void, std::string>> answers = {{},
                                                              unexpected(std::string("已损坏"))};
    for (const auto& answer : answers) {
        // The table lists 3 before 1, yet the command follows the order of the messages. Message 2
        // has no number in the table and is left out.
        auto result = confirm({synced("1"), synced("2"), synced("3")}, {{"3", "n3"}, {"1", "n1"}});
        auto command = take_command();
        EXPECT_EQ(pairs(command), (std::vector<std::string>{"1=n1", "3=n3"}));
        ASSERT_TRUE(command.reply.try_send(answer));
        // Success and the loop's error text both have to come through as they were sent.
        EXPECT_EQ(outcome(result), answer);
    }
}

TEST_F(ConfirmTest, AFullOrClosedQueueIsRefusedAndASilentLoopTimesOut) {
    const OwnClientMsgNos table{{"1", "n1"}};
    // Silent: the command waits in the queue, its reply never comes.
    auto silent = confirm({synced("1")}, table, 100ms);
    EXPECT_EQ(outcome(silent), unexpected(std::string("消息确认超时")));
    // Joined before the next confirmation so that the two workers do not overlap.
    worker.join();
    // Dropped: the loop lets go of the reply without answering.
    auto dropped = confirm({synced("1")}, table);
    const auto started = std::chrono::steady_clock::now();
    // Removes the command left over from the silent case; the next one taken is then the dropped
    // confirmation's own.
    ASSERT_TRUE(commands.receive_until(started + 10s));  // one of the two waiting commands
    (void)take_command();
    EXPECT_EQ(outcome(dropped), unexpected(std::string("消息确认超时")));
    // The text is the same as for a timeout, so the time tells them apart: an outcome in under 2 s
    // cannot have used up the 3 s wait and must come from the dropped reply.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    worker.join();
    // Full: two commands wait that nobody takes.
    ASSERT_TRUE(commands_in.try_send(RealtimeCommand{RealtimeCommand::FlushReadReportsSoon{}}));
    ASSERT_TRUE(commands_in.try_send(RealtimeCommand{RealtimeCommand::FlushReadReportsSoon{}}));
    auto full = confirm({synced("1")}, table);
    EXPECT_EQ(outcome(full), unexpected(std::string("消息确认队列暂不可用")));
    worker.join();
    // With the receiving end closed the command cannot be queued at all, and the text is the same
    // as for a full queue.
    commands.close();
    auto closed = confirm({synced("1")}, table);
    EXPECT_EQ(outcome(closed), unexpected(std::string("消息确认队列暂不可用")));
}

}  // namespace
}  // namespace mirvok::core
