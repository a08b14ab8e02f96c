// The development service's test fixture: one development certificate for the whole test
// program, trusted alone by every client of the process, and a service started for each test
// (in memory, or on a world file the test names) with the core's own clients signed in to it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mirvok-core/http/device_id.hpp"
#include "mirvok-core/http/im_endpoint.hpp"
#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/messages/channel_history.hpp"
#include "realtime/im_client_test_support.hpp"
#include "testing/build_paths.hpp"
#include "testing/dev_service/dev_service.hpp"
#include "testing/dev_service_process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/wait_until.hpp"

namespace mirvok::dev {

inline constexpr const char* kFirst = "linxiao";
inline constexpr const char* kFirstPassword = "mirvok-demo-1";
inline constexpr const char* kSecond = "chenmo";
inline constexpr const char* kSecondPassword = "mirvok-demo-2";

// The service's program with `args`, its standard output into `out`, its errors discarded.
inline pid_t spawn_service(std::vector<std::string> args, const std::filesystem::path& out) {
    const std::string program = (testing::bin_dir() / "mirvok-dev-service").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    ::posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline int exit_code(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True once the file exists, false when it did not within the service's start deadline: the
// service publishes its addresses once its world is seeded, which on two busy cores under a
// sanitizer took more than ten seconds.
inline bool wait_for_file(const std::filesystem::path& path) {
    return testing::wait_until([&] { return std::filesystem::exists(path); },
                               testing::kServiceStartDeadline);
}

// The state folder, its certificate made once per test program and trusted alone by every
// client of the process, before the first client reads the trust settings.
inline const DevTls& shared_tls() {
    static const DevTls tls = [] {
        static mirvok::testing::TempDir state;
        auto made = load_or_make_tls(state.path());
        if (!made) {
            std::fprintf(stderr, "%s\n", made.error().c_str());
            std::abort();
        }
        std::filesystem::create_directories(state.path() / "no-certs");
        ::setenv("SSL_CERT_FILE", made->ca_file.c_str(), 1);
        ::setenv("SSL_CERT_DIR", (state.path() / "no-certs").c_str(), 1);
        static mirvok::testing::TempDir data_home;  // the device id's folder
        ::setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
        return *made;
    }();
    return tls;
}

inline const ConversationKey kWithChen{"u-chen", kPersonChannel};
inline const ConversationKey kWeekend{"g-weekend", kGroupChannel};

// The error text of a failed call, or empty on success.
template <class Result>
std::string failure(const Result& result) {
    if (result) {
        return {};
    }
    if constexpr (requires { result.error().message; }) {
        return "failed: " + result.error().message;
    } else {
        return "failed: " + result.error();
    }
}

// The one message of the first account's history with that text.
inline ChatMessage own_message(core::ApiClient& client, const std::string& text) {
    const auto page = core::fetch_history_page(client, kWithChen, 0, 0);
    EXPECT_TRUE(page);
    for (const ChatMessage& message : page ? page->messages : std::vector<ChatMessage>()) {
        if (message.text == text) {
            return message;
        }
    }
    ADD_FAILURE() << "no message " << text;
    return {};
}

// The sequence the service acknowledged a send with: a text, or a payload's JSON text.
inline std::uint32_t sent_seq(
    core::realtime::Harness& sender, const ConversationKey& to, const std::string& content,
    core::realtime::SendContent kind = core::realtime::SendContent::Text) {
    const auto seq = sender.client->send(to.channel_id, to.kind, content, kind, random_hex(16), 0);
    EXPECT_TRUE(seq) << seq.error();
    const auto acked = sender.poll_until([](const core::WorkerEvent& e) {
        return core::as<core::WorkerEvent::SendAck>(e) != nullptr;
    });
    const auto* ack = acked.empty() ? nullptr : core::as<core::WorkerEvent::SendAck>(*acked.back());
    EXPECT_NE(ack, nullptr);
    EXPECT_EQ(ack != nullptr ? ack->reason : 0, 1);
    return ack != nullptr ? ack->message_seq : 0;
}

// The message of the next `MessageReceived` the receiver polls; none (a failure) when none came.
inline std::optional<ChatMessage> received_message(core::realtime::Harness& receiver) {
    const auto arrived = receiver.poll_until([](const core::WorkerEvent& e) {
        return core::as<core::WorkerEvent::MessageReceived>(e) != nullptr;
    });
    const auto* received =
        arrived.empty() ? nullptr : core::as<core::WorkerEvent::MessageReceived>(*arrived.back());
    EXPECT_NE(received, nullptr);
    return received != nullptr ? std::optional(received->message) : std::nullopt;
}

class DevServiceTest : public ::testing::Test {
  protected:
    void SetUp() override { start({}); }

    void start(const DevServiceOptions& options) {
        service_.reset();
        auto started = DevService::start(shared_tls(), options);
        ASSERT_TRUE(started) << started.error();
        service_ = std::move(*started);
    }

    core::ApiClient signed_in(const char* name, const char* password) {
        core::ApiClient client;
        const auto identity =
            core::login_with_password(client, service_->line_url(), name, password, std::nullopt);
        EXPECT_TRUE(identity) << identity.error();
        return client;
    }

    // A real-time client of the core connected as the client's account.
    std::unique_ptr<core::realtime::Harness> connected(core::ApiClient& client) {
        const auto device = core::load_or_create_device_id();
        EXPECT_TRUE(device);
        const auto endpoint = core::fetch_im_endpoint(client, device.value_or("d"));
        EXPECT_TRUE(endpoint) << endpoint.error();
        auto harness = std::make_unique<core::realtime::Harness>();
        const auto states = harness->connect(endpoint.value_or(core::ImEndpoint{}));
        EXPECT_FALSE(states.empty());
        EXPECT_EQ(states.empty() ? "" : states.back(), "84 3");
        return harness;
    }

    std::unique_ptr<DevService> service_;
};

}  // namespace mirvok::dev
