// Desktop notifications against the stand-in server on a private dbus-daemon: the token against
// OpenSSL's SipHash-1-3, the activator lock, what `Notify` carries, one entry and a replaces_id
// for the same conversation, the ninth notice closing the first, a click opening the
// conversation while an upper-case token leads nowhere, no `Notify` while another process holds
// the lock, and without a bus the standard-error line and a retry with the next notice.
#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-app/notifications/activation_token.hpp"
#include "mirvok-app/notifications/activator_lock.hpp"
#include "mirvok-app/notifications/notification_service.hpp"
#include "mirvok-components/kit.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/window_features.hpp"
#include "testing/fake_notifications.hpp"
#include "testing/fake_sni_watcher.hpp"  // PrivateSessionBus
#include "testing/fake_worker.hpp"
#include "testing/temp_dir.hpp"
#include "testing/wait_until.hpp"

namespace mirvok::app {
namespace {

using namespace std::chrono_literals;
using window::NewMessageNotice;
using window::NotificationToken;

// OpenSSL's SipHash with one compression and three finalisation rounds, read back as the
// little-endian value it writes.
std::uint64_t openssl_siphash_1_3(std::uint64_t key0, std::uint64_t key1,
                                  const std::vector<std::uint8_t>& bytes) {
    // Both key halves are laid out lowest byte first, whatever the host's byte order. For key0 =
    // 0x0706050403020100, i = 0 stores 0x00 and i = 7 stores 0x07, and key1 fills bytes 8 to 15
    // the same way.
    std::array<unsigned char, 16> key{};
    for (int i = 0; i < 8; ++i) {
        key[i] = static_cast<unsigned char>(key0 >> (8 * i));
        key[8 + i] = static_cast<unsigned char>(key1 >> (8 * i));
    }
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    // The parameter array stores the addresses of these variables, so they must stay alive until
    // EVP_MAC_init has read them. The size has to be given because OpenSSL's SipHash writes 16
    // bytes by default, not 8.
    unsigned int c_rounds = 1;
    unsigned int d_rounds = 3;
    std::size_t size = 8;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
                                 OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
                                 OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds),
                                 OSSL_PARAM_construct_end()};
    std::array<unsigned char, 8> out{};
    std::size_t written = 0;
    // The chain stops at the first call that fails, and the length check makes sure the full
    // 64-bit result was written.
    const bool ok = EVP_MAC_init(ctx, key.data(), key.size(), params) == 1 &&
                    EVP_MAC_update(ctx, bytes.data(), bytes.size()) == 1 &&
                    EVP_MAC_final(ctx, out.data(), &written, out.size()) == 1 && written == 8;
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    // A non-fatal check, since ASSERT macros cannot be used in a function that returns a value. It
    // comes after both frees, so a failure leaks nothing.
    EXPECT_TRUE(ok);
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        // out[0] becomes the lowest byte: output starting 01 02 with zeros after it reads back as
        // 0x0201.
        value |= static_cast<std::uint64_t>(out[i]) << (8 * i);
    }
    return value;
}

NewMessageNotice notice_of(std::string conversation, std::uint8_t kind, std::string user,
                           window::NotificationTokenRef token) {
    return NewMessageNotice{std::move(conversation), kind, std::move(user), std::move(token)};
}

TEST(ActivationToken, SipHashOneThreeOverAccountConversationAndKind) {
    // Two key sets stand for two windows. The keys are shared through a pointer, so notices built
    // from `keys` refer to one and the same pair.
    const auto keys = std::make_shared<const NotificationToken>(
        NotificationToken{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL});
    const auto other_keys =
        std::make_shared<const NotificationToken>(NotificationToken{0xdeadbeefULL, 1ULL});
    // The hashed message is user, separator, conversation, separator and kind, so its length is
    // both ids plus 3. "account-" and "group" give 8 + 5 + 3 = 16 bytes, exactly two 8-byte words
    // with no rest, while the empty ids leave just 3 bytes.
    const struct {
        const char* name;
        NewMessageNotice notice;
    } rows[] = {
        {"short", notice_of("c", 1, "u", keys)},
        {"empty ids", notice_of("", 2, "", keys)},
        {"five bytes past a word", notice_of("peer-chat", 1, "me-user", keys)},
        {"a whole number of words", notice_of("group", 2, "account-", keys)},
        {"long ids", notice_of(std::string(200, 'g'), 2, "林晓-0001", other_keys)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The ids go in as raw UTF-8 bytes, so each of the two Chinese characters in the last row
        // counts for three.
        std::vector<std::uint8_t> bytes(row.notice.user_id.begin(), row.notice.user_id.end());
        // 0xFF never occurs in UTF-8, so the separator keeps the ids apart: user "ab" with
        // conversation "c" and user "a" with conversation "bc" give different messages.
        bytes.push_back(0xFF);
        bytes.insert(bytes.end(), row.notice.conversation_id.begin(),
                     row.notice.conversation_id.end());
        bytes.push_back(0xFF);
        bytes.push_back(row.notice.kind);
        const std::uint64_t expected =
            openssl_siphash_1_3(row.notice.token->key0, row.notice.token->key1, bytes);
        EXPECT_EQ(siphash_1_3(row.notice.token->key0, row.notice.token->key1, bytes), expected);
        // Sixteen digits and the terminating null. The zero padding matters: a value of 0x1f must
        // still give sixteen characters, fourteen zeros and then 1f.
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(expected));
        EXPECT_EQ(activation_token(row.notice), text);  // the value, not its bytes in memory
    }
    // The same account and conversation of another window: another token.
    EXPECT_NE(activation_token(notice_of("c", 1, "u", keys)),
              activation_token(notice_of("c", 1, "u", other_keys)));
    // The kind alone changes the token, so a person and a group with the same id do not share one.
    EXPECT_NE(activation_token(notice_of("c", 1, "u", keys)),
              activation_token(notice_of("c", 2, "u", keys)));
}

// A well-formed token has exactly sixteen hexadecimal digits in either case; 15 or 17 characters,
// a "g" or an empty text is refused. This concerns the shape alone, not whether a notice with that
// token exists.
TEST(ActivationToken, WhatAClickMayCarry) {
    const struct {
        const char* text;
        bool ok;
    } rows[] = {
        {"0123456789abcdef", true},   {"0123456789ABCDEF", true},  {"0123456789abcde", false},
        {"0123456789abcdef0", false}, {"0123456789abcdeg", false}, {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(well_formed_activation_token(row.text), row.ok) << row.text;
    }
}

TEST(ActivatorLock, OneHolderPerRuntimeDirectory) {
    testing::TempDir dir;
    {
        // The inner block ends the first holder's life, which is what releases the lock. The
        // second attempt is refused although it comes from the same process, and a later test
        // relies on that to play another process.
        std::optional<ActivatorLock> first = ActivatorLock::acquire(dir.path());
        ASSERT_TRUE(first);
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "MIRVOK.Windows.ToastActivator"));
        EXPECT_FALSE(ActivatorLock::acquire(dir.path()));  // held elsewhere
    }
    EXPECT_TRUE(ActivatorLock::acquire(dir.path()));  // released with its holder
    // A missing directory gives no lock; the call does not create it.
    EXPECT_FALSE(ActivatorLock::acquire(dir.path() / "missing"));
}

const ConversationKey kPeer{"peer-chat", kPersonConversation};
constexpr const char* kMe = "me-user";

// A main window on the fake worker, signed in with `kPeer` and eight groups listed, and the
// stand-in server on a private bus.
struct NotificationRun {
    // Members are built in this order and destroyed in reverse: the bus needs the directory and
    // the server needs the bus. The window is declared after them, so it goes first and still has
    // its bus while it is torn down.
    testing::TempDir dir;
    std::unique_ptr<testing::PrivateSessionBus> bus =
        testing::PrivateSessionBus::start(dir.path() / "bus", 30s);
    // Stays null when the bus did not start, so a test that asserts `server` has covered both.
    std::unique_ptr<testing::FakeNotifications> server =
        bus ? testing::FakeNotifications::start(bus->address()) : nullptr;
    std::shared_ptr<testing::FakeWorkerFactory> workers =
        std::make_shared<testing::FakeWorkerFactory>();
    std::unique_ptr<window::MainWindow> window;
    // Kept apart from the bus so that a test can point the service at another address and back
    // again.
    std::string address = bus ? bus->address() : std::string();
    std::string written;

    NotificationRun() {
        // The kit is set up before the window is built; the QApplication must already exist, as
        // the cast result is dereferenced unchecked.
        components::init_component_kit(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        window = std::make_unique<window::MainWindow>();
        window->install_chat(std::make_unique<window::ChatWindow>(
            *window,
            std::make_shared<const window::WorkerFactory>([w = workers] { return (*w)(); }),
            false));
        chat().session.own_user_id = kMe;
        // Nine rows, kPeer and then group-1 to group-8: one more conversation than the service
        // keeps entries for.
        for (int i = 0; i <= 8; ++i) {
            chat().session.conversation_rows.emplace_back().key = i == 0 ? kPeer : group(i);
        }
    }
    static ConversationKey group(int i) { return {"group-" + std::to_string(i), 2}; }
    window::ChatWindow& chat() const { return *window->chat(); }
    // Both callbacks capture this run, so it must outlive the service. The address is read when
    // the service asks for it, not when the setup is made, so a later change to `address` takes
    // effect.
    NotificationSetup setup() {
        return NotificationSetup{[this] { return std::optional<std::string>(address); },
                                 [this](std::string_view line) { written += line; }};
    }
    // Null means that no service was started. The tests use the pointer without ever deleting it.
    NotificationService* start() {
        return start_notification_service(*window, dir.path(), setup());
    }
    // Goes through the window as a real new message would, with the token keys of this window's
    // own chat.
    void notice(const ConversationKey& conversation) {
        window->publish_new_message_notice(
            NewMessageNotice{conversation.channel_id, conversation.kind, kMe,
                             chat().features().conversations.notification_token});
    }
    // Events are processed inside the condition because a blocked thread would keep the bus
    // traffic waiting. True means at least `count` calls have arrived; after 30 seconds without
    // them it gives false.
    bool served(std::size_t count) {
        return testing::wait_until(
            [&] {
                QCoreApplication::processEvents();
                return server->notified.size() >= count;
            },
            30s);
    }
    // Used before checks that nothing happened. There is no condition to wait for then, so a fixed
    // number of passes gives queued work its chance to run.
    void turn_loop() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
    }
};

TEST(NotificationService, NotifiesAndReplacesBySameConversation) {
    NotificationRun run;
    ASSERT_TRUE(run.server) << "no private bus or server";
    NotificationService* service = run.start();
    ASSERT_NE(service, nullptr);
    run.notice(kPeer);
    ASSERT_TRUE(run.served(1));
    // A copy, so it remains valid while the server's list grows with the second notice.
    const testing::NotifyCall first = run.server->notified[0];
    EXPECT_EQ(first.app_name, "MIRVOK");
    // Zero asks the server for a new notification instead of replacing one.
    EXPECT_EQ(first.replaces_id, 0u);
    EXPECT_EQ(first.summary, "MIRVOK");
    EXPECT_EQ(first.body, "收到一条新消息");
    // The list alternates action key and label; "default" is the key servers report for a click on
    // the notification itself.
    EXPECT_EQ(first.actions, (QStringList{"default", "MIRVOK"}));
    EXPECT_EQ(first.hints.value("suppress-sound").toBool(), true);
    // Minus one leaves the expiry time to the server.
    EXPECT_EQ(first.timeout, -1);

    run.notice(kPeer);
    ASSERT_TRUE(run.served(2));
    EXPECT_EQ(run.server->notified[1].replaces_id, first.id);
    // The server having the call does not mean the service has its reply, so events run on until
    // the entry is there.
    ASSERT_TRUE(testing::wait_until(
        [&] {
            QCoreApplication::processEvents();
            return service->entries().size() == 1 && !run.server->notified.empty();
        },
        30s));
    EXPECT_EQ(service->entries()[0].id, first.id);
    EXPECT_TRUE(run.written.empty()) << run.written;
}

TEST(NotificationService, TheNinthClosesTheFirst) {
    NotificationRun run;
    ASSERT_TRUE(run.server);
    NotificationService* service = run.start();
    ASSERT_NE(service, nullptr);
    // The notices come from kPeer and then group-1 to group-8, so the ninth is the first to exceed
    // eight entries.
    for (int i = 0; i < 9; ++i) {
        run.notice(i == 0 ? kPeer : NotificationRun::group(i));
    }
    ASSERT_TRUE(run.served(9));
    ASSERT_TRUE(testing::wait_until(
        [&] {
            QCoreApplication::processEvents();
            return !run.server->closed.empty();
        },
        30s));
    // Comparing the whole list shows that one notification was closed and that it was the oldest.
    EXPECT_EQ(run.server->closed, std::vector<std::uint32_t>{run.server->notified[0].id});
    ASSERT_EQ(service->entries().size(), 8u);
    // Entries run from oldest to newest: with kPeer gone, group-1 has moved to the front.
    EXPECT_EQ(service->entries().front().notice.conversation_id, "group-1");
}

TEST(NotificationService, AClickOpensItsConversationAndUpperCaseLeadsNowhere) {
    NotificationRun run;
    ASSERT_TRUE(run.server);
    NotificationService* service = run.start();
    ASSERT_NE(service, nullptr);
    run.notice(kPeer);
    ASSERT_TRUE(run.served(1));
    // A click is matched against the recorded entries, so the entry must exist before the attempts
    // below mean anything.
    ASSERT_TRUE(testing::wait_until(
        [&] {
            QCoreApplication::processEvents();
            return service->entries().size() == 1;
        },
        30s));

    // Upper-case hexadecimal is well formed as a token, so what turns it away has to be the
    // comparison with the stored lower-case one. A token made of digits alone would not change at
    // all, hence the check that the two differ.
    std::string upper = service->entries()[0].token;
    std::ranges::transform(upper, upper.begin(),
                           [](char c) { return static_cast<char>(std::toupper(c)); });
    ASSERT_NE(upper, service->entries()[0].token);  // it holds a letter
    service->activate(upper);
    run.turn_loop();
    EXPECT_FALSE(run.chat().session.is_open(kPeer));

    run.server->invoke_action(run.server->notified[0].id + 100, "default");  // not ours
    // The id is right this time but the action key is not; both have to match.
    run.server->invoke_action(run.server->notified[0].id, "other");
    run.turn_loop();
    EXPECT_FALSE(run.chat().session.is_open(kPeer));

    // The same notification with the right key does open the conversation, which shows that the
    // refusals above were not due to a dead connection.
    run.server->invoke_action(run.server->notified[0].id, "default");
    EXPECT_TRUE(testing::wait_until(
        [&] {
            QCoreApplication::processEvents();
            return run.chat().session.is_open(kPeer);
        },
        30s));
}

TEST(NotificationService, NoServiceWhileAnotherProcessHoldsTheLock) {
    NotificationRun run;
    ASSERT_TRUE(run.server);
    // Takes the lock in the very directory that start() hands to the service.
    std::optional<ActivatorLock> elsewhere = ActivatorLock::acquire(run.dir.path());
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(run.start(), nullptr);
    // Without a service the process holds no bus connection that could notify.
    run.notice(kPeer);
    run.turn_loop();
    EXPECT_TRUE(run.server->notified.empty());
}

TEST(NotificationService, WithoutABusTheErrorIsWrittenAndTheNextNoticeTriesAgain) {
    NotificationRun run;
    ASSERT_TRUE(run.server);
    const std::string real = run.address;
    // No socket exists at this path, so connecting fails.
    run.address = "unix:path=" + (run.dir.path() / "no-bus-here").string();
    NotificationService* service = run.start();
    // The service starts even so, as the missing bus shows up with the first notice.
    ASSERT_NE(service, nullptr);
    run.notice(kPeer);
    // Checked without turning the loop: the error line has to be written before the notice call
    // returns.
    ASSERT_TRUE(run.written.starts_with("Unable to show an MIRVOK notification: ")) << run.written;
    EXPECT_TRUE(run.written.ends_with("\n"));
    // Longer than the prefix and the newline together, so some reason must stand between them.
    EXPECT_GT(run.written.size(), std::string("Unable to show an MIRVOK notification: \n").size());
    EXPECT_TRUE(service->entries().empty());

    // The same service reads the address anew for the next notice, so no restart is needed once
    // the bus can be reached.
    run.address = real;
    run.notice(kPeer);
    EXPECT_TRUE(run.served(1));
}

}  // namespace
}  // namespace mirvok::app
