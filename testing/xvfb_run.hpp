// Driving the real program under an X server of its own. `XvfbScreen::start` runs xvfb-run -a
// (it picks a free display, so runs side by side share the machine; two that pick the same one at
// once are told apart by the authority file, and the loser starts again) with a script that
// reports the display and its authority file and then holds the server until its standard input
// closes (the screen's destruction, or the test's own end). On it the test starts programs with
// exactly the environment it gives, drives them with xdotool, waits with deadlines for their
// windows and their test status lines, and pictures them with ImageMagick's import once the picture
// has settled (the looks are compared here and only the settled one is written as a PNG).
// `XvfbProgram` is one portable copy of the program on the screen with its status file.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "testing/child_process.hpp"
#include "testing/file_bytes.hpp"
#include "testing/test_status.hpp"
#include "testing/wait_until.hpp"
#include "testing/xvfb_pictures.hpp"

namespace mirvok::testing {

using namespace std::chrono_literals;

inline bool has_xvfb_tools() {
    return std::system(
               "command -v xvfb-run > /dev/null && command -v xdotool > /dev/null && "
               "command -v import > /dev/null") == 0;
}

// How long a loaded machine may take to start a program, show a window or reach a state.
inline constexpr std::chrono::milliseconds kXvfbDeadline = 60s;

// Ends a started program: SIGTERM, then its exit status as `std::system` gives it.
inline int end_program(pid_t pid) {
    if (pid <= 0) {
        return -1;
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// A started program the scope owns, ended with it.
struct ScopedProgram {
    explicit ScopedProgram(pid_t started) : pid(started) {}
    ScopedProgram(const ScopedProgram&) = delete;
    ScopedProgram& operator=(const ScopedProgram&) = delete;
    ~ScopedProgram() { end_program(pid); }
    pid_t pid;
};

// Whether the file holds `text`, waiting up to `deadline` (a service's log, for example).
inline bool wait_for_file_text(const std::filesystem::path& file, const std::string& text,
                               std::chrono::milliseconds deadline = kXvfbDeadline) {
    return wait_until([&] { return file_bytes(file).find(text) != std::string::npos; }, deadline,
                      50ms);
}

// The environment of a program copy whose home, data and runtime folders are under `dir` (the
// runtime one made private) and which trusts only the certificates in `ca_bundle`.
inline std::map<std::string, std::string> program_environment(
    const std::filesystem::path& dir, const std::filesystem::path& ca_bundle) {
    std::filesystem::create_directories(dir / "run");
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir / "no-certs");
    return {{"HOME", (dir / "home").string()},
            {"XDG_DATA_HOME", (dir / "share").string()},
            {"XDG_RUNTIME_DIR", (dir / "run").string()},
            {"SSL_CERT_FILE", ca_bundle.string()},
            {"SSL_CERT_DIR", (dir / "no-certs").string()}};
}

// Whether a status file has grown since this call: the program it names wrote a line.
inline std::function<bool()> status_written_since(const std::filesystem::path& status) {
    const auto size_of = [status] {
        std::error_code error;
        const auto size = std::filesystem::file_size(status, error);
        return error ? std::uintmax_t{0} : size;
    };
    return [size_of, before = size_of()] { return size_of() > before; };
}

class XvfbScreen {
  public:
    // The screen, or none when no server came up; `work` holds its files.
    static std::unique_ptr<XvfbScreen> start(const std::filesystem::path& work,
                                             const std::string& geometry = "1280x800x24") {
        std::filesystem::create_directories(work);
        const std::filesystem::path script = work / "hold-screen.sh";
        std::ofstream(script) << "printf '%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" > \"$1.tmp\"\n"
                              << "mv \"$1.tmp\" \"$1\"\n"
                              << "cat > /dev/null\n";
        // Two runs starting at once may pick the same free display; the loser starts again.
        for (int attempt = 0; attempt < 10; ++attempt) {
            auto screen = std::unique_ptr<XvfbScreen>(new XvfbScreen(work));
            if (screen->launch_server(script, geometry)) {
                return screen;
            }
        }
        return nullptr;
    }

    XvfbScreen(const XvfbScreen&) = delete;
    XvfbScreen& operator=(const XvfbScreen&) = delete;
    ~XvfbScreen() { stop_server(); }

    // DISPLAY and XAUTHORITY of the screen.
    const std::map<std::string, std::string>& display_env() const { return display_env_; }

    // Starts `args` on the screen with `env` and the display, its output into `log`.
    pid_t launch(std::vector<std::string> args, std::map<std::string, std::string> env,
                 const std::filesystem::path& log) const {
        env.insert(display_env_.begin(), display_env_.end());
        return spawn_child(std::move(args), environment_entries(env),
                           {{STDIN_FILENO},
                            {STDOUT_FILENO, -1, log, O_WRONLY | O_CREAT | O_APPEND},
                            {STDERR_FILENO, -1, log, O_WRONLY | O_CREAT | O_APPEND}});
    }

    // Runs a shell command against the screen (xdotool, import); its exit status.
    int x(const std::string& command) const {
        return std::system((prefix_ + command + " > /dev/null 2>&1").c_str());
    }
    // Its standard output.
    std::string x_output(const std::string& command) const {
        return command_output(command).value_or(std::string());
    }

    // The id of a window named "MIRVOK" other than `other_than`; empty when none came within
    // `deadline`. Given `started` (a cheap sign that the program is up, such as a status line
    // written), the screen is asked only every half second until the sign holds, and then at
    // once: each ask starts a tool, and a sanitized program takes seconds to start.
    std::string wait_for_window(const std::string& other_than = "",
                                std::chrono::milliseconds deadline = kXvfbDeadline,
                                const std::function<bool()>& started = {}) const {
        std::string found;
        bool up = !started;
        auto next_ask = std::chrono::steady_clock::now();
        wait_until(
            [&] {
                const bool was_up = up;
                up = up || started();
                const auto now = std::chrono::steady_clock::now();
                if (now < next_ask && (was_up || !up)) {
                    return false;
                }
                next_ask = now + (up ? 50ms : 500ms);
                std::string ids = x_output("xdotool search --name '^MIRVOK$'");
                for (std::size_t at = 0; at < ids.size();) {
                    const std::size_t end = ids.find('\n', at);
                    std::string id = ids.substr(at, end - at);
                    if (!id.empty() && id != other_than) {
                        found = id;
                        return true;
                    }
                    at = end == std::string::npos ? ids.size() : end + 1;
                }
                return false;
            },
            deadline, 10ms);
        return found;
    }

    // Runs `launch`, which starts a copy of the program writing to `status`, and waits for its
    // window (other than `beside`), moved to (`left`, `top`); empty when none came.
    std::string open_window(const std::function<void()>& launch,
                            const std::filesystem::path& status, const std::string& beside,
                            int left, int top) const {
        const auto written = status_written_since(status);
        launch();
        std::string window = wait_for_window(beside, kXvfbDeadline, written);
        if (!window.empty()) {
            x("xdotool windowmove " + window + " " + std::to_string(left) + " " +
              std::to_string(top));
        }
        return window;
    }

    // Starts openbox on the screen with `env` and waits until it manages the screen (full-screen
    // windows and activation need a window manager); its pid, or -1 (ended) when it did not come.
    pid_t start_window_manager(const std::map<std::string, std::string>& env,
                               const std::filesystem::path& log) const {
        const pid_t pid = launch({"openbox"}, env, log);
        if (pid <= 0) {
            return -1;
        }
        const bool managed = wait_until(
            [&] {
                return x_output("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
                       std::string::npos;
            },
            kXvfbDeadline, 50ms);
        if (!managed) {
            end_program(pid);
            return -1;
        }
        return pid;
    }

    // Gives the window the keyboard (without a window manager nothing else does).
    void focus(const std::string& window) const {
        if (x("xdotool windowactivate --sync " + window) != 0) {
            x("xdotool windowfocus --sync " + window);
        }
    }
    void click(const std::string& window, int left, int top) const {
        x("xdotool mousemove --window " + window + " " + std::to_string(left) + " " +
          std::to_string(top) + " click 1");
    }
    // Types the text (no quote in it) key by key.
    void type(const std::string& text) const { x("xdotool type --delay 30 '" + text + "'"); }
    // xdotool key names, pressed in order.
    void keys(const std::string& names) const { x("xdotool key --delay 30 " + names); }

    // Pictures the window ("root": the screen) into `path` once two looks in a row are the
    // same but for a turning spinner or a blinking text cursor, so the paint that follows a
    // status line has reached the screen; false (with the last look) when they did not settle
    // within the deadline.
    bool picture(const std::string& window, const std::filesystem::path& path,
                 std::chrono::milliseconds deadline = kXvfbDeadline) const {
        QImage before;
        QImage now;
        const bool settled = wait_until(
            [&] {
                std::optional<QImage> taken = look(window);
                if (!taken) {
                    return false;
                }
                before = std::exchange(now, std::move(*taken));
                return !before.isNull() && before.size() == now.size() &&
                       differing_pixels(before, now, now.rect()) <= kUnsettledPixels;
            },
            deadline, 50ms);
        // Unsettled, the last look is kept all the same, to show what kept changing.
        if (!now.isNull()) {
            // zlib's fastest level: a screen's PNG in a fraction of the default's time.
            now.save(QString::fromStdString(path.string()), "PNG", kFastPngQuality);
        }
        return settled;
    }

    // Pictures the window ("root": the screen) into `path` until the picture passes `test`;
    // false when none did within the deadline (the last picture is kept, showing what did not).
    bool picture_until(const std::string& window, const std::filesystem::path& path,
                       const std::function<bool(const QImage&)>& test) const {
        return wait_until(
            [&] {
                picture(window, path, std::chrono::seconds(5));
                return test(QImage(QString::fromStdString(path.string())));
            },
            kXvfbDeadline);
    }

    // The geometry line xdotool prints for the window ("Geometry: 1080x700").
    std::string geometry(const std::string& window) const {
        const std::string text = x_output("xdotool getwindowgeometry " + window);
        const std::size_t at = text.find("Geometry: ");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    }

    // More differing pixels than a spinner's square and a text cursor cover.
    static constexpr int kUnsettledPixels = 600;

  private:
    // QImage's PNG quality that picks zlib's fastest compression.
    static constexpr int kFastPngQuality = 85;

    // The window's pixels now, as import gives them (8-bit PPM on its standard output); none
    // when it could not take them.
    std::optional<QImage> look(const std::string& window) const {
        int status = -1;
        const std::optional<std::string> ppm =
            command_output("import -window " + window + " -depth 8 ppm:-", &status);
        if (!ppm || status != 0) {
            return std::nullopt;
        }
        QImage image;
        if (!image.loadFromData(QByteArray::fromRawData(ppm->data(), static_cast<int>(ppm->size())),
                                "PPM")) {
            return std::nullopt;
        }
        return image;
    }

    // A command's standard output (and its exit status); none when it could not be run.
    std::optional<std::string> command_output(const std::string& command,
                                              int* status = nullptr) const {
        FILE* pipe = ::popen((prefix_ + command + " 2>/dev/null").c_str(), "r");
        if (!pipe) {
            return std::nullopt;
        }
        std::string out;
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        const int ended = ::pclose(pipe);
        if (status) {
            *status = ended;
        }
        return out;
    }

    explicit XvfbScreen(std::filesystem::path work) : work_(std::move(work)) {}

    bool launch_server(const std::filesystem::path& script, const std::string& geometry) {
        const std::filesystem::path reported = work_ / "display.txt";
        std::filesystem::remove(reported);
        int hold[2];
        if (::pipe2(hold, O_CLOEXEC) != 0) {
            return false;
        }
        // -noreset: by default the server resets each time its last client leaves, and a client
        // connecting during the reset is refused ("could not connect to display").
        server_ = spawn_child({"xvfb-run", "-a", "-s", "-noreset -screen 0 " + geometry, "sh",
                               script.string(), reported.string()},
                              environment_entries({{"PATH", "/usr/bin:/bin:/usr/local/bin"}}),
                              {{STDIN_FILENO, hold[0]},
                               {STDOUT_FILENO, -1, work_ / "xvfb.log", O_WRONLY | O_CREAT},
                               {STDERR_FILENO, -1, work_ / "xvfb.log", O_WRONLY | O_CREAT}});
        ::close(hold[0]);
        hold_ = hold[1];
        if (server_ <= 0) {
            return false;
        }
        bool ended = false;
        const bool up = wait_until(
            [&] {
                int status = 0;
                ended = ::waitpid(server_, &status, WNOHANG) == server_;
                return ended || std::filesystem::exists(reported);
            },
            kXvfbDeadline, 20ms);
        if (ended) {
            server_ = -1;
        }
        if (!up || ended) {
            stop_server();
            return false;
        }
        const std::string text = file_bytes(reported);
        const std::size_t line = text.find('\n');
        display_env_ = {
            {"DISPLAY", text.substr(0, line)},
            {"XAUTHORITY", text.substr(line + 1, text.find('\n', line + 1) - line - 1)}};
        prefix_ = "DISPLAY='" + display_env_["DISPLAY"] + "' XAUTHORITY='" +
                  display_env_["XAUTHORITY"] + "' ";
        // Two runs may both pick a display: the loser's server fails and its script still runs,
        // on the winner's display, which may even let it in and then go with the winner. The
        // display is ours only when its lock names the server our xvfb-run started.
        if (!display_is_ours() || x("xdotool getdisplaygeometry") != 0) {
            stop_server();
            return false;
        }
        return true;
    }

    // The X server holding the display's lock file is a child of our xvfb-run.
    bool display_is_ours() const {
        const std::string display = display_env_.at("DISPLAY");
        const std::size_t colon = display.rfind(':');
        if (colon == std::string::npos) {
            return false;
        }
        const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
        const std::string lock = file_bytes("/tmp/.X" + number + "-lock");
        const pid_t holder = static_cast<pid_t>(std::atol(lock.c_str()));
        if (holder <= 0) {
            return false;
        }
        // /proc/<pid>/stat: "pid (name) state ppid ..."; the name may hold spaces.
        const std::string stat = file_bytes("/proc/" + std::to_string(holder) + "/stat");
        const std::size_t name_end = stat.rfind(')');
        if (name_end == std::string::npos) {
            return false;
        }
        int parent = 0;
        return std::sscanf(stat.c_str() + name_end + 1, " %*c %d", &parent) == 1 &&
               parent == server_;
    }

    // Closing the script's input ends it, and xvfb-run then ends the server.
    void stop_server() {
        if (hold_ >= 0) {
            ::close(hold_);
            hold_ = -1;
        }
        if (server_ > 0) {
            int status = 0;
            while (::waitpid(server_, &status, 0) < 0 && errno == EINTR) {
            }
            server_ = -1;
        }
    }

    std::filesystem::path work_;
    pid_t server_ = -1;
    int hold_ = -1;
    std::map<std::string, std::string> display_env_;
    std::string prefix_;
};

// One portable copy of the program started on the screen with `env`, PATH and its test status
// file; `window` is its window once it showed (empty when none came). The destructor ends it.
class XvfbProgram {
  public:
    XvfbProgram(const XvfbScreen& screen, const std::filesystem::path& program,
                std::map<std::string, std::string> env, const std::filesystem::path& work,
                const std::string& other_window = "")
        : status(work / "status.jsonl"), screen_(screen) {
        env["PATH"] = "/usr/bin:/bin:/usr/local/bin";
        env["MIRVOK_TEST_STATUS"] = status.path().string();
        const auto written = status_written_since(status.path());
        pid_ = screen.launch({program.string()}, std::move(env), work / "program.log");
        if (pid_ > 0) {
            window = screen.wait_for_window(other_window, kXvfbDeadline, written);
        }
    }
    XvfbProgram(const XvfbProgram&) = delete;
    XvfbProgram& operator=(const XvfbProgram&) = delete;
    ~XvfbProgram() { end(); }

    // Ends the program; its exit status as `std::system` gives it (-1 once ended).
    int end() {
        const int status_code = end_program(pid_);
        pid_ = -1;
        return status_code;
    }

    // Waits for a status line of the program that satisfies `predicate`.
    std::optional<TestStatus> wait_for_status(
        const std::function<bool(const TestStatus&)>& predicate,
        std::chrono::milliseconds deadline = kXvfbDeadline) {
        return status.wait_for(predicate, deadline);
    }

    // Clicks into the sign-in window's account field and types the account, Tab, the password
    // and Enter.
    void type_sign_in(const std::string& account = "ann",
                      const std::string& password = "secret-pw") const {
        screen_.click(window, 190, 243);
        screen_.type(account);
        screen_.keys("Tab");
        screen_.type(password);
        screen_.keys("Return");
    }

    std::string window;
    TestStatusFile status;

  private:
    const XvfbScreen& screen_;
    pid_t pid_ = -1;
};

// The sign-in window is up: its lines are known and probed.
inline bool sign_in_ready(const TestStatus& s) {
    return !s.value("signed_in", true) && !s["sign_in"].value("catalogue_pending", true) &&
           !s["sign_in"].value("probing", true);
}

// The sign-in window is up without a line: on a busy machine the program's start-up download of
// the line catalogue can run past its 2.5 s, and the program asks again only at its next start.
inline bool lineless(const TestStatus& s) {
    return sign_in_ready(s) && s["sign_in"].value("lines", 0u) == 0;
}

// Starts a program (`start`: false when its window did not come) and waits for its sign-in
// window; a start that comes up lineless is ended (`end`) and made again, as its user would,
// three starts at the most. A lineless start's lines are moved aside ("<file>-lineless-N"), so
// that `status` reads the next start's alone. The sign-in window's line; none when no window or
// no sign-in window came.
inline std::optional<TestStatus> start_signed_out(TestStatusFile& status,
                                                  const std::function<bool()>& start,
                                                  const std::function<void()>& end) {
    constexpr int kStarts = 3;
    for (int made = 1;; ++made) {
        if (!start()) {
            return std::nullopt;
        }
        std::optional<TestStatus> ready = status.wait_for(sign_in_ready, kXvfbDeadline);
        if (!ready || !lineless(*ready) || made == kStarts) {
            return ready;
        }
        end();
        const std::filesystem::path path = status.path();
        std::filesystem::rename(path, path.string() + "-lineless-" + std::to_string(made));
        status = TestStatusFile(path);
        std::fprintf(stderr, "%s: the sign-in window came up without a line; started again\n",
                     path.filename().c_str());
    }
}

// The workspace shows the signed-in account's conversations in its 1080 × 700 window.
inline bool workspace_shown(const TestStatus& s) {
    return s.value("signed_in", false) && s["window"] == TestStatus::array({1080, 700});
}

// The workspace is shown, its real-time line is connected and its list holds `rows` or more.
inline bool workspace_connected(const TestStatus& s, std::size_t rows = 0) {
    return workspace_shown(s) && s.value("connection", 0) == 3 &&
           (rows == 0 || s["rows"].size() >= rows);
}

// Focuses the sign-in window, types the account into its account field, Tab and the password,
// and clicks its sign-in button.
inline void sign_in_with_password(const XvfbScreen& screen, const std::string& window,
                                  const std::string& account, const std::string& password) {
    screen.focus(window);
    screen.click(window, 190, 243);
    screen.type(account);
    screen.keys("Tab");
    screen.type(password);
    screen.click(window, 190, 338);
}

}  // namespace mirvok::testing
