/*
 * Runs the real mirvok-check-runtime program as a child process and checks its exit code and
 * everything it writes to standard error. For each case the fixture builds a program folder
 * holding a copy of the program and the chosen libraries under the names it loads. The expected
 * texts come mostly from calling the library binders in the test process on the same files, so the
 * folder must be filled before a text is computed.
 */
#include "mirvok-core/worker/runtime_self_test.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "mirvok-core/library_loader.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/tazu_binding.hpp"
#include "testing/temp_dir.hpp"

extern char** environ;

namespace mirvok::core {
namespace {

namespace fs = std::filesystem;

// The exit code stays -1 when the child could not be started or did not exit normally, so it
// matches neither 0 nor 1.
struct Outcome {
    int exit_code = -1;
    std::string err;
};

// Finds a build product beside the test program. When there is none, the expectation fails and an
// empty path is returned.
fs::path built(const std::string& name) {
    const auto path = program_sibling_path(name);
    EXPECT_TRUE(path);
    return path ? fs::path(*path) : fs::path();
}

// Runs the program with the arguments, its standard error read through a pipe.
Outcome run(const fs::path& program, std::vector<std::string> args) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: the write end becomes standard error first, and
    // only then are both original descriptors closed.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    // posix_spawn wants mutable char pointers and a null pointer at the end. The pointers refer
    // into program and args, which both outlive the call; args is taken by value so that its
    // strings can be handed out as mutable.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    Outcome outcome;
    std::array<char, 4096> buffer;
    // Reading ends when no write end is open any more, which is why the parent closes its own copy
    // first; otherwise the loop would block forever. Draining the pipe before waitpid also keeps a
    // child with much output from blocking on a full pipe.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer.data(), buffer.size())) > 0;) {
        outcome.err.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    // Without a child there is no process id to wait for, so this returns before waitpid.
    if (spawned != 0) {
        ADD_FAILURE() << "posix_spawn failed";
        return outcome;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// The test program copied into a folder of its own, beside the libraries a case chooses.
class RuntimeSelfTestTest : public ::testing::Test {
  protected:
    fs::path folder() const { return temp_ / "program"; }
    fs::path program() const { return folder() / "mirvok-check-runtime"; }

    // An empty name leaves that library out. A stub is copied under the real library's file name,
    // so the program meets it where it expects the real one. The copies fail on existing files, so
    // a folder can be filled only once unless it is removed first.
    void install(const std::string& tazu, const std::string& store) {
        fs::create_directories(folder());
        fs::copy_file(built("mirvok-check-runtime"), program());
        if (!tazu.empty()) {
            fs::copy_file(built(tazu), folder() / kImLibraryFileName);
        }
        if (!store.empty()) {
            fs::copy_file(built(store), folder() / kStoreLibraryFileName);
        }
    }

    // Declared before home_, whose initializer uses this path.
    testing::TempDir temp_;
    // The protected store's key goes to a folder of the test's own.
    testing::ScopedEnv home_{"XDG_DATA_HOME", (temp_ / "home").string()};
};

TEST_F(RuntimeSelfTestTest, PassesWithBothLibraries) {
    install("libtazu.so", "libtazu-client.so");
    const auto outcome = run(program(), {"--check-runtime"});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.err, "");
}

TEST_F(RuntimeSelfTestTest, ReportsTheBindersTexts) {
    const std::string prefix(kRuntimeFailurePrefix);
    struct Case {
        const char* tazu;
        const char* store;
        // Gives the text expected after the prefix. It takes the folder because several texts
        // contain the library's full path.
        std::string (*text)(const fs::path& folder);
    };
    const Case cases[] = {
        {"libtazu.so", "",
         [](const fs::path& folder) {
             return bind_store_library((folder / kStoreLibraryFileName).string()).error();
         }},
        {"", "libtazu-client.so",
         [](const fs::path& folder) {
             return load_im_library((folder / kImLibraryFileName).string()).error();
         }},
        {"libstub-tazu-2.0.0.so", "libtazu-client.so",
         [](const fs::path& folder) {
             return (folder / kImLibraryFileName).string() + ": 不支持的 SDK ABI 版本 2.0.0";
         }},
        {"libtazu.so", "libstub-store-2.3.1.so",
         [](const fs::path&) { return std::string("libtazu-client.so: SDK 存储初始化失败 (0)"); }},
        {"libtazu.so", "libtazu-client-no-open-protected.so",
         [](const fs::path& folder) {
             return bind_store_library((folder / kStoreLibraryFileName).string()).error();
         }},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        // Clears the libraries of the case before; install would otherwise throw on the program
        // already there.
        fs::remove_all(folder(), ec);
        install(c.tazu, c.store);
        const std::string text = c.text(folder());
        ASSERT_FALSE(text.empty());
        // The extra argument shows that what follows the first one doesn't stop the check.
        const auto outcome = run(program(), {"--check-runtime", "--ignored"});
        EXPECT_EQ(outcome.exit_code, 1) << c.tazu << " " << c.store;
        // The whole output is compared, so one line with the prefix is all the program may print.
        EXPECT_EQ(outcome.err, prefix + text + "\n") << c.tazu << " " << c.store;
    }
}

TEST_F(RuntimeSelfTestTest, OnlyTheFirstArgumentCounts) {
    // Without the libraries the test would fail, so exit code 0 says it did not run.
    install("", "");
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"--other", "--check-runtime"},
                                                 {"--check-runtime=1"},
                                                 {"--CHECK-RUNTIME"}}) {
        const auto outcome = run(program(), args);
        EXPECT_EQ(outcome.exit_code, 0) << args.size();
        EXPECT_EQ(outcome.err, "");
    }
    // The same folder fails once the flag comes first, which proves that the zeros above came from
    // a check that did not run.
    EXPECT_EQ(run(program(), {"--check-runtime"}).exit_code, 1);
}

}  // namespace
}  // namespace mirvok::core
