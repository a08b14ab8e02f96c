// mirvok-core-probe: the real worker with no window, driven over standard input and reporting on
// standard output, for checks from outside the process and for reproducing core faults by hand.
//
//   mirvok-core-probe --data-dir DIR [--settings FILE] [--ca-file PEM]
//
// DIR is the portable data directory (nothing outside it is written but the data-protection key
// folder under $XDG_DATA_HOME). FILE is the program settings file of the start-up (catalogue
// address and keys for the line-catalogue refresh, the backup-line pin), else the one beside the
// probe; the sign-out reads its token prefix from the one beside the probe in either case. PEM
// is a further trust anchor for HTTPS and WSS beside the system's store; verification is never
// switched off.
//
// Input: one JSON object per line, {"request": NAME, "args": [...]}, NAME a request kind's name
// and the args its fields in order (see field_json.hpp for the forms). A line that does not read
// gives {"error": TEXT, "line": N} and nothing else; so does a request the worker refuses.
// Output: one line per worker event, {"event": NAME, "kind": NUMBER, "fields": [...]}.
// End of input, {"request": "Shutdown"} or SIGTERM: the drafts are saved, the worker shuts down
// as the tray's exit does, {"exit": 0} is printed and the probe exits 0.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "mirvok-core/http/execute.hpp"
#include "mirvok-core/settings.hpp"
#include "mirvok-core/worker/line_catalog.hpp"
#include "mirvok-core/worker/process_exit.hpp"
#include "mirvok-core/worker/worker.hpp"
#include "mirvok/data_directory.hpp"
#include "testing/probe/probe_lines.hpp"

namespace {

namespace fs = std::filesystem;
using namespace mirvok;

constexpr std::string_view kUsage =
    "usage: mirvok-core-probe --data-dir DIR [--settings FILE] [--ca-file PEM]\n";
constexpr auto kThreadsEndWait = std::chrono::seconds(10);

struct Options {
    fs::path data_dir;
    std::optional<fs::path> settings;
    std::optional<fs::path> ca_file;
};

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    bool have_data_dir = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        const fs::path value = argv[++i];
        if (flag == "--data-dir") {
            options.data_dir = value;
            have_data_dir = true;
        } else if (flag == "--settings") {
            options.settings = value;
        } else if (flag == "--ca-file") {
            options.ca_file = value;
        } else {
            return std::nullopt;
        }
    }
    if (!have_data_dir) {
        return std::nullopt;
    }
    return options;
}

// Standard output is shared by the event printer and the input loop: whole lines only.
class Output {
  public:
    void line(const std::string& text) {
        std::lock_guard lock(mutex_);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

  private:
    std::mutex mutex_;
};

int fail_start(const std::string& text) {
    std::fprintf(stderr, "mirvok-core-probe: %s\n", text.c_str());
    return 2;
}

// Input lines until end of input, "Shutdown" or SIGTERM (read from `signals`).
// What the requests read keep by view lives in `arena`, which outlives the worker.
void serve_input(core::WorkerHandle& worker, Output& out, int signals, probe::ReadArena& arena) {
    std::string pending;
    std::size_t line_number = 0;
    const auto serve_line = [&](std::string_view line) {
        ++line_number;
        auto request = probe::read_request_line(line, arena);
        if (!request) {
            out.line(probe::error_line(request.error(), line_number));
            return true;
        }
        if (!*request) {
            return false;  // Shutdown
        }
        if (!worker.submit(std::move(*request))) {
            out.line(probe::error_line(core::kWorkerBusyText, line_number));
        }
        return true;
    };
    char buffer[4096];
    while (true) {
        pollfd fds[] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (!pending.empty()) {
                serve_line(pending);
            }
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
             start = end + 1) {
            std::string_view line(pending.data() + start, end - start);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            if (!serve_line(line)) {
                return;
            }
        }
        pending.erase(0, start);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::fputs(kUsage.data(), stderr);
        return 2;
    }
    // SIGTERM is taken through a descriptor by the input loop; no thread started later sees it.
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
    const int signals = ::signalfd(-1, &terminate, SFD_CLOEXEC);
    if (signals < 0) {
        return fail_start("no signal descriptor");
    }
    ::signal(SIGPIPE, SIG_IGN);

    core::keep_shared_state_until_exit();
    std::error_code error;
    const fs::path data_dir = fs::absolute(options->data_dir, error);
    if (error) {
        return fail_start(error.message());
    }
    if (auto set = set_portable_data_directory(data_dir); !set) {
        return fail_start(set.error().message);
    }
    if (options->ca_file) {
        // OpenSSL's default paths are the system's folder and one file: the file becomes the
        // extra anchor and the folder still holds the system's store.
        const fs::path ca = fs::absolute(*options->ca_file, error);
        if (error || !fs::is_regular_file(ca, error)) {
            return fail_start("cannot read the CA file " + options->ca_file->string());
        }
        ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
    }
    const core::Settings settings =
        options->settings ? core::load_settings_file(*options->settings) : core::program_settings();
    if (settings.backup_key_pin) {
        core::provide_backup_key_pin(*settings.backup_key_pin);
    }
    if (!core::is_install_smoke_test()) {
        core::refresh_line_catalog_at_startup(settings);
    }

    Output out;
    probe::ReadArena arena;
    core::StartedWorker worker = core::start_worker_factory();
    std::atomic<bool> draining{false};
    std::thread printer([&out, &draining, events = std::move(worker.events)]() mutable {
        while (true) {
            auto event = events.receive_until(std::chrono::steady_clock::now() +
                                              std::chrono::milliseconds(100));
            if (event) {
                out.line(probe::event_line(**event));
            } else if (event.error() == core::ReceiveError::Ended || draining.load()) {
                break;
            }
        }
        while (auto event = events.try_receive()) {
            out.line(probe::event_line(**event));
        }
    });

    serve_input(*worker.handle, out, signals, arena);

    if (auto saved = worker.handle->save_drafts({}); !saved) {
        std::fprintf(stderr, "mirvok-core-probe: drafts not saved: %s\n", saved.error().c_str());
    }
    worker.handle->shutdown();
    worker.handle.reset();
    worker.threads->wait_until_none(std::chrono::steady_clock::now() + kThreadsEndWait);
    draining = true;
    printer.join();
    out.line(R"({"exit":0})");
    ::close(signals);
    return 0;
}
