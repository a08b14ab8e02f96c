// Start-up of the real program as a portable copy under an X server (run it under xvfb-run):
// from the process start to its sign-in window shown (xdotool sees it mapped, asked every 5 ms
// and so a few milliseconds late at most), with the line
// catalogue downloaded over HTTPS from the loopback service at start, and the program's peak
// resident memory at that moment. Baseline: the same copy's "--check-runtime" (process start,
// both libraries bound, a store opened on ":memory:", exit). Median of 5 starts each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ratio_reporter.hpp"
#include "rest_service_child.hpp"
#include "testing/child_process.hpp"
#include "testing/dev_settings.hpp"
#include "testing/program_copy.hpp"
#include "testing/signed_catalog.hpp"
#include "testing/temp_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kCataloguePath = "/chat-config/chat-lines.json";

struct Setup {
    mirvok::testing::TempDir dir;
    std::unique_ptr<mirvok::testing::PortableProgram> program;
    int runs = 0;
};

Setup* setup = nullptr;

// The environment of the benchmark's own process with the copy's folders in place.
std::vector<std::string> child_environment(const fs::path& runtime) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (!entry.starts_with("XDG_RUNTIME_DIR=") && !entry.starts_with("XDG_DATA_HOME=") &&
            !entry.starts_with("MIRVOK_INSTALL_SMOKE=")) {
            env.push_back(entry);
        }
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    env.push_back("XDG_DATA_HOME=" + (setup->dir.path() / "share").string());
    return env;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    return mirvok::testing::spawn_child(args, env, {{STDOUT_FILENO}, {STDERR_FILENO}});
}

int wait_for(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double peak_rss_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) * 1024.0;
        }
    }
    return 0;
}

fs::path fresh_runtime() {
    const fs::path runtime = setup->dir.path() / ("run-" + std::to_string(++setup->runs));
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    return runtime;
}

void BM_SignInWindowShown(benchmark::State& state) {
    double peak = 0;
    for (auto _ : state) {
        const auto env = child_environment(fresh_runtime());
        const auto start = Clock::now();
        const pid_t program = spawn({setup->program->program().string()}, env);
        // xdotool's own --sync looks only twice a second: it is asked again every 5 ms instead.
        bool shown = false;
        while (program > 0 && !shown && Clock::now() - start < std::chrono::seconds(10)) {
            const pid_t look =
                spawn({"xdotool", "search", "--onlyvisible", "--name", "^MIRVOK$"}, env);
            shown = look > 0 && wait_for(look) == 0;
            if (!shown) {
                ::usleep(5000);
            }
        }
        if (!shown) {
            state.SkipWithError("the window did not show (is an X server running?)");
            ::kill(program, SIGKILL);
            wait_for(program);
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        peak = peak_rss_bytes(program);
        ::kill(program, SIGTERM);
        wait_for(program);
    }
    state.counters["peak_rss_mib"] = peak / (1 << 20);
}

void BM_CheckRuntime(benchmark::State& state) {
    for (auto _ : state) {
        const auto env = child_environment(fresh_runtime());
        const auto start = Clock::now();
        const pid_t program = spawn({setup->program->program().string(), "--check-runtime"}, env);
        if (program < 0 || wait_for(program) != 0) {
            state.SkipWithError("the runtime check failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

BENCHMARK(BM_CheckRuntime)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignInWindowShown)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The service forks before any thread starts; the CA's bundle is the only trust anchor.
    auto ca = mirvok::bench::trusted_test_ca();
    mirvok::bench::ApiStoragePorts ports;
    const pid_t service = mirvok::bench::start_service_child(ports, [&](const auto& ready) {
        mirvok::testing::FakeRestService rest({mirvok::bench::localhost_tls(*ca)});
        const std::string base = rest.url(mirvok::testing::RestOrigin::Api);
        mirvok::testing::RestReply reply;
        reply.body = mirvok::testing::signed_catalog(
            {{"主线路", base + "/v1"},
             {"备用线路", "https://localhost:" +
                              std::to_string(rest.port(mirvok::testing::RestOrigin::Api)) + "/v1"}},
            {{"测试线路", "https://127.0.0.1:9/v1"}});
        rest.script(mirvok::testing::RestOrigin::Api, "GET", kCataloguePath, reply);
        ready({rest.port(mirvok::testing::RestOrigin::Api), 0});
    });
    Setup own;
    setup = &own;
    own.program = std::make_unique<mirvok::testing::PortableProgram>(
        own.dir.path() / "app", mirvok::testing::dev_settings_file());
    std::ofstream(own.program->data() / "login-catalog.txt")
        << "https://127.0.0.1:" << ports.api << kCataloguePath;

    mirvok::bench::RatioReporter reporter(std::vector<mirvok::bench::Ratio>{
        {"BM_SignInWindowShown/iterations:1/repeats:5/manual_time",
         "BM_CheckRuntime/iterations:1/repeats:5/manual_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    setup = nullptr;
    mirvok::bench::stop_service_child(service);
    return 0;
}
