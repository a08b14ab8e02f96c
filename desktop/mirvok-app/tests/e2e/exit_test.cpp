// The program's exit while worker threads are busy, in a child process of this program
// ("--exit-child <folder>"): the program's worker factory starts the real worker on a saved
// sign-in against the scripted service, which never answers the conversation sync (the main
// dispatch loop waits in it) or the media download (a media thread waits in it), and the history
// import waits on its marker, a pipe in the data folder that the child never writes to.
// Then the child quits as the program does: the worker's shutdown and the program's last step.
// The test sees the child's status, its sanitizers' report and which way it ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mirvok-app/startup.hpp"
#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/saved_sign_in/saved_credentials.hpp"
#include "mirvok-core/sdk_migration/history_import.hpp"
#include "mirvok-core/worker/process_exit.hpp"
#include "mirvok-core/worker/worker.hpp"
#include "mirvok/catalog_lists.hpp"
#include "mirvok/data_directory.hpp"
#include "testing/child_process.hpp"
#include "testing/fake_rest_service.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_ca.hpp"
#include "testing/wait_until.hpp"

namespace {

using namespace std::chrono_literals;
using mirvok::testing::FakeRestService;
using mirvok::testing::RecordedRequest;
using mirvok::testing::RestOrigin;
using mirvok::testing::RestReply;

constexpr const char* kChildSwitch = "--exit-child";
constexpr const char* kMediaKey = "file/preview/exit-test.png";
// What the child prints: the import, the sync and the download all wait; the threads ended in time;
// the process ended through quick_exit.
constexpr std::string_view kHeldLine = "held";
constexpr std::string_view kEndedLine = "ended";
constexpr std::string_view kQuickExitLine = "quick_exit";

void say(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

RestReply answer(std::string body) {
    RestReply reply;
    reply.body = std::move(body);
    return reply;
}

bool has_request(const FakeRestService& service, std::string_view part) {
    for (const RecordedRequest& request : service.requests(RestOrigin::Api)) {
        if (request.target.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The child: 0 once it has quit as the program does; any other status names the step that failed
// (20: a worker thread outlived the program's last step).
int run_child(const std::filesystem::path& folder) {
    mirvok::core::keep_shared_state_until_exit();
    mirvok::testing::use_data_home(folder);
    const auto& leaf =
        mirvok::testing::trusted_test_ca().leaf(mirvok::testing::TestLeaf::Localhost);
    // Every request without a scripted answer is read and never answered.
    FakeRestService service(
        {.tls = mirvok::testing::TlsIdentity{leaf.certificate_pem, leaf.key_pem}});
    service.handle(RestOrigin::Api, [](const RecordedRequest&) {
        RestReply held;
        held.no_answer = true;
        return std::optional<RestReply>(held);
    });
    service.script(RestOrigin::Api, "GET", "/v1/users/u1", answer(R"({"name":"安安"})"));
    service.script(RestOrigin::Api, "GET", "/v1/users/u1/im",
                   answer(R"({"tcp_addr":"127.0.0.1:9"})"));
    const std::string line = service.url(RestOrigin::Api, "localhost") + "/v1";
    mirvok::replace_catalog_lines({mirvok::CatalogLine{"线路", line}}, {});
    const auto folder_of_data = mirvok::data_directory();
    if (!folder_of_data ||
        !mirvok::core::save_credentials({line, "u1", "安", "pcs_t1", std::nullopt},
                                        *folder_of_data / "session.dpapi")) {
        return 10;
    }

    // The import's marker as a pipe: the import's look at it waits for a writer, and then for
    // bytes that never come while this child holds the writing end.
    auto names =
        mirvok::core::cache::Connection::open(":memory:", mirvok::core::cache::OpenMode::create);
    if (!names) {
        return 14;
    }
    const mirvok::core::cache::CacheDb scope{line, "u1", std::move(*names)};
    const auto store_path = mirvok::core::sdk_store_path(
        scope, (*folder_of_data / mirvok::core::cache::kCacheFileName).string());
    if (!store_path) {
        return 15;
    }
    const auto marker = std::filesystem::path(*store_path)
                            .replace_extension(mirvok::core::sdk_migration::kImportMarkerContent);
    if (::mkfifo(marker.c_str(), 0600) != 0) {
        return 16;
    }

    std::at_quick_exit([] { say(kQuickExitLine); });
    mirvok::core::StartedWorker worker = (*mirvok::app::process_worker_factory())();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    bool signed_in = false;
    while (!signed_in) {
        auto event = worker.events.receive_until(deadline);
        if (!event) {
            return 11;
        }
        signed_in = (*event)->kind() == mirvok::core::WorkerEventKind::LoggedIn;
    }
    if (!worker.handle->submit(
            std::make_unique<mirvok::core::WorkerRequest::FetchMedia>(kMediaKey))) {
        return 12;
    }
    // The writing end opens once the import has the marker open for reading.
    int marker_writer = -1;
    const bool held = mirvok::testing::wait_until(
        [&] {
            if (marker_writer < 0) {
                marker_writer = ::open(marker.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            }
            return marker_writer >= 0 && has_request(service, "conversation/sync") &&
                   has_request(service, "exit-test.png");
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                              std::chrono::steady_clock::now()));
    if (!held) {
        return 13;
    }
    say(kHeldLine);

    worker.handle->shutdown();
    worker = {};
    mirvok::app::end_worker_threads_before_exit();
    // Returning from the last step means static destruction follows: no worker thread is left.
    if (!mirvok::app::worker_threads_ended(std::chrono::steady_clock::now())) {
        return 20;
    }
    ::close(marker_writer);
    say(kEndedLine);
    return 0;
}

struct Ended {
    int status = 0;
    std::string out;
    std::string err;
};

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> own_environment() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    return entries;
}

// Quitting with the history import and a media download in flight ends the process with 0 and no
// sanitizer report: every worker thread ended within the bound, or the process took quick_exit
// past it, before static destruction.
TEST(ProgramExit, QuitWhileTheHistoryImportAndAMediaDownloadRun) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        mirvok::testing::TempDir dir;
        const auto out = dir / "out.txt";
        const auto err = dir / "err.txt";
        const pid_t pid = mirvok::testing::spawn_child(
            {"/proc/self/exe", kChildSwitch, (dir / "home").string()}, own_environment(),
            {{.target = STDOUT_FILENO, .file = out, .flags = O_WRONLY | O_CREAT | O_TRUNC},
             {.target = STDERR_FILENO, .file = err, .flags = O_WRONLY | O_CREAT | O_TRUNC}});
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const std::string said = read_file(out);
        const std::string errors = read_file(err);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << errors;
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << errors;
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        EXPECT_NE(said.find(kHeldLine), std::string::npos) << said;
        const bool ended = said.find(kEndedLine) != std::string::npos;
        const bool quick = said.find(kQuickExitLine) != std::string::npos;
        EXPECT_NE(ended, quick) << said;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == kChildSwitch) {
        return run_child(argv[2]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
