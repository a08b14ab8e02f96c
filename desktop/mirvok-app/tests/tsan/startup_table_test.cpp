#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "mirvok-app/activator_registration.hpp"
#include "mirvok-app/startup.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using Steps = std::vector<std::string>;

// An environment whose every outside step is recorded in order.
class StartupTable : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "bin");
        std::ofstream(dir_ / "bin/mirvok-desktop") << "program";
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        variables_["XDG_RUNTIME_DIR"] = (dir_ / "run").string();
    }

    AppEnvironment environment(std::vector<std::string> arguments) {
        AppEnvironment env;
        env.arguments = std::move(arguments);
        env.run_self_test = [this]() -> expected<void, std::string> {
            steps_.push_back("self-test");
            if (self_test_error_) {
                return unexpected(*self_test_error_);
            }
            return {};
        };
        env.program_path = [this]() -> expected<fs::path, std::string> {
            steps_.push_back("program-path");
            return program_;
        };
        env.data_home = [this] {
            steps_.push_back("data-home");
            return std::optional<fs::path>(dir_ / "home");
        };
        env.variable = [this](const char* name) -> std::optional<std::string> {
            auto found = variables_.find(name);
            if (found == variables_.end()) {
                return std::nullopt;
            }
            return found->second;
        };
        env.set_portable_directory = [this](fs::path path) {
            steps_.push_back("portable " + path.string());
            return cell_->set(std::move(path));
        };
        env.portable_directory = [this]() -> std::optional<fs::path> {
            if (const fs::path* path = cell_->get()) {
                return *path;
            }
            return std::nullopt;
        };
        env.message_box = [this](const std::string& text) { steps_.push_back("box " + text); };
        env.write_stderr = [this](std::string_view text) {
            steps_.push_back("stderr " + std::string(text));
        };
        env.set_application_identity = [this](std::string_view identity) {
            steps_.push_back("identity " + std::string(identity));
        };
        env.refresh_catalog = [this] { steps_.push_back("refresh"); };
        env.run_application = [this](LaunchContext context) {
            steps_.push_back(context.installed ? "run installed" : "run portable");
            EXPECT_GE(context.wake_fd, 0);
        };
        return env;
    }

    // Each start is a new process: a new portable cell, unless the test filled it.
    int start(std::vector<std::string> arguments, bool keep_cell = false) {
        steps_.clear();
        if (!keep_cell) {
            cell_ = std::make_unique<PortableDirectoryCell>();
        }
        auto env = environment(std::move(arguments));
        return app_main(env);
    }

    void register_installed() {
        const auto marker = activator_marker_path(dir_ / "home");
        fs::create_directories(marker.parent_path());
        std::ofstream(marker) << "\"" << (dir_ / "bin/mirvok-desktop").string()
                              << "\" -ToastActivated";
    }

    std::string portable_step() const { return "portable " + (dir_ / "bin/data").string(); }

    mirvok::testing::TempDir dir_;
    Steps steps_;
    std::map<std::string, std::string> variables_;
    std::optional<std::string> self_test_error_;
    expected<fs::path, std::string> program_ = dir_ / "bin/mirvok-desktop";
    std::unique_ptr<PortableDirectoryCell> cell_ = std::make_unique<PortableDirectoryCell>();
};

TEST_F(StartupTable, SelfCheckRunsAloneAndOnlyAsFirstArgument) {
    EXPECT_EQ(start({"mirvok-desktop", "--check-runtime"}), 0);
    EXPECT_EQ(steps_, Steps{"self-test"});

    self_test_error_ = "libtazu.so: missing";
    EXPECT_EQ(start({"mirvok-desktop", "--check-runtime", "x"}), 1);
    EXPECT_EQ(steps_,
              (Steps{"self-test", "stderr Unable to load the native SDK: libtazu.so: missing\n"}));

    EXPECT_EQ(start({"mirvok-desktop", "-ToastActivated", "--check-runtime"}), 0);
    EXPECT_EQ(steps_,
              (Steps{"data-home", "program-path", portable_step(), "refresh", "run portable"}));
}

TEST_F(StartupTable, InstalledCopy) {
    register_installed();
    EXPECT_EQ(start({"mirvok-desktop"}), 0);
    EXPECT_EQ(steps_, (Steps{"data-home", "program-path", "identity MIRVOK.Windows", "refresh",
                             "run installed"}));
    EXPECT_EQ(cell_->get(), nullptr);
}

TEST_F(StartupTable, PortableFailuresShowTheBoxAndEndWithZero) {
    const std::string prefix = std::string(kPortableFailureText);
    program_ = unexpected(std::string("No such file or directory"));
    EXPECT_EQ(start({"mirvok-desktop"}), 0);
    EXPECT_EQ(steps_,
              (Steps{"data-home", "program-path", "box " + prefix + "No such file or directory"}));

    program_ = fs::path("mirvok-desktop");
    EXPECT_EQ(start({"mirvok-desktop"}), 0);
    EXPECT_EQ(steps_, (Steps{"data-home", "program-path",
                             "box " + prefix + "executable directory is missing"}));

    program_ = dir_ / "bin/mirvok-desktop";
    std::ofstream(dir_ / "bin/data") << "a file where the folder goes";
    EXPECT_EQ(start({"mirvok-desktop"}), 0);
    ASSERT_EQ(steps_.size(), 4u);
    EXPECT_EQ(steps_[2], portable_step());
    EXPECT_TRUE(steps_[3].starts_with("box " + prefix)) << steps_[3];
    EXPECT_GT(steps_[3].size(), ("box " + prefix).size());
    EXPECT_TRUE(fs::is_empty(dir_ / "run"));  // no claim was taken
    fs::remove(dir_ / "bin/data");

    cell_ = std::make_unique<PortableDirectoryCell>();
    ASSERT_TRUE(cell_->set(dir_ / "elsewhere"));
    EXPECT_EQ(start({"mirvok-desktop"}, true), 0);
    EXPECT_EQ(steps_.back(), "box " + prefix + "portable data directory is already configured");
}

TEST_F(StartupTable, RelaunchOutcomes) {
    fs::permissions(dir_ / "run", fs::perms::all);
    EXPECT_EQ(start({"mirvok-desktop"}), 0);
    EXPECT_EQ(steps_.back(),
              "stderr Unable to initialize MIRVOK instance activation: " + (dir_ / "run").string() +
                  ": runtime directory is not private to this user\n");
    fs::permissions(dir_ / "run", fs::perms::owner_all);

    // Another instance holds this data location: it is signalled and we end.
    auto held =
        acquire_relaunch_event(dir_ / "run", relaunch_name(false, (dir_ / "bin/data").string()));
    ASSERT_TRUE(held && std::holds_alternative<RelaunchAcquired>(*held));
    EXPECT_EQ(start({"mirvok-desktop"}), 0);
    EXPECT_EQ(steps_, (Steps{"data-home", "program-path", portable_step()}));
    auto& first = std::get<RelaunchAcquired>(*held);
    EXPECT_TRUE(
        first.wakes.receive_until(std::chrono::steady_clock::now() + std::chrono::seconds(5)));
    first.guard->release();
}

TEST_F(StartupTable, AcquiredRunsTheLoopAndReleasesAfterIt) {
    EXPECT_EQ(start({"mirvok-desktop"}), 0);
    EXPECT_EQ(steps_,
              (Steps{"data-home", "program-path", portable_step(), "refresh", "run portable"}));
    // Released: the socket is gone, the lock file stays.
    const auto name = relaunch_name(false, (dir_ / "bin/data").string());
    EXPECT_FALSE(fs::exists(dir_ / "run" / (name + ".sock")));
    EXPECT_TRUE(fs::exists(dir_ / "run" / (name + ".lock")));
}

TEST_F(StartupTable, OnlyExactlyOneSkipsTheRefresh) {
    register_installed();
    const struct {
        std::optional<std::string> value;
        bool refresh;
    } cases[] = {{std::nullopt, true}, {"1", false}, {"11", true},
                 {"true", true},       {"0", true},  {" 1", true}};
    for (const auto& c : cases) {
        variables_.erase("MIRVOK_INSTALL_SMOKE");
        if (c.value) {
            variables_["MIRVOK_INSTALL_SMOKE"] = *c.value;
        }
        EXPECT_EQ(start({"mirvok-desktop"}), 0);
        const bool refreshed = std::find(steps_.begin(), steps_.end(), "refresh") != steps_.end();
        EXPECT_EQ(refreshed, c.refresh) << c.value.value_or("<unset>");
        EXPECT_EQ(steps_.back(), "run installed");
    }
}

}  // namespace
}  // namespace mirvok::app
