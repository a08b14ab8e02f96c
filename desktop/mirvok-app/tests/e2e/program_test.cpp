#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "mirvok-app/activator_registration.hpp"
#include "mirvok-core/worker/line_catalog.hpp"
#include "testing/build_paths.hpp"
#include "testing/child_process.hpp"
#include "testing/dev_settings.hpp"
#include "testing/fake_rest_service.hpp"
#include "testing/file_bytes.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_ca.hpp"
#include "testing/wait_until.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Outcome {
    int code = -1;
    std::string err;
};

// A copy of the program with both libraries and its settings in a folder of its own, started
// with a given environment only (no DISPLAY unless a test sets one).
class ProgramCopy {
  public:
    explicit ProgramCopy(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder_);
        for (const char* name :
             {"mirvok-desktop", "libtazu.so", "libtazu-client.so", "mirvok-settings.json"}) {
            fs::copy_file(mirvok::testing::bin_dir() / name, folder_ / name);
        }
    }
    fs::path path() const { return folder_ / "mirvok-desktop"; }
    const fs::path& folder() const { return folder_; }

    pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                const fs::path& err_file) const {
        std::vector<std::string> argv = {path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return mirvok::testing::spawn_child(
            argv, mirvok::testing::environment_entries(env),
            {{STDERR_FILENO, -1, err_file, O_WRONLY | O_CREAT | O_TRUNC}});
    }

    Outcome run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                const fs::path& err_file) const {
        Outcome result;
        const pid_t pid = spawn(args, env, err_file);
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            result.code = WEXITSTATUS(status);
        }
        result.err = mirvok::testing::file_bytes(err_file);
        return result;
    }

  private:
    fs::path folder_;
};

class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        env_ = {{"HOME", (dir_ / "home").string()},
                {"XDG_DATA_HOME", (dir_ / "share").string()},
                {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
                {"MIRVOK_INSTALL_SMOKE", "1"}};
    }
    Outcome run(const ProgramCopy& copy, std::vector<std::string> args = {}) {
        return copy.run(args, env_, dir_ / "stderr.txt");
    }
    std::vector<std::string> runtime_entries() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / "run")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Waits until the first instance listens, so that later starts find it.
    bool wait_for_socket() {
        for (int i = 0; i < 200; ++i) {
            for (const auto& name : runtime_entries()) {
                if (name.ends_with(".sock")) {
                    return true;
                }
            }
            std::this_thread::sleep_for(25ms);
        }
        return false;
    }
    static bool has_xvfb() {
        return std::system("command -v xvfb-run > /dev/null && command -v xwininfo > /dev/null") ==
               0;
    }
    // Runs `script` under a fresh X server with the test's environment only, the program's path
    // as $0; its output, or none when the shell failed.
    std::optional<std::string> run_under_xvfb(const std::string& script, const fs::path& program) {
        const auto out = dir_ / "xvfb.txt";
        std::string command = "env -i PATH=/usr/bin:/bin";
        for (const auto& [key, value] : env_) {
            command += " " + key + "='" + value + "'";
        }
        // -noreset: a server resetting after its last client left refuses the next one.
        command += " xvfb-run -a -s -noreset sh -c '" + script + "' '" + program.string() +
                   "' > '" + out.string() + "' 2>&1";
        if (std::system(command.c_str()) != 0) {
            return std::nullopt;
        }
        return mirvok::testing::file_bytes(out);
    }
    static int stop(pid_t pid) {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }

    mirvok::testing::TempDir dir_;
    std::map<std::string, std::string> env_;
};

TEST_F(Program, RuntimeCheckWithoutDisplay) {
    ProgramCopy copy(dir_ / "app");
    auto ok = run(copy, {"--check-runtime"});
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.err, "");
    EXPECT_FALSE(fs::exists(copy.folder() / "data"));
    EXPECT_TRUE(fs::is_empty(dir_ / "run"));

    fs::remove(copy.folder() / "libtazu-client.so");
    auto failed = run(copy, {"--check-runtime"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_TRUE(failed.err.starts_with("Unable to load the native SDK: ")) << failed.err;
    EXPECT_NE(failed.err.find("libtazu-client.so"), std::string::npos) << failed.err;
    EXPECT_TRUE(failed.err.ends_with("\n"));
}

// Whether the process catches `signal` (its SigCgt mask in /proc).
bool catches(pid_t pid, int signal) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("SigCgt:")) {
            return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u) != 0;
        }
    }
    return false;
}

// The wait status once the child has ended, or none when the deadline passed (it is killed then).
std::optional<int> wait_for_end(pid_t pid, std::chrono::steady_clock::duration within) {
    int status = 0;
    if (!testing::wait_until([&] { return ::waitpid(pid, &status, WNOHANG) != 0; },
                             std::chrono::duration_cast<std::chrono::milliseconds>(within))) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return std::nullopt;
    }
    return status;
}

// SIGTERM and SIGINT quit the program as the tray's exit does: it ends with 0, not by the signal.
TEST_F(Program, TermAndInterruptQuitAsTheTrayDoes) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ProgramCopy copy(dir_ / ("app-" + std::to_string(signal)));
        auto env = env_;
        env["QT_QPA_PLATFORM"] = "offscreen";
        // A sanitizer report at the exit changes the status: the child keeps the run's options.
        for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                env[name] = value;
            }
        }
        const pid_t pid = copy.spawn({}, env, dir_ / "stderr.txt");
        ASSERT_GT(pid, 0);
        // The launch step puts the handler in place; until then the signal would end it.
        EXPECT_TRUE(testing::wait_until([&] { return catches(pid, signal); }, 60s));
        ::kill(pid, signal);
        const std::optional<int> status = wait_for_end(pid, 60s);
        ASSERT_TRUE(status) << "still running";
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0);
    }
}

TEST_F(Program, LinksAgainstNeitherLibrary) {
    const auto out = dir_ / "readelf.txt";
    const std::string command = "readelf -d '" +
                                (mirvok::testing::bin_dir() / "mirvok-desktop").string() + "' > '" +
                                out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = mirvok::testing::file_bytes(out);
    EXPECT_NE(text.find("NEEDED"), std::string::npos);
    EXPECT_EQ(text.find("libtazu"), std::string::npos);
}

TEST_F(Program, DataFileInTheWayReportsOnStderr) {
    ProgramCopy copy(dir_ / "app");
    std::ofstream(copy.folder() / "data") << "not a folder";
    auto result = run(copy);
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(result.err.starts_with("无法在程序目录创建 data。请将程序放在可写目录。\n"))
        << result.err;
    EXPECT_TRUE(fs::is_empty(dir_ / "run"));  // no claim taken
}

TEST_F(Program, PortableSecondStartHandsOverAndInstalledRunsBeside) {
    env_["QT_QPA_PLATFORM"] = "offscreen";
    ProgramCopy portable(dir_ / "app");
    const pid_t first = portable.spawn({}, env_, dir_ / "first.txt");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(wait_for_socket());
    EXPECT_TRUE(fs::is_directory(portable.folder() / "data"));
    auto second = run(portable);
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0);  // the first still runs

    // An installed copy of the same user keeps its own claim.
    ProgramCopy installed(dir_ / "installed");
    const auto marker = activator_marker_path(dir_ / "share");
    fs::create_directories(marker.parent_path());
    std::ofstream(marker) << "\"" << installed.path().string() << "\" -ToastActivated";
    const pid_t other = installed.spawn({}, env_, dir_ / "installed.txt");
    ASSERT_GT(other, 0);
    bool both = false;
    for (int i = 0; i < 200 && !both; ++i) {
        int sockets = 0;
        for (const auto& name : runtime_entries()) {
            sockets += name.ends_with(".sock") ? 1 : 0;
            both =
                both || (name.find(".installed.") != std::string::npos && name.ends_with(".sock"));
        }
        both = both && sockets == 2;
        std::this_thread::sleep_for(25ms);
    }
    EXPECT_TRUE(both);
    EXPECT_FALSE(fs::exists(installed.folder() / "data"));
    stop(other);
    stop(first);
}

// Under a real X server a second start leaves the first instance's one window.
// Shell text that waits up to 10 s for a window titled "MIRVOK".
constexpr const char* kWaitForWindow =
    "for i in $(seq 200); do xwininfo -root -tree | grep -q \"\\\"MIRVOK\\\"\" && break; sleep "
    "0.05; done; ";
constexpr const char* kCountWindows =
    "echo windows=$(xwininfo -root -tree | grep -c \"\\\"MIRVOK\\\"\"); ";

TEST_F(Program, SecondStartUnderXvfbLeavesOneWindow) {
    if (!has_xvfb()) {
        GTEST_SKIP() << "xvfb-run and xwininfo are not installed";
    }
    ProgramCopy copy(dir_ / "app");
    const auto text =
        run_under_xvfb(std::string("\"$0\" 2>/dev/null & first=$!; ") + kWaitForWindow +
                           "\"$0\" 2>/dev/null; echo second=$?; sleep 0.5; " + kCountWindows +
                           "kill $first; wait $first; exit 0",
                       copy.path());
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("second=0\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("windows=1\n"), std::string::npos) << *text;
}

// With the development settings and "login-catalog.txt" naming the fake service, the start asks
// it for the catalogue once, before its window opens, unless MIRVOK_INSTALL_SMOKE is "1".
TEST_F(Program, CatalogueRefreshAtStartFollowsTheSmokeVariable) {
    if (!has_xvfb()) {
        GTEST_SKIP() << "xvfb-run and xwininfo are not installed";
    }
    auto ca = mirvok::testing::TestCa::create();
    ASSERT_TRUE(ca) << ca.error();
    const auto& leaf = (*ca)->leaf(mirvok::testing::TestLeaf::Localhost);
    // The program trusts what OpenSSL's default paths name, the test CA alone here.
    fs::create_directories(dir_ / "no-certs");
    env_["SSL_CERT_FILE"] = (*ca)->bundle().string();
    env_["SSL_CERT_DIR"] = (dir_ / "no-certs").string();
    const struct {
        const char* smoke;
        std::size_t requests;
    } cases[] = {{"1", 0}, {"0", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.smoke);
        mirvok::testing::FakeRestService service(
            {mirvok::testing::TlsIdentity{leaf.certificate_pem, leaf.key_pem}});
        ProgramCopy copy(dir_ / (std::string("smoke-") + c.smoke));
        fs::copy_file(mirvok::testing::dev_settings_file(), copy.folder() / "mirvok-settings.json",
                      fs::copy_options::overwrite_existing);
        fs::create_directories(copy.folder() / "data");
        std::ofstream(copy.folder() / "data" / std::string(core::kCustomCatalogFileName))
            << service.url(mirvok::testing::RestOrigin::Api) << "/chat-config/chat-lines.json";
        env_["MIRVOK_INSTALL_SMOKE"] = c.smoke;
        // The refresh blocks the start before the loop, so once the window shows it is done.
        const auto text =
            run_under_xvfb(std::string("\"$0\" 2>/dev/null & first=$!; ") + kWaitForWindow +
                               kCountWindows + "kill $first; wait $first; exit 0",
                           copy.path());
        ASSERT_TRUE(text);
        EXPECT_NE(text->find("windows=1\n"), std::string::npos) << *text;
        const auto requests = service.requests(mirvok::testing::RestOrigin::Api);
        ASSERT_EQ(requests.size(), c.requests);
        for (const auto& request : requests) {
            EXPECT_EQ(request.method, "GET");
            EXPECT_EQ(request.target, "/chat-config/chat-lines.json");
        }
    }
}

}  // namespace
}  // namespace mirvok::app
