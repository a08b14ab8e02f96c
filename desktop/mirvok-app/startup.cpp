/*
 * Takes the process from its arguments to a running Qt loop and back to an exit code. app_main
 * settles the mode, claims the single instance and passes the claim's descriptor and channel on in
 * a LaunchContext. run_qt_application then creates the QApplication and runs on_app_launched from
 * inside the loop, which returns the window and its helpers as one LaunchedShell. On the way out
 * the shell goes first, then pending deletions, then the worker threads, all while the
 * QApplication still exists.
 */
#include "mirvok-app/startup.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <variant>

#include "mirvok-app/activator_registration.hpp"
#include "mirvok-app/notifications/notification_service.hpp"
#include "mirvok-app/voice_players.hpp"
#include "mirvok-components/kit.hpp"
#include "mirvok-core/worker/line_catalog.hpp"
#include "mirvok-core/worker/process_exit.hpp"
#include "mirvok-core/worker/runtime_self_test.hpp"
#include "mirvok-core/worker/worker.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/playback/player_web_view.hpp"
#include "mirvok-window/playback/web_player.hpp"
#include "mirvok-window/settings/appearance.hpp"
#include "mirvok-window/window_features.hpp"
#include "platform/user_dirs.hpp"

namespace mirvok::app {
namespace {

constexpr std::string_view kSmokeVariable = "MIRVOK_INSTALL_SMOKE";

// Qt keeps references to argc and argv for the application's whole life; it is given the program
// name only, so no argument of ours ("-platform", "-style") ever reaches it.
struct QtArguments {
    int argc = 1;
    std::string name;
    char* argv[2] = {nullptr, nullptr};
};

// The static keeps the storage alive beyond any QApplication built on it. Both fields are set
// again on each call because Qt may alter argc and argv, and argv[0] is taken after the name is
// assigned, since assigning can move the string's buffer.
QtArguments& qt_arguments(std::string_view program_name) {
    static QtArguments arguments;
    arguments.name =
        program_name.empty() ? std::string("mirvok-desktop") : std::string(program_name);
    arguments.argc = 1;
    arguments.argv[0] = arguments.name.data();
    return arguments;
}

void run_qt_application(const std::string& program_name, LaunchContext context) {
    auto& arguments = qt_arguments(program_name);
    // The players' private scheme exists only when declared before the application.
    window::prepare_web_players();
    QApplication app(arguments.argc, arguments.argv);
    // The program must live on while its window is closed or hidden; by default Qt would quit with
    // the last visible window.
    app.setQuitOnLastWindowClosed(false);
    LaunchedShell shell;
    // A zero timer fires once exec() is running, so a quit() made during the launch step takes
    // effect; before exec() it would be ignored.
    QTimer::singleShot(0, &app, [&] {
        shell = on_app_launched(app, std::move(context), mirvok::data_directory(),
                                process_worker_factory());
    });
    app.exec();
    // Members are replaced in declaration order, so the window is deleted first. The target and
    // the quit handler hold it through QPointer and see null from then on.
    shell = LaunchedShell{};
    // Windows closed on the way out (a media player's, with its web page) are deleted while the
    // application, and Qt WebEngine with it, still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    end_worker_threads_before_exit();
}

// process_worker_factory appends here and worker_threads_ended reads. There is no lock, which is
// why both belong to the UI thread. Entries are not removed, even after their worker has ended.
std::vector<std::shared_ptr<const core::LiveThreads>>& started_worker_threads() {
    static std::vector<std::shared_ptr<const core::LiveThreads>> threads;
    return threads;
}

// Keeps unset (nullopt) apart from set but empty (an empty string). The value is copied because a
// later change of the environment may invalidate getenv's pointer.
std::optional<std::string> read_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace

AppEnvironment process_environment(int argc, char** argv) {
    AppEnvironment env;
    for (int i = 0; i < argc; ++i) {
        // A null entry becomes an empty string, so positions still match argv.
        env.arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    }
    env.run_self_test = [] { return core::run_runtime_self_test(); };
    env.program_path = []() -> expected<std::filesystem::path, std::string> {
        std::error_code error;
        // The link names the running executable whatever argv[0] or the working directory say. The
        // error_code overload reports a failure as a value where the other would throw.
        auto path = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) {
            return unexpected(error.message());
        }
        return path;
    };
    env.data_home = [] { return platform::data_home_from_environment(); };
    env.variable = read_variable;
    env.set_portable_directory = [](std::filesystem::path path) {
        return set_portable_data_directory(std::move(path));
    };
    env.portable_directory = []() -> std::optional<std::filesystem::path> {
        if (!is_portable_mode()) {
            return std::nullopt;
        }
        return data_directory();
    };
    env.message_box = show_start_failure_box;
    env.write_stderr = [](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    };
    env.set_application_identity = [](std::string_view identity) {
        // The length is passed explicitly because a string_view need not end in a null character.
        QGuiApplication::setDesktopFileName(
            QString::fromUtf8(identity.data(), static_cast<qsizetype>(identity.size())));
    };
    env.refresh_catalog = [] { core::refresh_line_catalog_at_startup(); };
    const std::string program_name = env.arguments.empty() ? std::string() : env.arguments.front();
    env.run_application = [program_name](LaunchContext context) {
        run_qt_application(program_name, std::move(context));
    };
    return env;
}

int app_main(AppEnvironment& env) {
    // The switch counts only directly after the program name; in any later position it is ignored
    // and the program starts normally.
    if (env.arguments.size() > 1 && env.arguments[1] == core::kCheckRuntimeSwitch) {
        auto result = env.run_self_test();
        if (result) {
            return 0;
        }
        env.write_stderr(std::string(kSelfTestFailurePrefix) + result.error() + "\n");
        return 1;
    }
    core::keep_shared_state_until_exit();

    const auto data_home = env.data_home();
    std::optional<std::filesystem::path> program;
    auto program_path = env.program_path();
    // An unknown path is no failure yet: the query below gets nullopt, and the error text is used
    // only if this copy turns out not to be installed.
    if (program_path) {
        program = *program_path;
    }
    const bool installed =
        query_activator_registration(data_home, program) == ActivatorRegistration::Registered;

    if (!installed) {
        std::string error;
        // The first condition that fails supplies the text. A path without a directory part, such
        // as "app", is refused because joining it would give a folder relative to the working
        // directory; "/opt/m/app" has the parent "/opt/m", and the folder is set beneath that.
        if (!program_path) {
            error = program_path.error();
        } else if (program_path->parent_path().empty()) {
            error = kExecutableDirectoryMissingText;
        } else if (auto set = env.set_portable_directory(program_path->parent_path() /
                                                         kPortableFolderName);
                   !set) {
            error = set.error().message;
        }
        if (!error.empty()) {
            env.message_box(std::string(kPortableFailureText) + error);
            return 0;
        }
    }

    // The lambda lets each lookup leave early with its own text, so a single check below covers
    // them all. It must run after the portable directory is fixed above, since it reads that
    // directory back to derive the data root and the instance name.
    auto acquired = [&]() -> expected<RelaunchOutcome, std::string> {
        auto root = relaunch_data_root(installed, data_home, env.portable_directory());
        if (!root) {
            return unexpected(std::move(root.error()));
        }
        auto runtime = relaunch_runtime_directory(env.variable("XDG_RUNTIME_DIR"));
        if (!runtime) {
            return unexpected(std::move(runtime.error()));
        }
        return acquire_relaunch_event(*runtime, relaunch_name(installed, *root));
    }();
    if (!acquired) {
        env.write_stderr(std::string(kActivationFailurePrefix) + acquired.error() + "\n");
        return 0;
    }
    if (std::holds_alternative<RelaunchSignalled>(*acquired)) {
        return 0;
    }
    auto claim = std::get<RelaunchAcquired>(std::move(*acquired));

    if (installed) {
        env.set_application_identity(kApplicationIdentity);
    }
    // An unset variable is nullopt and differs from "1", so the refresh runs for unset, empty and
    // "0" alike.
    if (env.variable(kSmokeVariable.data()) != std::optional<std::string>("1")) {
        env.refresh_catalog();
    }
    // Only the descriptor's number and the channel go into the context; the guard stays owned
    // here, so it outlives the wake task that watches the descriptor. The call does not return if
    // worker threads outlast their exit wait, because the process then ends inside it.
    env.run_application(LaunchContext{installed, claim.guard->wake_fd(), std::move(claim.wakes)});
    claim.guard->release();
    return 0;
}

expected<std::unique_ptr<QWidget>, std::string> open_main_window(const MainWindowOptions& options,
                                                                 const BuildMainWindow& build) {
    auto built = build();
    if (!built) {
        return unexpected(std::move(built.error()));
    }
    // From here the window is owned, so it is deleted if anything below throws.
    std::unique_ptr<QWidget> window(*built);
    window->setWindowTitle(options.title);
    window->setMinimumSize(options.minimum_size);
    // Without a primary screen the window stays at the origin. On an available area of 1920x1080
    // at (0, 0) the centre is (959, 539), and a 384x450 window gets its top left corner at (768,
    // 315).
    QRect bounds(QPoint(0, 0), options.size);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        bounds.moveCenter(screen->availableGeometry().center());
    }
    window->setGeometry(bounds);
    if (options.visible) {
        window->show();
        // Focus is considered only for a visible window; a hidden one ignores the option.
        if (options.focus) {
            window->raise();
            window->activateWindow();
        }
    }
    return window;
}

window::SharedWorkerFactory process_worker_factory() {
    return std::make_shared<const window::WorkerFactory>([] {
        core::StartedWorker started = core::start_worker_factory();
        // The list shares ownership of the thread record, so the exit can still wait on it after
        // the window has dropped the worker.
        started_worker_threads().push_back(started.threads);
        return started;
    });
}

bool worker_threads_ended(std::chrono::steady_clock::time_point deadline) {
    // The deadline is a point in time that the waits share: with five seconds in total, a first
    // worker that takes four leaves one for the next. The check stops at the first worker that
    // misses it, and with no worker started it is true at once.
    return std::ranges::all_of(started_worker_threads(),
                               [deadline](const std::shared_ptr<const core::LiveThreads>& threads) {
                                   return threads->wait_until_none(deadline);
                               });
}

void end_worker_threads_before_exit() {
    // The worker threads use this program's globals and Qt's image I/O: they end first.
    if (!worker_threads_ended(std::chrono::steady_clock::now() + kWorkerThreadsExitWait)) {
        // quick_exit runs no static destructors and need not flush stdio, so buffered output is
        // written out first.
        std::fflush(nullptr);
        std::quick_exit(0);
    }
}

LaunchedShell on_app_launched(QApplication& app, LaunchContext context,
                              const std::optional<std::filesystem::path>& data_directory,
                              window::SharedWorkerFactory workers, const TraySetup& tray) {
    components::init_component_kit(app);
    window::load_theme_mode(data_directory);
    // One flag drives three things that must agree: the window starts hidden, its content is built
    // for a saved session, and the relaunch target reports a pending restore, which makes
    // wake_main_window leave the window alone.
    const bool saved = core::saved_session_exists(data_directory);
    MainWindowOptions options;
    options.visible = !saved;
    auto window = open_main_window(options, [&]() -> expected<QWidget*, std::string> {
        return window::build_main_window(std::move(workers), saved);
    });
    if (!window) {
        // qFatal aborts, so the dereference below is reached only with a window.
        qFatal("%s: %s", kWindowOpenFailureText.data(), window.error().c_str());
    }
    LaunchedShell shell;
    shell.window = std::move(*window);
    shell.target = std::make_unique<FrameRelaunchTarget>(shell.window.get(), saved);
    FrameRelaunchTarget* target = shell.target.get();
    if (context.wake_fd >= 0) {
        // The lambda keeps a raw pointer to the target. That stays valid when the shell is moved
        // to the caller, because the target itself lives on the heap; exists() covers a window
        // deleted earlier.
        shell.wake_task = std::make_unique<RelaunchWakeTask>(
            context.wake_fd, std::move(context.wakes),
            [target]() -> RelaunchTarget* { return target->exists() ? target : nullptr; });
    }
    // The window is held as a plain QWidget; one that is not a MainWindow gets no tray icon and no
    // players.
    if (auto* main = dynamic_cast<window::MainWindow*>(shell.window.get())) {
        shell.tray = build_tray(*main, tray);
        if (main->chat() != nullptr) {
            main->chat()->features().voice.open_player = web_voice_players(main);
            main->chat()->features().media_playback.player_views = window::player_web_views();
        }
    }
    // An installed copy shows desktop notifications unless another process of the session serves
    // them already; the service goes with the window.
    auto* main = dynamic_cast<window::MainWindow*>(shell.window.get());
    if (context.installed && main != nullptr) {
        const char* runtime_variable = std::getenv("XDG_RUNTIME_DIR");
        const auto runtime = relaunch_runtime_directory(
            runtime_variable ? std::optional<std::string>(runtime_variable) : std::nullopt);
        // A missing runtime directory only means no notifications; the launch goes on.
        if (runtime) {
            start_notification_service(*main, *runtime, process_notification_setup());
        }
    }
    // The handler may run after the window is gone. The QPointer is then null, the cast yields
    // null, and the plain quit is taken.
    QPointer<QWidget> frame(shell.window.get());
    shell.quit_signals = std::make_unique<QuitSignals>([frame] {
        auto* main = dynamic_cast<window::MainWindow*>(frame.data());
        if (main != nullptr && main->chat() != nullptr) {
            main->chat()->quit_app();
        } else {
            QCoreApplication::quit();
        }
    });
    return shell;
}

void show_start_failure_box(const std::string& text) {
    // Only presence counts: a variable set to an empty string passes as a display.
    const bool display = std::getenv("DISPLAY") != nullptr ||
                         std::getenv("WAYLAND_DISPLAY") != nullptr ||
                         std::getenv("QT_QPA_PLATFORM") != nullptr;
    if (!display) {
        // A displayless QApplication aborts; the text still reaches whoever started us.
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        return;
    }
    // Qt allows one QApplication at a time. app_main returns right after this box without starting
    // the loop, so the local one here does not meet the one in run_qt_application.
    auto& arguments = qt_arguments("mirvok-desktop");
    QApplication app(arguments.argc, arguments.argv);
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kMessageBoxCaption.data()),
                    QString::fromStdString(text));
    box.exec();
}

}  // namespace mirvok::app
