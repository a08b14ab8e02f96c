// The development service against the core's own clients: sign-in, the real-time address,
// conversation sync and history over HTTPS with the development CA, a text sent over WSS by one
// account arriving live at the other and landing in the history, the service's error answers,
// the certificate kept across starts, and the program's start and clean end on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "mirvok-app/tests/dev_service/dev_service_fixture.hpp"
#include "mirvok-core/http/device_id.hpp"
#include "mirvok-core/http/im_endpoint.hpp"
#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/messages/channel_history.hpp"
#include "mirvok-core/messages/conversation_sync.hpp"
#include "mirvok-core/messages/message_changes.hpp"
#include "mirvok-core/messages/message_extras.hpp"
#include "testing/dev_settings.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_ca.hpp"

namespace mirvok::dev {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core::ApiClient;
using mirvok::ConversationKey;

TEST_F(DevServiceTest, SignInGivesTheAccountAndAWrongPasswordTheServiceText) {
    ApiClient client;
    const auto identity = core::login_with_password(client, service_->line_url(), kFirst,
                                                    kFirstPassword, std::nullopt);
    // The fatal check comes first because the next line dereferences the result, which holds an
    // identity only when the call succeeded.
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_EQ(*identity, (core::LoginIdentity{"u-lin", "林晓"}));
    EXPECT_TRUE(client.token().starts_with("pcs_"));

    // The window asks whether a slider is needed first, signed out: never here.
    ApiClient fresh;
    // The result has two layers: the outer one says whether the call worked, the inner one is the
    // answer itself, so each gets its own check.
    const auto captcha = core::fetch_login_captcha(fresh, service_->line_url());
    ASSERT_TRUE(captcha) << captcha.error();
    EXPECT_FALSE(*captcha);

    ApiClient other;
    // One case pairs a real account with the other account's password, the other an unknown name
    // with a password that is valid elsewhere. Both must give the same text, so the answer does
    // not tell a caller which account names exist.
    for (const auto& [name, password] :
         {std::pair{kFirst, kSecondPassword}, std::pair{"nobody", kFirstPassword}}) {
        const auto refused =
            core::login_with_password(other, service_->line_url(), name, password, std::nullopt);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "用户名或密码错误");
    }
}

TEST_F(DevServiceTest, TheWorldHasAFriendAGroupAndAOneToOneHistory) {
    ApiClient client = signed_in(kFirst, kFirstPassword);
    const auto synced = core::sync_conversations(client, "dev-device", 0, "", 20);
    ASSERT_TRUE(synced) << synced.error();
    // The pair, the weekend group, 安静小组, 七十人群 and the group of invitations to review.
    ASSERT_EQ(synced->conversations.size(), 5u);
    // Rows are looked up by channel id so that the test does not depend on the order of the list.
    // An id that is absent yields a default row from operator[], and the title checks below then
    // fail instead of the test crashing.
    std::map<std::string, core::ConversationSummary> rows;
    for (const auto& row : synced->conversations) {
        rows[row.key.channel_id] = row;
    }
    EXPECT_EQ(rows["u-chen"].title, "陈默");
    EXPECT_EQ(rows["u-chen"].key.kind, kPersonChannel);
    EXPECT_EQ(rows["u-chen"].unread, 1u);
    EXPECT_EQ(rows["g-weekend"].title, "周末小队");
    EXPECT_EQ(rows["g-weekend"].key.kind, kGroupChannel);

    const auto page =
        core::fetch_history_page(client, ConversationKey{"u-chen", kPersonChannel}, 0, 0);
    ASSERT_TRUE(page) << page.error().message;
    // Eight is also the base for other tests: each starts a new service with the same world, so
    // the first message sent to u-chen there gets sequence 9. Seeding one more message here moves
    // those numbers too. The fatal form also guards front() and messages[1] below.
    ASSERT_EQ(page->messages.size(), 8u);
    std::size_t recalled = 0, images = 0, replies = 0, english = 0;
    std::uint64_t seq = 0;
    for (const ChatMessage& message : page->messages) {
        // The counter is raised before the comparison, so the first message must have sequence 1
        // and the eighth 8. A gap, a duplicate or a reversed page fails at the first message out
        // of step.
        EXPECT_EQ(message.seq, ++seq);  // oldest first, no gap
        EXPECT_FALSE(message.id.empty());
        recalled += message.content_type == 1006 ? 1 : 0;
        images += message.attachment ? 1 : 0;
        // The detail is optional and its value a variant, so presence is tested before the kind is
        // asked for.
        replies +=
            message.detail && std::holds_alternative<MessageDetail::Reply>(message.detail->value)
                ? 1
                : 0;
        // The log test finds the message it edits by its full text, "Hi! Saturday works for me.",
        // so rewording the seeded line breaks both tests.
        english += message.text.find("Saturday") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(recalled, 1u);
    EXPECT_EQ(images, 1u);
    EXPECT_EQ(replies, 1u);
    EXPECT_EQ(english, 1u);
    // 陈默's red packet a day before, then their talk.
    EXPECT_EQ(page->messages.front().content_type, 9u);
    EXPECT_EQ(page->messages.front().sender, "u-chen");
    EXPECT_EQ(page->messages[1].text, "你好！周末有空吗？");
    EXPECT_EQ(page->messages[1].sender, "u-chen");

    // Someone outside the group reads nothing of it.
    ApiClient outsider = signed_in("wangfang", "mirvok-demo-3");
    // A conversation key names the other party as seen by the signed-in account, so this asks for
    // wangfang's own chat with u-chen and not for the one read above. The service must answer with
    // an error; an empty page would fail the test.
    const auto refused =
        core::fetch_history_page(outsider, ConversationKey{"u-chen", kPersonChannel}, 0, 0);
    EXPECT_FALSE(refused);
}

// The log names each request by method, path and status and each send by sender, conversation
// and sequence, a refused one too; never a password, a token, a sign-in code or a text.
TEST_F(DevServiceTest, TheLogNamesRequestsAndSendsAndNoSecret) {
    DevServiceOptions options;
    options.log_requests = true;
    // SetUp has already started a service with default options. This call drops it and starts one
    // that logs, so it has to come before any client signs in: the clients take their address from
    // the running service.
    start(options);
    ::testing::internal::CaptureStderr();
    ApiClient first = signed_in(kFirst, kFirstPassword);
    ApiClient qr;
    // The code travels in the request path, not in a body, so the log has to mask that part of the
    // path. The line expected below ends in *** for this reason.
    EXPECT_FALSE(core::login_with_auth_code(qr, service_->line_url(), "code-4711"));
    {
        // The inner scope ends the sender's real-time link before the edit, which goes over HTTPS.
        auto sender = connected(first);
        ASSERT_TRUE(sender->client);
        // The first receiver is accepted and the second refused, which gives the log one line of
        // each kind.
        for (const char* to : {"u-chen", "u-wang"}) {
            ASSERT_TRUE(sender->client->send(to, kPersonChannel, "geheim 秘密",
                                             core::realtime::SendContent::Text, random_hex(16), 0));
            // A refused send is acknowledged as well, so the wait ends for both receivers. Waiting
            // here also means the service has handled the send before the log is read.
            EXPECT_FALSE(sender
                             ->poll_until([](const core::WorkerEvent& e) {
                                 return core::as<core::WorkerEvent::SendAck>(e) != nullptr;
                             })
                             .empty());
        }
    }
    // An edit, and the other side's sync of the changes.
    ASSERT_TRUE(core::edit_message(first, own_message(first, "Hi! Saturday works for me."),
                                   "Hi! Sunday too."));
    // The second account signs in only now and opens no real-time link at all, which is why the
    // send above is logged as delivered 0.
    ApiClient second = signed_in(kSecond, kSecondPassword);
    ASSERT_TRUE(core::sync_message_extras(second, {"u-lin", kPersonChannel}, 0));
    // Reading the capture also ends it, so this has to follow the last request whose line is
    // expected.
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Entries that end in a newline must match to the end of the line. The EDIT and EXTRA entries
    // stop early, because what follows, such as the message id, is not fixed by the test.
    for (const char* line :
         {"POST /v1/user/login 200\n", "POST /v1/user/login_authcode/*** 400\n",
          "GET /v1/users/u-lin/im 200\n", "SEND u-lin 1:u-chen seq 9 delivered 0\n",
          "SEND u-lin 1:u-wang refused (may not write there)\n", "EDIT u-lin 1:u-chen message ",
          "EXTRA u-chen 1:u-lin after 0: "}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // The token is taken from the live client because the service issues it at sign-in. For the
    // sent text the ASCII word alone is enough to show a leak.
    for (const std::string& secret : {std::string(kFirstPassword), first.token(),
                                      std::string("code-4711"), std::string("geheim")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << log;
    }
}

TEST_F(DevServiceTest, ATextSentOverTheRealtimeLinkArrivesLiveAndStaysInTheHistory) {
    ApiClient first = signed_in(kFirst, kFirstPassword);
    ApiClient second = signed_in(kSecond, kSecondPassword);
    auto sender = connected(first);
    auto receiver = connected(second);
    ASSERT_TRUE(sender->client && receiver->client);

    // Fixed, where other sends use random_hex, because the same number is sent a second time
    // below.
    const std::string client_msg_no = "0123456789abcdef0123456789abcdef";
    const auto seq = sender->client->send("u-chen", kPersonChannel, "live 你好",
                                          core::realtime::SendContent::Text, client_msg_no, 0);
    ASSERT_TRUE(seq) << seq.error();
    const auto acked = sender->poll_until([](const core::WorkerEvent& e) {
        return core::as<core::WorkerEvent::SendAck>(e) != nullptr;
    });
    ASSERT_FALSE(acked.empty());
    const auto* ack = core::as<core::WorkerEvent::SendAck>(*acked.back());
    ASSERT_NE(ack, nullptr);
    // Two sequences are in play: client_seq matches the acknowledgement to the value send()
    // returned, while message_seq is the place in the conversation, 9 after the eight seeded
    // messages.
    EXPECT_EQ(ack->client_seq, *seq);
    EXPECT_EQ(ack->reason, 1);  // success
    EXPECT_EQ(ack->message_seq, 9u);

    const auto received = received_message(*receiver);
    ASSERT_TRUE(received);
    // Each side keys the conversation by the other party, so what the sender addressed to u-chen
    // reaches the receiver under u-lin.
    EXPECT_EQ(received->conversation, (ConversationKey{"u-lin", kPersonChannel}));
    EXPECT_EQ(received->sender, "u-lin");
    EXPECT_EQ(received->text, "live 你好");
    // The acknowledgement carries the id as a number and the message carries it as text, hence the
    // conversion.
    EXPECT_EQ(received->id, std::to_string(ack->message_id));

    const auto page =
        core::fetch_history_page(second, ConversationKey{"u-lin", kPersonChannel}, 0, 0);
    ASSERT_TRUE(page) << page.error().message;
    ASSERT_FALSE(page->messages.empty());
    EXPECT_EQ(page->messages.back().text, "live 你好");
    // Both accounts see one shared sequence: the 9 acknowledged to the sender is the 9 in the
    // receiver's history.
    EXPECT_EQ(page->messages.back().seq, 9u);
    const auto synced = core::sync_conversations(second, "dev-device", 0, "", 20);
    ASSERT_TRUE(synced) << synced.error();
    for (const auto& row : synced->conversations) {
        if (row.key.channel_id == "u-lin") {
            // Neither the live arrival nor the history fetch above marks the message as read, so
            // it still counts as one unread.
            EXPECT_EQ(row.unread, 1u);
        }
    }

    // The same client message number again is one message, not two.
    const auto again = sender->client->send("u-chen", kPersonChannel, "live 你好",
                                            core::realtime::SendContent::Text, client_msg_no, 0);
    ASSERT_TRUE(again);
    const auto second_ack = sender->poll_until([](const core::WorkerEvent& e) {
        return core::as<core::WorkerEvent::SendAck>(e) != nullptr;
    });
    ASSERT_FALSE(second_ack.empty());
    const auto* repeat = core::as<core::WorkerEvent::SendAck>(*second_ack.back());
    ASSERT_NE(repeat, nullptr);
    // The repeat is acknowledged like a first send but with the id already given. The earlier
    // events in acked must still be alive here, since ack points into them.
    EXPECT_EQ(repeat->message_id, ack->message_id);
    const auto after =
        core::fetch_history_page(second, ConversationKey{"u-lin", kPersonChannel}, 0, 0);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->messages.size(), page->messages.size());
    EXPECT_TRUE(receiver->poll_for(300ms).empty() ||
                std::ranges::none_of(receiver->take(), [](const auto& e) {
                    return core::as<core::WorkerEvent::MessageReceived>(*e) != nullptr;
                }));
}

TEST_F(DevServiceTest, ARealtimeSignInWithAnotherAccountsTokenIsRefused) {
    ApiClient first = signed_in(kFirst, kFirstPassword);
    const auto endpoint = core::fetch_im_endpoint(first, "d");
    ASSERT_TRUE(endpoint) << endpoint.error();
    // The endpoint keeps the token issued to u-lin and changes only the uid, so the refusal can
    // come only from the two not belonging together.
    core::ImEndpoint forged = *endpoint;
    forged.uid = "u-chen";
    core::realtime::Harness harness;
    ASSERT_TRUE(harness.client);
    // The fixture's connected() cannot be used, as it expects the link to come up. A true result
    // here only means the attempt has begun; the verdict arrives later as a state event.
    ASSERT_TRUE(harness.client->connect(forged));
    // Either final state ends the wait, so a sign-in accepted by mistake shows at once in the loop
    // below instead of as a timeout.
    const auto events = harness.poll_until([](const core::WorkerEvent& e) {
        return core::realtime::is_state(e, QV_STATE_CONNECTED) ||
               core::realtime::is_state(e, QV_STATE_CLOSED);
    });
    for (const auto& event : events) {
        EXPECT_FALSE(core::realtime::is_state(*event, QV_STATE_CONNECTED));
    }
    EXPECT_EQ(harness.client->last_reason(), 2);  // sign-in failed
}

TEST_F(DevServiceTest, BadRequestsGetTheServiceErrorAnswers) {
    ApiClient client = signed_in(kFirst, kFirstPassword);
    ApiClient anonymous;
    // This client gets the address without signing in, so it sends no valid token and reaches the
    // 401 case.
    ASSERT_TRUE(anonymous.set_base_url(service_->line_url()));
    const auto as_bytes = [](std::string_view text) {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    struct Case {
        ApiClient* client;
        core::HttpMethod method;
        std::string path;
        std::optional<std::string> body;
        std::uint16_t status;
        std::string msg;
    } cases[] = {
        {&client, core::HttpMethod::Post, "user/login", "{\"username\":", 400, "请求格式错误"},
        {&client, core::HttpMethod::Post, "conversation/sync", "[1,2]", 400, "请求格式错误"},
        {&anonymous, core::HttpMethod::Post, "conversation/sync", "{}", 401,
         "登录已失效，请重新登录"},
        {&client, core::HttpMethod::Get, "no/such/path", std::nullopt, 404, "接口不存在"},
        {&client, core::HttpMethod::Get, "users/u-chen/im", std::nullopt, 404, "用户不存在"},
        {&client, core::HttpMethod::Get, "groups/g-load", std::nullopt, 404, "群不存在"},
        {&client, core::HttpMethod::Post, "message/channel/sync",
         R"({"channel_id":"u-chen","channel_type":1,"pull_mode":7})", 400, "历史消息请求参数无效"},
        {&client, core::HttpMethod::Post, "message/channel/sync",
         R"({"channel_id":"g-load","channel_type":2})", 404, "会话不存在"},
    };
    // The two 400 cases at the top differ: one body is cut off and does not parse, the other is
    // valid JSON but an array where an object is needed. Another user's real-time address gives
    // 404, although the account exists.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<core::RequestContent> content;
        if (c.body) {
            content = core::RequestContent{"application/json", as_bytes(*c.body)};
        }
        const auto response = c.client->send(c.path, c.method, std::move(content), 5000);
        // An HTTP error status is still a successful call at this level; the result fails only
        // when no response came back.
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->status, c.status);
        // With exceptions switched off, a body that is not JSON parses to a discarded value, which
        // the object check then reports.
        const auto body = Json::parse(response->body, nullptr, false);
        ASSERT_TRUE(body.is_object());
        EXPECT_EQ(body.value("msg", ""), c.msg);
    }
    // The service still answers afterwards.
    EXPECT_TRUE(core::sync_conversations(client, "dev-device", 0, "", 1));
}

TEST(DevServiceTls, TheCertificateIsKeptAndRemadeOnlyWhenItEnds) {
    mirvok::testing::TempDir state;
    const auto made = load_or_make_tls(state.path());
    ASSERT_TRUE(made) << made.error();
    // The contents are kept rather than the path, because a remade CA may be written to the same
    // file.
    const std::string first_ca = mirvok::testing::file_bytes(made->ca_file);
    EXPECT_TRUE(first_ca.starts_with("-----BEGIN CERTIFICATE-----"));
    // The mask keeps only the group and other bits: 0600 leaves nothing and passes, 0640 leaves
    // 0040 and fails.
    EXPECT_EQ((fs::status(state.path() / "tls" / "localhost-key.pem").permissions() &
               (fs::perms::group_all | fs::perms::others_all)),
              fs::perms::none);
    const auto kept = load_or_make_tls(state.path());
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->certificate_pem, made->certificate_pem);
    EXPECT_EQ(kept->key_pem, made->key_pem);

    // A certificate that has ended is replaced with a fresh CA and certificate.
    auto ca = mirvok::testing::TestCa::create();
    ASSERT_TRUE(ca) << ca.error();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the next load reads it. Only the certificate is swapped; the key and the CA files
    // stay as they were.
    std::ofstream(state.path() / "tls" / "localhost.pem", std::ios::trunc)
        << (*ca)->leaf(mirvok::testing::TestLeaf::Expired).certificate_pem;
    const auto remade = load_or_make_tls(state.path());
    ASSERT_TRUE(remade) << remade.error();
    EXPECT_NE(remade->certificate_pem, made->certificate_pem);
    EXPECT_NE(mirvok::testing::file_bytes(remade->ca_file), first_ca);
    // One more load must return the remade certificate, which shows that it was stored and is not
    // made anew on each call.
    EXPECT_EQ(load_or_make_tls(state.path())->certificate_pem, remade->certificate_pem);
}

// The program: it publishes its addresses, and SIGTERM ends it with 0 and takes them back.
TEST(DevServiceProgram, PublishesItsAddressesAndEndsCleanlyOnSigterm) {
    mirvok::testing::TempDir state;
    const auto spawn = [&](std::vector<std::string> args) {
        return spawn_service(std::move(args), state.path() / "out.txt");
    };
    // Bad arguments make the program exit by itself, so waiting for it returns without a signal.
    // Each spawn truncates out.txt, so nothing from these runs is left when the real run's output
    // is read.
    EXPECT_EQ(exit_code(spawn({"--port", "0"})), 2);
    EXPECT_EQ(exit_code(spawn({"--load-accounts", "x"})), 2);

    const pid_t pid = spawn({"--state", state.path().string()});
    // A failed spawn leaves the pid at -1, and kill() with -1 signals every process the user may
    // signal, so the test must stop here.
    ASSERT_GT(pid, 0);
    const fs::path published = state.path() / "service.json";
    ASSERT_TRUE(wait_for_file(published));
    const auto addresses = Json::parse(mirvok::testing::file_bytes(published), nullptr, false);
    ASSERT_TRUE(addresses.is_object());
    EXPECT_TRUE(addresses.value("line_url", "").starts_with("https://127.0.0.1:"));
    EXPECT_TRUE(addresses.value("realtime_url", "").starts_with("wss://127.0.0.1:"));
    EXPECT_TRUE(fs::exists(addresses.value("ca_file", "")));
    // The program is still running at this point, so it must have printed and flushed the accounts
    // by the time they are looked for.
    const std::string printed = mirvok::testing::file_bytes(state.path() / "out.txt");
    for (const char* shown : {kFirst, kFirstPassword, kSecond, kSecondPassword}) {
        EXPECT_NE(printed.find(shown), std::string::npos) << shown;
    }

    ::kill(pid, SIGTERM);
    // exit_code gives -1 for a process killed by a signal, so 0 proves that the program handled
    // SIGTERM and exited normally. It also waits for the end, so the file check below cannot run
    // too early.
    EXPECT_EQ(exit_code(pid), 0);
    EXPECT_FALSE(fs::exists(published));
}

}  // namespace
}  // namespace mirvok::dev
