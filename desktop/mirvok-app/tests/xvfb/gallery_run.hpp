// The README's run command on an Xvfb screen of its own, as the gallery tests use it: the
// development service and a portable copy in a temporary folder, signed in as 陈默, with the
// one-to-one gallery with 赵磊 open (or as another account, with another conversation open). Each
// step waits on the program's test status stream with a deadline and reports a missed one as a test
// failure. The program ends with the run (or at `end`, for a test that reads what it left behind).
// A run given service arguments starts the service itself with them, and the command joins it.
#pragma once

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/build_paths.hpp"
#include "testing/dev_service_process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app::test {

// How many pixels of `area` in a picture of the screen satisfy `test`.
inline int count_pixels(const QImage& image, const QRect& area,
                        const std::function<bool(QColor)>& test) {
    int n = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            n += test(image.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return n;
}

// How many pixels of `area` differ between two pictures.
using mirvok::testing::differing_pixels;

// A rectangle of the test status stream: [x, y, width, height].
inline QRect rect_from(const mirvok::testing::TestStatus& r) {
    return QRect(r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>());
}

// The centre of a status rectangle [x, y, width, height].
inline std::pair<int, int> centre(const mirvok::testing::TestStatus& rect) {
    return {rect[0].get<int>() + rect[2].get<int>() / 2,
            rect[1].get<int>() + rect[3].get<int>() / 2};
}

// The open utility window titled `title` on the status line `s` once it takes clicks: active,
// which it becomes only when the X server has mapped it. The line that first lists a window is
// written as the program shows it, and a click sent then can reach the server before the window
// does and land on the one below. Null while there is none such.
inline const mirvok::testing::TestStatus* clickable_window(const mirvok::testing::TestStatus& s,
                                                           std::string_view title) {
    for (const auto& window : s["utility"]["windows"]) {
        if (window.value("title", "") == title && window.value("active", false)) {
            return &window;
        }
    }
    return nullptr;
}

// Moves the pointer to `at` on the screen and clicks `button` (1 left, 3 right, 4 and 5 the
// wheel).
inline void click_at(const mirvok::testing::XvfbScreen& screen, const QPoint& at, int button) {
    screen.x("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
             " click " + std::to_string(button));
}

// The newest painted message row that is no notice, with its bubble: of the account's own
// messages (`own`) or of the others'.
inline std::optional<mirvok::testing::TestStatus> newest_painted_row(
    const mirvok::testing::TestStatus& s, bool own) {
    std::optional<mirvok::testing::TestStatus> found;
    for (const auto& row : s.value("message_rows", mirvok::testing::TestStatus::array())) {
        if (row.value("own", !own) == own && !row.value("notice", true) &&
            row["bubble"].is_array() &&
            (!found || row.value("seq", 0u) > found->value("seq", 0u))) {
            found = row;
        }
    }
    return found;
}

// The painted message row of the message with `seq`; none when it is not painted.
inline std::optional<mirvok::testing::TestStatus> row_of(const mirvok::testing::TestStatus& s,
                                                         std::uint64_t seq) {
    for (const auto& row : s.value("message_rows", mirvok::testing::TestStatus::array())) {
        if (row.value("seq", 0u) == seq) {
            return row;
        }
    }
    return std::nullopt;
}

// The image viewer is shown.
inline bool viewer_open(const mirvok::testing::TestStatus& s) {
    return s["viewer"].is_object() && s["viewer"].value("shown", false);
}

// The button `id` of a drawn preview pane.
inline std::optional<mirvok::testing::TestStatus> pane_button(
    const mirvok::testing::TestStatus& pane, const std::string& id) {
    for (const auto& button : pane["buttons"]) {
        if (button.value("id", "") == id) {
            return button;
        }
    }
    return std::nullopt;
}

// How many times `needle` occurs in `text` (a service's log, for example), none overlapping.
inline std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

class GalleryRun {
  public:
    using TestStatus = mirvok::testing::TestStatus;
    using State = std::function<bool(const TestStatus&)>;

    GalleryRun() : dev_(dir_.path() / "dev"), status_(dev_ / "copy.status") {}
    ~GalleryRun() { end(); }
    GalleryRun(const GalleryRun&) = delete;
    GalleryRun& operator=(const GalleryRun&) = delete;

    // openbox on the run's screen, asked for before the run opens a conversation.
    void with_window_manager() { window_manager_ = true; }

    // A further variable of the command's environment, given before the run opens a conversation.
    void with_environment(std::string name, std::string value) {
        extra_environment_[std::move(name)] = std::move(value);
    }

    // Further arguments of the development service, given before the run opens a conversation.
    void serve_with(std::vector<std::string> arguments) {
        service_arguments_ = std::move(arguments);
    }

    // Starts the command, signs in and opens the gallery once it lists `messages` messages;
    // false when a step did not come (the failure is reported).
    bool open_gallery(unsigned messages) {
        // The gallery lists last, under the group and the conversation with 林晓.
        return open_conversation({"chenmo", "mirvok-demo-2", 3, 281, "u-zhao"}, messages);
    }

    // Starts the command on a screen of its own and waits for its sign-in window; false when a
    // step did not come (the failure is reported).
    bool start_signed_out() {
        namespace fs = std::filesystem;
        fs::create_directories(dev_);
        fs::create_directories(dir_.path() / "run");
        fs::permissions(dir_.path() / "run", fs::perms::owner_all);
        if (!service_arguments_.empty() && !start_service()) {
            return false;
        }
        screen_ = mirvok::testing::XvfbScreen::start(dir_.path() / "screen", "1280x800x24");
        if (!screen_) {
            ADD_FAILURE() << "no X server";
            return false;
        }
        env_ = mirvok::testing::run_command_environment(dir_.path(), dev_);
        env_["MIRVOK_TEST_STATUS"] = status_.path().string();
        if (window_manager_) {
            window_manager_pid_ = screen_->start_window_manager(env_, dir_.path() / "openbox.log");
            if (window_manager_pid_ <= 0) {
                ADD_FAILURE() << "openbox did not start: "
                              << mirvok::testing::file_bytes(dir_.path() / "openbox.log");
                return false;
            }
        }
        return launch_signed_out();
    }

    // Ends the command and starts it again on the same screen and data; waits for its sign-in
    // window.
    bool restart_signed_out() {
        if (command_ > 0) {
            mirvok::testing::end_program(command_);
            command_ = -1;
        }
        return launch_signed_out();
    }

    // Ends the command and starts it again on the same screen and data; waits until `state`
    // holds (a restored sign-in, say).
    std::optional<TestStatus> restart_until(const char* what, const State& state) {
        if (command_ > 0) {
            mirvok::testing::end_program(command_);
            command_ = -1;
        }
        start_command();
        if (window_.empty()) {
            ADD_FAILURE() << "no window: " << mirvok::testing::file_bytes(dev_ / "copy.log");
            return std::nullopt;
        }
        return reach(what, state);
    }

    // Starts the command and waits for its sign-in window with its lines (a lineless start is
    // made again).
    bool launch_signed_out() {
        const auto start = [&] {
            start_command();
            if (window_.empty()) {
                ADD_FAILURE() << "no window: " << mirvok::testing::file_bytes(dev_ / "copy.log");
            }
            return !window_.empty();
        };
        const auto end = [&] {
            mirvok::testing::end_program(command_);
            command_ = -1;
        };
        if (mirvok::testing::start_signed_out(status_, start, end)) {
            return true;
        }
        if (!window_.empty()) {
            missing("sign-in window");
        }
        return false;
    }

    // Who signs in, how many rows the list has then, where the conversation's row is and whom
    // it is with.
    struct Conversation {
        const char* username;
        const char* password;
        std::size_t rows;
        int row_middle;
        const char* peer;
    };
    bool open_conversation(const Conversation& to, unsigned messages) {
        if (!start_signed_out()) {
            return false;
        }
        mirvok::testing::sign_in_with_password(*screen_, window_, to.username, to.password);
        if (!reach("signed in", [&](const TestStatus& s) {
                return mirvok::testing::workspace_connected(s, to.rows);
            })) {
            return false;
        }
        screen_->click(window_, 200, to.row_middle);
        return reach("the conversation's history",
                     [&](const TestStatus& s) {
                         return s["open"].is_object() && s["open"].value("id", "") == to.peer &&
                                s["timeline"].value("count", 0u) >= messages;
                     })
            .has_value();
    }

    // The first status line from the last match on in `state`; none (a failure) when none came.
    std::optional<TestStatus> reach(const char* what, const State& state) {
        auto found = status_.wait_for(state, mirvok::testing::kXvfbDeadline);
        if (!found) {
            missing(what);
        }
        return found;
    }

    // Whether `s` is the newest line read: a step taken inside a wait is taken only on it, as an
    // older line shows a layout since changed (a click there may land on another row's picture,
    // and a backlog of lines would repeat the step once for each).
    bool newest(const TestStatus& s) const { return status_.is_newest(s); }

    // The newest line the program has written, read now.
    TestStatus newest_status() { return status_.newest(); }

    // The development service's log so far.
    std::string service_log() const {
        return mirvok::testing::file_bytes(dev_ / "service" / "service.log");
    }

    // Whether the service logged `line` within the deadline (its log is reported when not).
    bool logged(const std::string& line) const {
        const bool found = mirvok::testing::wait_until(
            [&] { return service_log().find(line) != std::string::npos; },
            mirvok::testing::kXvfbDeadline);
        EXPECT_TRUE(found) << line << " not in: " << service_log();
        return found;
    }

    // Whether the service logged an upload's presign and its storage PUT within the deadline
    // (its log is reported when not).
    bool upload_logged() const {
        const bool logged = mirvok::testing::wait_until(
            [&] {
                const std::string log = service_log();
                return log.find("POST /v1/file/presign 200") != std::string::npos &&
                       log.find("STORAGE PUT /upload/") != std::string::npos;
            },
            mirvok::testing::kXvfbDeadline);
        EXPECT_TRUE(logged) << service_log();
        return logged;
    }

    // Pictures the screen into `shot` until `test` holds for the picture; false when it did not
    // within the deadline.
    bool screen_shows(const std::filesystem::path& shot,
                      const std::function<bool(const QImage&)>& test) const {
        return screen_->picture_until("root", shot, test);
    }

    // Whether the command ends by itself within the deadline (the program quit), and how.
    std::optional<int> ended_by_itself() {
        int status = 0;
        const bool ended = mirvok::testing::wait_until(
            [&] { return ::waitpid(command_, &status, WNOHANG) == command_; },
            mirvok::testing::kXvfbDeadline, std::chrono::milliseconds(50));
        if (!ended) {
            return std::nullopt;
        }
        command_ = -1;
        return status;
    }

    void end() {
        if (command_ > 0) {
            mirvok::testing::end_program(command_);
            command_ = -1;
        }
        if (window_manager_pid_ > 0) {
            mirvok::testing::end_program(window_manager_pid_);
            window_manager_pid_ = -1;
        }
    }

    mirvok::testing::XvfbScreen& screen() const { return *screen_; }
    const std::string& window() const { return window_; }
    const std::filesystem::path& dev() const { return dev_; }
    const std::filesystem::path& dir() const { return dir_.path(); }
    const mirvok::testing::TestStatusFile& status() const { return status_; }

  private:
    // The failure of a wait for `what`: the last status line and the ends of the logs.
    void missing(const char* what) const {
        ADD_FAILURE() << what << ": " << status_.last() << "\nthe run's output ends:\n"
                      << tail_of(dev_ / "copy.log") << "\nthe service's log ends:\n"
                      << tail_of(dev_ / "service" / "service.log");
    }

    // The last few thousand bytes of a log, for a failure's report.
    static std::string tail_of(const std::filesystem::path& log) {
        const std::string text = mirvok::testing::file_bytes(log);
        return text.substr(text.size() - std::min<std::size_t>(text.size(), 4000));
    }

    // The command on the run's screen, its window (none when it did not come) moved to 20, 40.
    void start_command() {
        auto command_env = env_;
        command_env.insert(extra_environment_.begin(), extra_environment_.end());
        window_ = screen_->open_window(
            [&] {
                command_ = screen_->launch(
                    {"bash", (mirvok::testing::source_dir() / "scripts/run.sh").string()},
                    command_env, dev_ / "copy.log");
            },
            status_.path(), "", 20, 40);
    }

    bool start_service() {
        const std::filesystem::path state = std::filesystem::weakly_canonical(dev_ / "service");
        std::filesystem::create_directories(state);
        service_ = std::make_unique<mirvok::testing::ServiceProcess>(state, service_arguments_,
                                                                     state / "service.log");
        const auto addresses = mirvok::testing::published_addresses(state);
        if (!service_->started() || !addresses) {
            ADD_FAILURE() << "no service: " << mirvok::testing::file_bytes(state / "service.log");
            return false;
        }
        mirvok::testing::record_for_run_command(state, addresses->value("pid", 0));
        return true;
    }

    mirvok::testing::TempDir dir_;
    std::vector<std::string> service_arguments_;
    std::map<std::string, std::string> extra_environment_;
    // Ends after the program (`end` runs first), before the folder goes.
    std::unique_ptr<mirvok::testing::ServiceProcess> service_;
    std::filesystem::path dev_;
    mirvok::testing::TestStatusFile status_;
    std::unique_ptr<mirvok::testing::XvfbScreen> screen_;
    std::map<std::string, std::string> env_;
    pid_t command_ = -1;
    bool window_manager_ = false;
    pid_t window_manager_pid_ = -1;
    std::string window_;
};

}  // namespace mirvok::app::test
