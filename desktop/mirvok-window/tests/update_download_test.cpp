// The desktop update in the window: the download texts, each message of the download applied
// to the update state up to the installer's start, and the listener between the download
// thread's queue and the window.
#include <gtest/gtest.h>

#include <filesystem>

#include "mirvok-window/desktop_installer/update_download.hpp"
#include "mirvok-window/window_features.hpp"
#include "testing/temp_dir.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

// Runs the window's side of the desktop update against a real ChatWindow while the two outside
// steps, starting the download and launching the installer, are replaced by seams that record
// their arguments and return an answer the test sets. Messages reach the window by two routes:
// straight into apply_update_download_message, or through the sink captured at the start, whose
// queue and wake feed the listener. Both routes end in the account panes, where the tests read the
// update state, the texts and the percentage. The signed-in user id is compared as messages
// arrive, so a changed id ends the download.
const core::UpdateInfo kOffer{"2.0.1",
                              "windows",
                              "https://localhost:8443/v1/file/preview/download/windows/t/a.exe",
                              std::string(128, 'a'),
                              "修复若干问题",
                              false};

TEST(UpdateDownloadTexts, SizesInMebibytesAndAShareOnlyOfAKnownTotal) {
    EXPECT_EQ(update_download_text(0, std::nullopt), "正在下载 · 0.0 MB");
    // One MB here is 1,048,576 bytes: 1,572,864 / 1,048,576 = 1.5 and 83,886,080 / 1,048,576 =
    // 80.0. A total of 0 is still a known total and is printed, though it yields no percentage.
    EXPECT_EQ(update_download_text(1'572'864, 83'886'080), "正在下载 · 1.5 / 80.0 MB");
    EXPECT_EQ(update_download_text(104'858, 0), "正在下载 · 0.1 / 0.0 MB");
    EXPECT_EQ(update_download_percentage(50, 200), 25.0f);
    EXPECT_EQ(update_download_percentage(0, 200), 0.0f);
    EXPECT_FALSE(update_download_percentage(5, 0));  // no division by a zero total
    EXPECT_FALSE(update_download_percentage(5, std::nullopt));
}

class UpdateDownload : public ::testing::Test {
  public:  // the table's rows reach into the fixture
    // chat is bound to what f.open() returns, so f has to be declared before chat. Both seams are
    // set before a test can start a download.
    UpdateDownload() : chat(f.open()) {
        f.sign_in();
        chat.set_quit_action([this] { ++quits; });
        // The seam owns the installer it receives, and keep() makes the file outlive that object.
        // This happens even when launch_answer is an error, so a refused launch still leaves the
        // file on disk.
        chat.update_download_seams.launch = [this](core::InstallerFile file) {
            launched.push_back(file.path());
            file.keep();
            return launch_answer;
        };
        // The sink is stored whatever start_answer says, which lets a test inspect the queue of a
        // download that failed to start. emplace replaces the sink of an earlier download.
        chat.update_download_seams.start = [this](core::UpdateInfo offer,
                                                  core::UpdateDownloadSink sink) {
            started.push_back(std::move(offer));
            this->sink.emplace(std::move(sink));
            return start_answer;
        };
    }

    // Creates a real file under temp, so the tests can tell from the disk whether the window
    // deleted it.
    core::InstallerFile installer() {
        auto file = core::InstallerFile::create(temp.path());
        EXPECT_TRUE(file);
        return std::move(*file);
    }
    AccountPanes& panes() { return chat.features().account.panes; }
    // Sends as the download thread does: the message, then the wake.
    bool send(core::UpdateDownloadEvent event) {
        // A refused message is reported without a wake, so the caller's ASSERT_TRUE stops there
        // instead of waiting for an effect that cannot come. A download must have been started
        // first, since that is what fills sink.
        if (!sink->events.try_send(std::move(event))) {
            return false;
        }
        sink->wake();
        return true;
    }

    // Declared first and therefore destroyed last, after the window and any installer still held.
    mirvok::testing::TempDir temp;
    WindowFixture f;
    ChatWindow& chat;
    int quits = 0;
    std::vector<std::filesystem::path> launched;
    // A default-constructed expected<void> holds success, so launches succeed until a test assigns
    // an error; start_answer works the same way.
    expected<void, std::string> launch_answer;
    std::vector<core::UpdateInfo> started;
    std::optional<core::UpdateDownloadSink> sink;
    expected<void, std::string> start_answer;
};

TEST_F(UpdateDownload, EachMessageAppliedAsOneTable) {
    enum class Installer : std::uint8_t { None, Deleted, Launched };
    struct Row {
        const char* name;
        std::function<core::UpdateDownloadEvent(UpdateDownload&)> message;
        // Runs after the common reset and before the message is applied, so a row can break one
        // precondition.
        std::function<void(UpdateDownload&)> before = nullptr;
        DesktopUpdateState state;
        std::string text;  // the download text, or the failure's
        std::optional<float> percentage = std::nullopt;
        // The expected return value of apply_update_download_message. A failure still returns
        // true; in this table only the changed account returns false.
        bool goes_on = true;
        // Launched means handed to the launch seam, even if the seam then refuses it.
        Installer installer = Installer::None;
    };
    using core::UpdateFinished;
    // Builds the installer when the row runs rather than when the table is built; otherwise the
    // clean-up at the start of a row would remove its file.
    const auto finished = [](UpdateDownload& t) {
        return core::UpdateDownloadEvent(UpdateFinished{t.installer()});
    };
    const Row rows[] = {
        {"progress of a known total",
         [](auto&) { return core::UpdateProgress{.total = 12 * 1048576, .received = 3 * 1048576}; },
         nullptr, DesktopUpdateState::Downloading, "正在下载 · 3.0 / 12.0 MB", 25.0f},
        {"progress without a total",
         [](auto&) { return core::UpdateProgress{.total = std::nullopt, .received = 0}; }, nullptr,
         DesktopUpdateState::Downloading, "正在下载 · 0.0 MB"},
        {"a total of 0", [](auto&) { return core::UpdateProgress{.total = 0, .received = 0}; },
         nullptr, DesktopUpdateState::Downloading, "正在下载 · 0.0 / 0.0 MB"},
        {"verifying", [](auto&) { return core::UpdateVerifying{}; }, nullptr,
         DesktopUpdateState::Downloading, "正在校验安装包…"},
        {"a failure",
         [](auto&) { return UpdateFinished{unexpected(std::string("安装包下载不完整"))}; }, nullptr,
         DesktopUpdateState::InstallFailed, "安装包下载不完整"},
        {"a send in flight", finished, [](auto& t) { t.chat.session.send_pending = true; },
         DesktopUpdateState::InstallFailed, "消息正在发送，请稍后重试", std::nullopt, true,
         Installer::Deleted},
        {"drafts not saved", finished,
         [](auto& t) { t.f.worker().script.save_drafts_error = "磁盘已满"; },
         DesktopUpdateState::InstallFailed, "保存草稿失败：磁盘已满", std::nullopt, true,
         Installer::Deleted},
        {"the start refused", finished,
         [](auto& t) { t.launch_answer = unexpected(std::string("Exec format error")); },
         DesktopUpdateState::InstallFailed, "启动安装程序失败：Exec format error", std::nullopt,
         true, Installer::Launched},
        {"another account", finished, [](auto& t) { t.chat.session.own_user_id = "someone"; },
         DesktopUpdateState::Idle, "", std::nullopt, false, Installer::Deleted},
    };
    // The rows share one fixture, so whatever a before hook or an earlier row changed is put back
    // first.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        chat.session.send_pending = false;
        chat.session.own_user_id = kMe;
        f.worker().script.save_drafts_error.reset();
        launch_answer = {};
        launched.clear();
        // The refused launch leaves its installer behind. Without this sweep the next row, which
        // expects no file left, would count it.
        for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
            std::filesystem::remove_all(entry.path());
        }
        panes() = AccountPanes{};
        panes().update = DesktopUpdateState::Downloading;
        if (row.before) {
            row.before(*this);
        }
        // The worker's list of saved drafts grows across the rows, so each row compares against
        // the length it started with.
        const std::size_t saves = f.worker().saved_drafts.size();
        EXPECT_EQ(chat.apply_update_download_message(row.message(*this), kMe, kOffer), row.goes_on);
        EXPECT_EQ(panes().update, row.state);
        if (row.state == DesktopUpdateState::Downloading) {
            EXPECT_EQ(panes().download_text, row.text);
            EXPECT_EQ(panes().download_percentage, row.percentage);
        } else if (row.state == DesktopUpdateState::InstallFailed) {
            EXPECT_EQ(panes().update_error, row.text);
            EXPECT_EQ(panes().update_info, kOffer);  // the offer can be taken again
        }
        EXPECT_EQ(launched.size(), row.installer == Installer::Launched ? 1u : 0u);
        // The drafts are saved (or tried) only once the send check passed.
        const bool saving = row.installer == Installer::Launched ||
                            std::string_view(row.name) == "drafts not saved";
        EXPECT_EQ(f.worker().saved_drafts.size() - saves, saving ? 1u : 0u);
        if (row.installer != Installer::None) {
            // Kept only by the (refused) launch; deleted in the other cases.
            std::size_t left = 0;
            // Searches recursively and counts regular files only, because an installer may lie in
            // a folder of its own and an empty folder does not count as a leftover.
            for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
                left += entry.is_regular_file() ? 1 : 0;
            }
            EXPECT_EQ(left, row.installer == Installer::Launched ? 1u : 0u);
        }
        EXPECT_EQ(f.worker().shutdowns, 0u);
        EXPECT_EQ(quits, 0);
    }
}

TEST_F(UpdateDownload, AStartedInstallerSavesTheDraftsAndEndsTheApplication) {
    chat.features().composer.drafts[kPeer] = "写到一半";
    panes().update = DesktopUpdateState::Downloading;
    // False here as well: once the installer runs, the application is ending and there is nothing
    // more to apply.
    EXPECT_FALSE(
        chat.apply_update_download_message(core::UpdateFinished{installer()}, kMe, kOffer));
    ASSERT_EQ(launched.size(), 1u);
    ASSERT_EQ(f.worker().saved_drafts.size(), 1u);
    EXPECT_EQ(f.worker().saved_drafts.back().at(kPeer), "写到一半");
    EXPECT_EQ(f.worker().shutdowns, 1u);
    EXPECT_EQ(quits, 1);
    // The launch seam called keep(), so the test removes the installer's folder itself.
    std::filesystem::remove_all(launched.front().parent_path());
}

TEST_F(UpdateDownload, OneDownloadAtATimeThroughItsListener) {
    chat.start_desktop_update_download(kOffer);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started.front(), kOffer);
    EXPECT_EQ(panes().update, DesktopUpdateState::Downloading);
    EXPECT_EQ(panes().download_text, "正在连接更新服务…");
    EXPECT_FALSE(panes().download_percentage);
    chat.start_desktop_update_download(kOffer);  // a second click while downloading
    EXPECT_EQ(started.size(), 1u);

    // 100 of 400 bytes gives 25.0, a value a float holds exactly, so the wait can compare with ==.
    ASSERT_TRUE(send(core::UpdateProgress{.total = 400, .received = 100}));
    ASSERT_TRUE(run_until([&] { return panes().download_percentage == 25.0f; }));
    // Both messages are queued before the event loop runs again, so the listener has to take them
    // in order and finish on the last one.
    ASSERT_TRUE(send(core::UpdateVerifying{}));
    ASSERT_TRUE(send(core::UpdateFinished{unexpected(std::string("SHA-512 校验失败，请重试"))}));
    ASSERT_TRUE(run_until([&] { return panes().update == DesktopUpdateState::InstallFailed; }));
    EXPECT_EQ(panes().update_error, "SHA-512 校验失败，请重试");
    // The listener ended after the final message and let go of the queue.
    ASSERT_TRUE(run_until([&] { return sink->events.is_closed(); }));

    // The offer can be taken again; a thread that cannot start leaves it with the system's text.
    start_answer = unexpected(std::string("Resource temporarily unavailable"));
    chat.start_desktop_update_download(kOffer);
    EXPECT_EQ(started.size(), 2u);
    EXPECT_EQ(panes().update, DesktopUpdateState::InstallFailed);
    EXPECT_EQ(panes().update_error, "Resource temporarily unavailable");
    // Checked without running the event loop: a failed start must let go of the queue before the
    // call returns.
    EXPECT_TRUE(sink->events.is_closed());
}

TEST_F(UpdateDownload, ASignOutOrAGoneWindowEndsTheListener) {
    chat.start_desktop_update_download(kOffer);
    // Only the id is cleared; the listener finds out when the next message arrives, which is why a
    // progress message is sent.
    chat.session.own_user_id.clear();
    ASSERT_TRUE(send(core::UpdateProgress{.total = 2, .received = 1}));
    ASSERT_TRUE(run_until([&] { return sink->events.is_closed(); }));
    EXPECT_EQ(panes().update, DesktopUpdateState::Idle);

    chat.session.own_user_id = kMe;
    // Accepted because the ended listener put the state back to Idle; while Downloading the call
    // would be ignored.
    chat.start_desktop_update_download(kOffer);
    ASSERT_EQ(started.size(), 2u);
    core::InstallerFile file = installer();
    // Read before the file is moved into the message, as the path is needed once the object is
    // gone.
    const auto path = file.path();
    f.window.reset();  // the main window and its record go
    // The send must still succeed: the listener holds its queue until this wake shows it that the
    // window is gone. chat must not be used after the reset.
    ASSERT_TRUE(send(core::UpdateFinished{std::move(file)}));
    ASSERT_TRUE(run_until([&] { return sink->events.is_closed(); }));
    EXPECT_FALSE(std::filesystem::exists(path));  // dropped with its message
    EXPECT_TRUE(launched.empty());
}

}  // namespace
}  // namespace mirvok::window::test
