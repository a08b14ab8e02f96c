// Texts sent through the real worker over wss against the same texts through the real-time
// library alone, both to the development service on loopback, measured in the same run.
//
// One development service (`--load-accounts 1`) serves the whole run. Probe: a fresh
// mirvok-core-probe signs in load01 with its data directory on disk (under the temporary folder,
// or --data-root), then N texts go to the group g-load, 64 ahead of their acknowledgements;
// timed from the first request to the last accepted `MessageSent`. Library: the program's binding
// of libtazu.so (host transport over wss, no worker, no outbox, no store) signed in with a token
// from the service's REST sign-in, sends the same N texts with a window of W unacknowledged
// sends: 4, the worker's own limit, and 64, the probe's lead.
//
//   mirvok-probe-wss-bench [--texts N] [--probe-dir DIR] [--data-root DIR] [benchmark flags]
//
// DIR of --probe-dir holds the mirvok-core-probe to measure with its libraries (else the one
// beside this program), so that another build's probe runs against the same service and
// baseline.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mirvok-core/channel.hpp"
#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/http/im_endpoint.hpp"
#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/realtime/im_client.hpp"
#include "mirvok-core/vocabulary/kind_cast.hpp"
#include "mirvok/data_directory.hpp"
#include "mirvok/json_text.hpp"
#include "ratio_reporter.hpp"
#include "testing/build_paths.hpp"
#include "testing/child_process.hpp"
#include "testing/file_bytes.hpp"
#include "testing/text_lines.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using mirvok::JsonValue;

// The most texts requested from the probe but not yet reported as accepted.
constexpr int kProbeLead = 64;
// Bounds each wait of the set-up: the service publishing its addresses, the probe signing in and
// connecting, and the library connecting.
constexpr auto kStartWait = std::chrono::seconds(60);
// The longest gap allowed between two accepted texts, not a limit on the whole run.
constexpr auto kStallWait = std::chrono::seconds(30);

// An empty path means the option wasn't given: the probe is then looked for beside this program,
// and the data goes under the temporary folder.
struct Options {
    int texts = 3000;
    fs::path probe_dir;
    fs::path data_root;
};

// Filled by `take_options` at the start of main. `service()` reads the data root just once, when
// it is first called, so the options have to be in place before that.
Options& options() {
    static Options o;
    return o;
}

fs::path own_dir() {
    // The link names the running program's real file, so the result depends neither on the working
    // directory nor on how the program was called.
    return fs::read_symlink("/proc/self/exe").parent_path();
}

using mirvok::testing::file_bytes;

// Both sides count k from 1, so they send the same texts: "load01 #1", "load01 #2" and so on.
std::string text_of(int k) {
    return "load01 #" + std::to_string(k);
}

// Lines of a child's standard output, read as JSON as they come.
class LineReader {
  public:
    // The descriptor is borrowed: closing it is left to its owner, here the Child.
    explicit LineReader(int fd) : fd_(fd) {}
    // The lines read within `wait` (none at its end or at the end of the output).
    std::vector<JsonValue> read(std::chrono::milliseconds wait) {
        std::vector<JsonValue> lines;
        pollfd fd{fd_, POLLIN, 0};
        // A timeout and a failed poll both give an empty list and leave `ended_` unset, so the
        // caller simply asks again until its own deadline.
        if (::poll(&fd, 1, static_cast<int>(wait.count())) <= 0) {
            return lines;
        }
        char buffer[65536];
        // One read for each call, so `wait` bounds the call even when the child keeps writing. The
        // bytes may hold several lines or end in the middle of one, which is why the line splitter
        // is a member that lives on between calls.
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0) {
            // Sets the end of the output apart from a mere pause, as both return no lines; callers
            // check `ended()` to stop early.
            ended_ = true;
            return lines;
        }
        lines_.feed(std::string_view(buffer, static_cast<std::size_t>(got)),
                    [&](std::string_view text) {
                        // Text that isn't valid JSON is passed over, so stray output doesn't end
                        // the run.
                        if (auto line = mirvok::parse_json_str(text)) {
                            lines.push_back(std::move(*line));
                        }
                    });
        return lines;
    }
    bool ended() const { return ended_; }

  private:
    int fd_;
    mirvok::testing::TextLines lines_;
    bool ended_ = false;
};

// A child ended with SIGTERM (or SIGKILL when it does not end) when dropped.
class Child {
  public:
    // With `piped`, the parent writes the child's standard input and reads its output; without it,
    // the output goes to /dev/null and both descriptors stay -1. Standard error goes to the file
    // `err`, emptied first, in either case.
    Child(std::vector<std::string> args, std::vector<std::string> env, bool piped,
          const fs::path& err) {
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        // Close-on-exec keeps the parent's ends out of children: a child that inherited the write
        // end of its own input would never see that input end. When a pipe can't be made, `pid_`
        // stays -1 and `started()` is false.
        if (piped && (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)) {
            return;
        }
        std::vector<mirvok::testing::ChildStream> streams{
            {STDERR_FILENO, -1, err, O_WRONLY | O_CREAT | O_TRUNC}};
        if (piped) {
            streams.push_back({STDIN_FILENO, in[0]});
            streams.push_back({STDOUT_FILENO, out[1]});
        } else {
            streams.push_back({STDOUT_FILENO, -1, "/dev/null"});
        }
        pid_ = mirvok::testing::spawn_child(std::move(args), std::move(env), streams);
        // The parent drops its copies of the child's ends. While it still held the write end of
        // the output, reading would not reach an end after the child exits.
        if (piped) {
            ::close(in[0]);
            ::close(out[1]);
            input_ = in[1];
            output_ = out[0];
        }
    }
    // The input is closed first, so a child that reads it sees its end, and then comes SIGTERM.
    // The output stays open until the child has been reaped, so what it writes while stopping
    // doesn't meet a closed pipe. This can take up to 20 seconds.
    ~Child() {
        if (input_ >= 0) {
            ::close(input_);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            const auto deadline = Clock::now() + std::chrono::seconds(20);
            // With WNOHANG, 0 means still running. The child's pid, once it is reaped, or -1 on an
            // error ends the loop.
            while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (Clock::now() > deadline) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (output_ >= 0) {
            ::close(output_);
        }
    }
    // A copy would signal the same process and close the same descriptors a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    int output() const { return output_; }
    // Writes one request as one line of JSON; `dump()` escapes line breaks inside strings, so the
    // newline at the end is the only one. True means the whole line was written, not that the
    // child has accepted it: refusals come back as lines on its output. Call it only on a piped
    // child.
    bool request(const std::string& name, const JsonValue& args) {
        const std::string line = JsonValue{{"request", name}, {"args", args}}.dump() + "\n";
        return ::write(input_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

// The run's development service and what it published.
struct Service {
    // Holds the service's state and log, the settings and one directory for each probe, so main
    // clears all of it by removing this one.
    fs::path root;
    std::unique_ptr<Child> child;
    JsonValue addresses;
    fs::path settings;
};

Service* service() {
    // Runs once, on the first call. A failure is remembered as well: later calls return null at
    // once instead of trying again, and callers have to check for it.
    static const std::unique_ptr<Service> made = []() -> std::unique_ptr<Service> {
        auto s = std::make_unique<Service>();
        char pattern[] = "mirvok-probe-wss-XXXXXX";
        const fs::path base =
            options().data_root.empty() ? fs::temp_directory_path() : options().data_root;
        // `mkdtemp` replaces the six X's in place, so it needs a writable buffer, and afterwards
        // the string holds the directory's real name.
        std::string templ = (base / pattern).string();
        if (::mkdtemp(templ.data()) == nullptr) {
            return nullptr;
        }
        s->root = templ;
        const fs::path state = s->root / "service";
        s->child = std::make_unique<Child>(
            std::vector<std::string>{(own_dir() / "mirvok-dev-service").string(), "--state",
                                     state.string(), "--load-accounts", "1"},
            std::vector<std::string>{"PATH=/usr/bin:/bin"}, false, s->root / "service.log");
        // The file with the service's addresses is taken as the sign that it is up, and is looked
        // for every 20 ms until the deadline.
        const auto deadline = Clock::now() + kStartWait;
        while (!fs::exists(state / "service.json") && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        auto published = mirvok::parse_json_str(file_bytes(state / "service.json"));
        if (!s->child->started() || !published || !published->is_object()) {
            return nullptr;
        }
        s->addresses = std::move(*published);
        // The development settings point the probe's catalogue refresh at this service.
        auto settings = mirvok::parse_json_str(file_bytes(
            mirvok::testing::source_dir() / "testing/dev-settings/mirvok-settings.json"));
        // Without readable development settings the probe still gets a file, with just the two
        // entries set below.
        if (!settings) {
            settings = JsonValue::object();
        }
        (*settings)["catalog_url"] = s->addresses.value("catalogue_url", "");
        (*settings)["update_storage_port"] = s->addresses.value("update_storage_port", 0);
        s->settings = s->root / "settings.json";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a probe is started with it.
        std::ofstream(s->settings) << settings->dump();
        return s;
    }();
    return made.get();
}

std::string line_url() {
    // Dereferences `service()`, so call it only after checking that for null.
    return service()->addresses.value("line_url", "");
}

bool is_event(const JsonValue& line, const char* name) {
    // The object test has to come first, because `value()` throws on a JSON value that isn't an
    // object. A line without an event gives an empty name, which matches none.
    return line.is_object() && line.value("event", "") == name;
}

void BM_ProbeSendsOverWss(benchmark::State& state) {
    Service* s = service();
    if (s == nullptr) {
        state.SkipWithError("the development service did not start");
        return;
    }
    const int texts = options().texts;
    const fs::path probe_dir =
        options().probe_dir.empty() ? own_dir() : fs::absolute(options().probe_dir);
    // The id and kind 2 are also what the library's benchmark passes to `send`, so both sides
    // write to the same group.
    const JsonValue group{{"id", "g-load"}, {"kind", 2}};
    int run = 0;
    for (auto _ : state) {
        // A new number for each iteration gives the probe an empty data directory, so no store
        // from an earlier iteration is carried over.
        const fs::path home = s->root / ("probe-" + std::to_string(++run));
        fs::create_directories(home / "share");
        Child probe(
            {(probe_dir / "mirvok-core-probe").string(), "--data-dir", (home / "data").string(),
             "--settings", s->settings.string(), "--ca-file", s->addresses.value("ca_file", "")},
            {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "share").string(),
             "PATH=/usr/bin:/bin"},
            true, home / "stderr.txt");
        LineReader lines(probe.output());
        if (!probe.started() ||
            !probe.request("LoginWithPassword",
                           JsonValue::array({line_url(), "load01", "load-pass"}))) {
            state.SkipWithError("the probe did not start");
            return;
        }
        // The two events may come in either order, and each flag stays set once seen. Both are
        // needed before the timing starts, so that neither signing in nor connecting is measured.
        bool signed_in = false, online = false;
        for (auto deadline = Clock::now() + kStartWait;
             !(signed_in && online) && Clock::now() < deadline && !lines.ended();) {
            for (const JsonValue& line : lines.read(std::chrono::milliseconds(100))) {
                signed_in = signed_in || is_event(line, "LoggedIn");
                online = online || (is_event(line, "ConnectionState") && line["fields"][0] == 3);
            }
        }
        if (!signed_in || !online) {
            state.SkipWithError("the probe did not sign in and connect");
            return;
        }
        int requested = 0, accepted = 0;
        auto last_progress = Clock::now();
        const auto start = Clock::now();
        while (accepted < texts) {
            // Tops the lead up and then reads. With nothing accepted yet, texts 1 to 64 are
            // written and the loop stops at 64 - 0; when 10 are accepted, 65 to 74 follow. Near
            // the end `requested < texts` stops it, and only reading goes on.
            while (requested < texts && requested - accepted < kProbeLead) {
                if (!probe.request("SendText", JsonValue::array({group, text_of(++requested)}))) {
                    state.SkipWithError("the probe stopped reading");
                    return;
                }
            }
            for (const JsonValue& line : lines.read(std::chrono::milliseconds(100))) {
                if (is_event(line, "MessageSent")) {
                    // Only a `true` in this field counts as accepted. Anything else ends the
                    // benchmark, as a refused text would leave `accepted` short of `texts` for
                    // good.
                    if (line["fields"][3] != true) {
                        state.SkipWithError("a text was refused");
                        return;
                    }
                    ++accepted;
                    last_progress = Clock::now();
                } else if (line.contains("error")) {
                    state.SkipWithError("the probe refused a request");
                    return;
                }
            }
            // Each accepted text restarts the stall clock, so a long run is fine as long as no gap
            // exceeds kStallWait. The ended output is checked too, so a probe that exits doesn't
            // cost the full wait.
            if (lines.ended() || Clock::now() - last_progress > kStallWait) {
                state.SkipWithError("the sends stalled");
                return;
            }
        }
        // The benchmark is registered with manual time, so this is the only time it reports.
        // Starting the probe and signing in lie before `start`, and the probe's shutdown, in its
        // destructor, comes after this line.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * texts);
    // Labels the result with the folder that held the data, so runs with different data roots can
    // be told apart.
    state.SetLabel(fs::path(s->root).parent_path().string());
}

using mirvok::core::WorkerEvent;

// The library alone: the program's binding and host transport, signed in over REST.
void BM_LibrarySendsOverWss(benchmark::State& state) {
    Service* s = service();
    if (s == nullptr) {
        state.SkipWithError("the development service did not start");
        return;
    }
    const int texts = options().texts;
    // The benchmark's argument, 4 or 64: how many sends may be unacknowledged at a time.
    const int window = static_cast<int>(state.range(0));
    // The sign-in and the endpoint request go through this one client, in that order, since the
    // endpoint is fetched for the account signed in.
    mirvok::core::ApiClient rest;
    auto identity =
        mirvok::core::login_with_password(rest, line_url(), "load01", "load-pass", std::nullopt);
    if (!identity) {
        state.SkipWithError(("no sign-in: " + identity.error()).c_str());
        return;
    }
    auto endpoint = mirvok::core::fetch_own_im_endpoint(rest);
    if (!endpoint) {
        state.SkipWithError(("no real-time endpoint: " + endpoint.error()).c_str());
        return;
    }
    // The client gets the sending end; `take_events` reads what it reports from the other.
    auto [events_in, events] = mirvok::core::unbounded<std::unique_ptr<WorkerEvent>>();
    auto client = mirvok::core::realtime::ImClient::create(std::move(events_in));
    if (!client || !client->connect(*endpoint)) {
        state.SkipWithError("no real-time client");
        return;
    }
    // Counts over all iterations and is never reset; each iteration subtracts the value it started
    // from.
    int acks = 0;
    bool refused = false, online = false;
    // Drains the events queued so far without waiting for more, so the loops below call
    // `client->poll` first. `refused` stays set once any acknowledgement carries a reason other
    // than 1, while `online` follows the latest connection state and can turn false again.
    const auto take_events = [&] {
        while (auto event = events.try_receive()) {
            if (const auto* ack = mirvok::core::as<WorkerEvent::SendAck>(**event)) {
                ++acks;
                refused = refused || ack->reason != 1;
            } else if (const auto* change =
                           mirvok::core::as<WorkerEvent::ConnectionState>(**event)) {
                online = change->state == QV_STATE_CONNECTED;
                if (online && client->transport() != nullptr) {
                    client->transport()->mark_established();
                }
            }
        }
    };
    for (auto deadline = Clock::now() + kStartWait; !online && Clock::now() < deadline;) {
        client->poll(20);
        take_events();
    }
    if (!online) {
        state.SkipWithError("the library did not connect");
        return;
    }
    int sent_total = 0;
    for (auto _ : state) {
        // The base for this iteration's count: had an earlier one ended at 3,000 acknowledgements,
        // the 3,001st would count as the first here.
        const int first_ack = acks;
        int sent = 0;
        while (acks - first_ack < texts && !refused) {
            // With a window of 4, texts 1 to 4 go out at once, and each acknowledgement then makes
            // room for one more.
            while (sent < texts && sent - (acks - first_ack) < window) {
                // 32 hexadecimal digits and the terminating zero: a constant half, then a running
                // half. `sent_total` isn't reset between iterations, so no number comes twice
                // within this loop.
                char number[33];
                std::snprintf(number, sizeof number, "%016x%016x", 0x7eb0u, ++sent_total);
                if (!client->send("g-load", 2, text_of(++sent),
                                  mirvok::core::realtime::SendContent::Text,
                                  std::string_view(number), 1)) {
                    state.SkipWithError("a send was refused");
                    return;
                }
            }
            client->poll(20);
            take_events();
        }
        if (refused) {
            state.SkipWithError("a text was refused");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * texts);
}

// An iteration is already a whole run of N texts with a new probe, so one is enough. Manual time
// makes the library use what SetIterationTime was given.
BENCHMARK(BM_ProbeSendsOverWss)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Wall time is used because the sends spend much of their time waiting on the service, which CPU
// time would leave out. These settings also become part of the benchmark's name, such as
// "/4/iterations:1/real_time", which main spells out.
BENCHMARK(BM_LibrarySendsOverWss)
    ->Arg(4)
    ->Arg(64)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Takes this program's own flags out of argv, leaving the benchmark library's.
bool take_options(int& argc, char** argv) {
    // Entry 0, the program's name, stays. Other flags move down over the ones taken out: "prog
    // --texts 500 --benchmark_filter=X" leaves two entries, the name and the filter.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        // Only the form with a separate value is recognised; "--texts=500" matches none of these
        // and is left for the benchmark library.
        const bool ours = flag == "--texts" || flag == "--probe-dir" || flag == "--data-root";
        if (!ours) {
            argv[kept++] = argv[i];
            continue;
        }
        if (i + 1 >= argc) {
            return false;
        }
        const char* value = argv[++i];
        if (flag == "--texts") {
            options().texts = std::atoi(value);
            // `atoi` gives 0 for text that isn't a number, so this rejects such values along with
            // zero and negative ones.
            if (options().texts < 1) {
                return false;
            }
        } else if (flag == "--probe-dir") {
            options().probe_dir = value;
        } else {
            options().data_root = value;
        }
    }
    argc = kept;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!take_options(argc, argv)) {
        std::fprintf(stderr,
                     "usage: mirvok-probe-wss-bench [--texts N] [--probe-dir DIR] "
                     "[--data-root DIR] [benchmark flags]\n");
        return 2;
    }
    // The REST sign-in of the baseline keeps its device id in a data directory of its own.
    char pattern[] = "/tmp/mirvok-probe-wss-library-XXXXXX";
    // Has to come before the first REST sign-in, which keeps its device id in this directory.
    if (::mkdtemp(pattern) == nullptr || !mirvok::set_portable_data_directory(fs::path(pattern))) {
        return 1;
    }
    // Starts the service here, before any benchmark runs, because its CA file has to be known for
    // the environment variable below.
    Service* s = service();
    if (s != nullptr) {
        // HTTPS and WSS of the baseline trust the service's development CA.
        ::setenv("SSL_CERT_FILE", s->addresses.value("ca_file", "").c_str(), 1);
    }
    // The names must match the registered ones with their suffixes, so a change to the iterations,
    // the window arguments or the kind of time has to be repeated here. The probe is paired with
    // each of the two windows.
    const int status =
        mirvok::bench::run_with_ratios(argc, argv,
                                       {{"BM_ProbeSendsOverWss/iterations:1/manual_time",
                                         "BM_LibrarySendsOverWss/4/iterations:1/real_time"},
                                        {"BM_ProbeSendsOverWss/iterations:1/manual_time",
                                         "BM_LibrarySendsOverWss/64/iterations:1/real_time"}});
    if (s != nullptr) {
        // Stops the service and waits for it to exit before its directory is removed, so it no
        // longer writes there.
        s->child.reset();
        std::error_code ignored;
        fs::remove_all(s->root, ignored);
    }
    // With an error code `remove_all` doesn't throw, so files left behind don't change the exit
    // status.
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    return status;
}
