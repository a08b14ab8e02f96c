// The program's start on the main thread, up to and including the launch step that the Qt loop
// runs once:
//   "--check-runtime" as the first argument: the runtime self-test only (exit 0, or 1 with
//   "Unable to load the native SDK: <text>"), before any Qt object, file or variable is read;
//   otherwise installed or portable mode (portable fixes "data" beside the program, a failure
//   shows the box and ends with 0); one instance per data location (a later start signals the
//   first and ends with 0); the installed identity; the catalogue refresh unless
//   MIRVOK_INSTALL_SMOKE is exactly "1"; then the Qt loop, and after it the relaunch claim is
//   released. Everything outside the process goes through `AppEnvironment`, so tests can drive it.
#pragma once

#include <QApplication>
#include <QSize>
#include <QString>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-app/quit_signals.hpp"
#include "mirvok-app/relaunch.hpp"
#include "mirvok-app/relaunch_wake.hpp"
#include "mirvok-app/tray/tray.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok/data_directory.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::app {

inline constexpr std::string_view kApplicationIdentity = "MIRVOK.Windows";
inline constexpr std::string_view kSelfTestFailurePrefix = "Unable to load the native SDK: ";
inline constexpr std::string_view kActivationFailurePrefix =
    "Unable to initialize MIRVOK instance activation: ";
inline constexpr std::string_view kPortableFailureText =
    "无法在程序目录创建 data。请将程序放在可写目录。\n";
inline constexpr std::string_view kExecutableDirectoryMissingText =
    "executable directory is missing";
inline constexpr std::string_view kWindowOpenFailureText = "无法打开 MIRVOK 窗口";
inline constexpr std::string_view kMessageBoxCaption = "MIRVOK";

// What the Qt loop's launch step gets.
struct LaunchContext {
    bool installed = false;
    int wake_fd = -1;  // the relaunch guard's, which outlives the loop
    core::Receiver<WakeUp> wakes;
};

struct AppEnvironment {
    std::vector<std::string> arguments;  // with the program name first
    std::function<expected<void, std::string>()> run_self_test;
    // The running executable's path, or the system's text for why it is unknown.
    std::function<expected<std::filesystem::path, std::string>()> program_path;
    std::function<std::optional<std::filesystem::path>()> data_home;
    std::function<std::optional<std::string>(const char* name)> variable;
    // The portable cell: fixing it and reading it back.
    std::function<expected<void, IoError>(std::filesystem::path)> set_portable_directory;
    std::function<std::optional<std::filesystem::path>()> portable_directory;
    std::function<void(const std::string& text)> message_box;
    std::function<void(std::string_view text)> write_stderr;
    std::function<void(std::string_view identity)> set_application_identity;
    std::function<void()> refresh_catalog;
    // Runs the Qt loop with the launch step; returns when the application quits.
    std::function<void(LaunchContext)> run_application;
};

// The environment of the real process; reads nothing until a member is called.
AppEnvironment process_environment(int argc, char** argv);

// The exit code: 1 only for a failed self-test.
int app_main(AppEnvironment& env);

struct MainWindowOptions {
    QSize size{384, 450};
    QString title = QStringLiteral("MIRVOK");
    bool focus = true;
    bool visible = true;
    QSize minimum_size{360, 420};
};

// The window's content, built into the frame that `open_main_window` made; the failure's text.
using BuildMainWindow = std::function<expected<QWidget*, std::string>()>;

// Builds the window with the options: the size centred on the primary screen, shown and
// focused, or created hidden.
expected<std::unique_ptr<QWidget>, std::string> open_main_window(const MainWindowOptions& options,
                                                                 const BuildMainWindow& build);

// What the launch step leaves running; dropped before the application.
struct LaunchedShell {
    std::unique_ptr<QWidget> window;
    std::unique_ptr<FrameRelaunchTarget> target;
    std::unique_ptr<RelaunchWakeTask> wake_task;
    // SIGTERM and SIGINT quit as the tray's exit does (the chat window's `quit_app`).
    std::unique_ptr<QuitSignals> quit_signals;
    // The notification-area icon, a child of the window; none when it could not be made.
    Tray* tray = nullptr;
};

// How long the exit waits for the threads of every worker started; past it the process ends
// without static destruction, which would free what a thread still inside a blocking call uses.
inline constexpr std::chrono::seconds kWorkerThreadsExitWait{5};

// The worker factory the program's windows share: each call starts a worker, whose threads the
// exit waits for (`worker_threads_ended`). Called on the UI thread only.
window::SharedWorkerFactory process_worker_factory();
// True once no thread of a worker that `process_worker_factory` started is left; false when the
// deadline passes first. On the UI thread.
bool worker_threads_ended(std::chrono::steady_clock::time_point deadline);
// The program's last step once its windows are gone and its workers shut down: waits for those
// threads up to `kWorkerThreadsExitWait`, and ends the process with `quick_exit(0)` when one is
// still running. On the UI thread.
void end_worker_threads_before_exit();

// The launch step: component kit, appearance, the saved-record flag, the main window with its
// record on a worker from `workers` (a failure to open it aborts the process), the relaunch wake
// task, the notification-area icon, the quit signals.
LaunchedShell on_app_launched(QApplication& app, LaunchContext context,
                              const std::optional<std::filesystem::path>& data_directory,
                              window::SharedWorkerFactory workers,
                              const TraySetup& tray = process_tray_setup());

// The portable failure's box, caption "MIRVOK" with the critical icon; without any display
// (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM all unset) the text goes to standard error.
void show_start_failure_box(const std::string& text);

}  // namespace mirvok::app
