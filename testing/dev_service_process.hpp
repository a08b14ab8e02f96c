// The development service as a child process for tests of it through the real core: started with
// its state folder and further arguments, its published addresses waited for, the settings file
// that points probes at its catalogue, and a probe of the core signed into its own home folder.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mirvok/json_text.hpp"
#include "testing/build_paths.hpp"
#include "testing/dev_settings.hpp"
#include "testing/probe_process.hpp"
#include "testing/sanitizer_options.hpp"
#include "testing/wait_until.hpp"

extern char** environ;

namespace mirvok::testing {

// Ended with SIGTERM; its output goes to `log` (or nowhere).
class ServiceProcess {
  public:
    ServiceProcess(const std::filesystem::path& state, std::vector<std::string> arguments,
                   const std::filesystem::path& log = "/dev/null") {
        const std::string program = (bin_dir() / "mirvok-dev-service").string();
        arguments.insert(arguments.begin(), {program, "--state", state.string()});
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const std::string log_path = log.string();
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_path.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~ServiceProcess() { end(); }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;
    bool started() const { return pid_ > 0; }
    // Ends the service; true when it exited with 0.
    bool end() {
        if (pid_ <= 0) {
            return false;
        }
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(std::exchange(pid_, -1), &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

  private:
    pid_t pid_ = -1;
};

// How long a start may take: a fresh world is seeded first (a 4000 x 3000 photo made by FFmpeg, a
// PDF), which took over ten seconds on two cores busy with the screen tests.
inline constexpr std::chrono::milliseconds kServiceStartDeadline = std::chrono::seconds(60);

// The addresses the service publishes in its state folder once it listens; none when it did not
// within `wait`.
inline std::optional<JsonValue> published_addresses(
    const std::filesystem::path& state, std::chrono::milliseconds wait = kServiceStartDeadline) {
    const std::filesystem::path published = state / "service.json";
    wait_until([&] { return std::filesystem::exists(published); }, wait);
    auto addresses = parse_json_str(file_bytes(published));
    if (!addresses || !addresses->is_object()) {
        return std::nullopt;
    }
    return *addresses;
}

// Records a started service in its state folder as the run command records its own (its pid and
// the start time /proc gives it), so that the command joins it instead of starting one.
inline void record_for_run_command(const std::filesystem::path& state, pid_t pid) {
    std::istringstream stat(file_bytes("/proc/" + std::to_string(pid) + "/stat"));
    std::string rest((std::istreambuf_iterator<char>(stat)), {});
    rest = rest.substr(rest.rfind(") ") + 2);
    std::istringstream fields(rest);
    std::string start_time;
    for (int i = 0; i < 20 && fields >> start_time; ++i) {
    }
    std::ofstream(state / "pid") << pid << " " << start_time << "\n";
}

// The environment of the README's run command in a test: home, data and runtime folders under
// `root`, the development state in `dev`, a port chosen by the service and this build tree's
// programs. A test adds its own variables, such as the test status stream. No session bus
// listens at its address (a test may give one): without an address, libdbus would fork the
// many-threaded program to autolaunch one whenever Chromium connects, and under the address
// checker the forked child can wait forever on an allocator lock. The program loads no OpenGL
// driver and Qt Quick, which shows its web views, draws in software (GL is off in Chromium): the
// context Qt WebEngine would make at start brings a Mesa driver that is unloaded, with an
// allocation of its own, before the address checker's leak check looks at the exit.
inline std::map<std::string, std::string> run_command_environment(
    const std::filesystem::path& root, const std::filesystem::path& dev) {
    return {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root / "no-session-bus").string()},
            {"QT_XCB_GL_INTEGRATION", "none"},
            {"QT_QUICK_BACKEND", "software"},
            {"HOME", (root / "home").string()},
            {"XDG_DATA_HOME", (root / "share").string()},
            {"XDG_RUNTIME_DIR", (root / "run").string()},
            {"MIRVOK_DEV_DIR", dev.string()},
            {"MIRVOK_DEV_PORT", "0"},
            {"MIRVOK_PRESET", binary_dir().filename().string()}};
}

// The development settings with the service's catalogue and update storage, written to `file`;
// false when the development settings cannot be read.
inline bool write_service_settings(const std::filesystem::path& file, const JsonValue& addresses) {
    auto settings = parse_json_str(file_bytes(dev_settings_file()));
    if (!settings) {
        return false;
    }
    (*settings)["catalog_url"] = addresses.value("catalogue_url", "");
    (*settings)["update_storage_port"] = addresses.value("update_storage_port", 0);
    std::ofstream(file) << settings->dump();
    return true;
}

// A probe of the core with its own home folder `home` (and the sanitizers' options passed on).
inline std::unique_ptr<ProbeProcess> start_service_probe(const std::filesystem::path& home,
                                                         const std::filesystem::path& settings,
                                                         const JsonValue& addresses) {
    std::filesystem::create_directories(home / "share");
    std::map<std::string, std::string> env = {{"HOME", home.string()},
                                              {"XDG_DATA_HOME", (home / "share").string()},
                                              {"PATH", "/usr/bin:/bin"}};
    pass_sanitizer_options(env);
    // A load run starts twenty probes at once, and each would hold up to AddressSanitizer's
    // default 256 MB of freed memory in quarantine: 6.9 GB for the twenty at their peak, which
    // pushed a machine running two copies of the suite into swap. A sixteenth of it still catches
    // a use soon after a free; the probe's own tests run it with the default.
    if (const auto asan = env.find("ASAN_OPTIONS"); asan != env.end()) {
        asan->second += ":quarantine_size_mb=16";
    }
    return std::make_unique<ProbeProcess>(
        std::vector<std::string>{"--data-dir", (home / "data").string(), "--settings",
                                 settings.string(), "--ca-file", addresses.value("ca_file", "")},
        env, home / "stderr.txt");
}

}  // namespace mirvok::testing
