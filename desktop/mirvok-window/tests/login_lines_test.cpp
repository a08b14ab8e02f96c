// The sign-in state built from the process, the preferred line read and written, labels, probe
// answers, and what picking, switching and confirming a line do.
#include <gtest/gtest.h>

#include "mirvok-window/login/login_state.hpp"
#include "mirvok-window/login/login_texts.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok/atomic_file.hpp"
#include "sign_in_fixture.hpp"

namespace mirvok::window::test {
namespace {

using mirvok::testing::ScopedEnv;

TEST(LoginStateFromProcess, SmokeVariableMustBeExactlyOne) {
    mirvok::testing::TempDir home;
    ScopedEnv data_home("XDG_DATA_HOME", home.path().string());
    replace_catalog_lines({{"主线路", kProd1}, {"备用线路", kProd2}}, {{"测试线路", kTest1}});
    std::filesystem::create_directories(home.path() / "MIRVOK-DESKTOP");
    std::ofstream(home.path() / "MIRVOK-DESKTOP" / "login-line.txt") << kProd2;
    const struct {
        std::optional<std::string> value;
        bool smoke;
    } rows[] = {{"1", true}, {"true", false}, {" 1", false}, {"1 ", false}, {std::nullopt, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value.value_or("(unset)"));
        ScopedEnv smoke("MIRVOK_INSTALL_SMOKE", row.value);
        const LoginState state = LoginState::create();
        if (row.smoke) {
            EXPECT_EQ(state.lines, std::vector<std::string>{"http://127.0.0.1:1/v1"});
            EXPECT_EQ(state.selected, 0u);
            EXPECT_FALSE(state.preferred_line_path);
        } else {
            EXPECT_EQ(state.lines, (std::vector<std::string>{kProd1, kProd2, kTest1}));
            EXPECT_EQ(state.selected, 1u);
            EXPECT_EQ(state.preferred_line_path, home.path() / "MIRVOK-DESKTOP" / "login-line.txt");
        }
        EXPECT_EQ(state.probes, std::vector<LineProbeState>(state.lines.size(), LineProbeState{}));
        EXPECT_EQ(state.qr_generation, 0u);
        EXPECT_FALSE(state.line_switch || state.line_error || state.pending_catalog_url ||
                     state.qr_image || state.qr_mode || state.service_stopped);
    }
    replace_catalog_lines({}, {});
}

TEST(SameLineUrl, EqualOnceEveryTrailingSlashIsGone) {
    const struct {
        const char* first;
        const char* second;
        bool same;
    } rows[] = {
        {"https://a.example/v1/", "https://a.example/v1//", true},
        {"https://a.example/v1", "https://a.example/v1///", true},
        {"https://a.example/v1", "https://a.example/v1", true},
        {"https://a.example/v1", "https://a.example/v1/b", false},
        {"https://a.example/v1", "https://A.example/v1", false},
        {"https://a.example/v1", " https://a.example/v1", false},
        {"/", "", true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(same_line_url(row.first, row.second), row.same) << row.first << " " << row.second;
        EXPECT_EQ(same_line_url(row.second, row.first), row.same) << row.second << " " << row.first;
    }
}

TEST(LoginStateFromProcess, NoDataDirectorySelectsTheFirstLine) {
    ScopedEnv data_home("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    ScopedEnv smoke("MIRVOK_INSTALL_SMOKE", std::nullopt);
    replace_catalog_lines({{"主线路", kProd1}}, {{"测试线路", kTest1}});
    const LoginState state = LoginState::create();
    EXPECT_EQ(state.lines.size(), 2u);
    EXPECT_EQ(state.selected, 0u);
    EXPECT_FALSE(state.preferred_line_path);
    replace_catalog_lines({}, {});
}

TEST(LoginStateFromFile, PreferredLineCases) {
    mirvok::testing::TempDir dir;
    replace_catalog_lines({{"主线路", kProd1}, {"备用线路", kProd2}}, {{"测试线路", kTest1}});
    const LoginSources sources{false, {kProd1, kProd2}, {kTest1, kProd2}, dir.path()};
    struct Row {
        std::string saved;
        std::size_t selected;
    };
    const Row rows[] = {
        {"\n  \t https://p2.example/v1 \r\n", 1},  // white space around the whole text
        {"\xE3\x80\x80https://p2.example/v1", 1},  // U+3000 is white space too
        {"https://p2.example/v1/", 0},             // byte for byte: no slash trimming
        {"https://P2.example/v1", 0},
        {"https://gone.example/v1\r\ntest\n", 2},  // the first test line
        {"https://gone.example/v1\ntest ", 2},     // the trim reaches the last line
        {"https://gone.example/v1\nmanual", 0},
        {"https://gone.example/v1\nTest", 0},
        {"https://p2.example/v1\nmanual", 1},           // the marker is never interpreted
        {std::string("https://p2.example/v1\xff"), 0},  // not UTF-8
        {std::string("https://p2.example/v1\nte\xc3"), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.saved);
        std::ofstream(dir / "login-line.txt", std::ios::binary | std::ios::trunc) << row.saved;
        EXPECT_EQ(LoginState::create(sources).selected, row.selected);
    }
    // Unreadable: a folder where the file should be.
    std::filesystem::remove(dir / "login-line.txt");
    std::filesystem::create_directories(dir / "login-line.txt");
    EXPECT_EQ(LoginState::create(sources).selected, 0u);
    // No duplicate is removed; the first equal entry wins.
    EXPECT_EQ(LoginState::create(sources).lines.size(), 4u);
    replace_catalog_lines({}, {});
}

TEST(LineLabels, CatalogueLabelsAndProbeTexts) {
    replace_catalog_lines({{"主线路", kProd1}, {"同名", "https://both.example/v1"}},
                          {{"测试线路", kTest1}, {"测试同名", "https://both.example/v1"}});
    const struct {
        std::size_t index;
        const char* url;
        const char* label;
    } labels[] = {
        {0, kProd1, "主线路"},
        {5, "https://p1.example/v1///", "主线路"},
        {1, kTest1, "测试线路"},
        {2, "https://both.example/v1", "同名"},  // production first
        {3, "https://own.example/v1", "自定义线路 4"},
        {0, " https://p1.example/v1", "自定义线路 1"},
    };
    for (const auto& row : labels) {
        EXPECT_EQ(catalog_line_label(row.index, row.url), row.label) << row.url;
    }
    const struct {
        LineProbeState probe;
        const char* text;
    } texts[] = {
        {{LineProbeState::kFailed, 80}, "主线路 · 检测失败"},
        {{LineProbeState::kProbing, 0}, "主线路 · 检测中…"},
        {{LineProbeState::kMeasured, 0}, "主线路 · 0 ms"},
        {{LineProbeState::kMeasured, 1234}, "主线路 · 1234 ms"},
        {{7, 15}, "主线路 · 15 ms"},
    };
    for (const auto& row : texts) {
        EXPECT_EQ(format_login_line_label("主线路", row.probe), row.text);
    }
    LoginState state;
    state.lines = {kProd1, "https://x.example/v1", kTest1};
    EXPECT_EQ(collect_line_labels(state),
              (std::vector<std::string>{"主线路", "自定义线路 2", "测试线路"}));
    replace_catalog_lines({}, {});
}

struct LineWindow : SignInFixture, ::testing::Test {
    ChatWindow& chat = open();
    LineWindow() { worker().clear(); }
};

TEST_F(LineWindow, ProbeAnswersReachTheFirstEqualLine) {
    chat.features().login.login.lines = {kProd1, kProd2, kProd1};
    chat.features().login.login.probes.assign(3, LineProbeState{});
    apply(std::make_unique<WorkerEvent::LineProbed>(true, 37, kProd1));
    apply(std::make_unique<WorkerEvent::LineProbed>(false, 99, kProd2));
    apply(std::make_unique<WorkerEvent::LineProbed>(true, 5, "https://elsewhere.example/v1"));
    EXPECT_EQ(chat.features().login.login.probes,
              (std::vector<LineProbeState>{{LineProbeState::kMeasured, 37},
                                           {LineProbeState::kFailed, 99},
                                           {LineProbeState::kProbing, 0}}));
}

TEST_F(LineWindow, SelectingIgnoresGuardedCases) {
    struct Row {
        const char* name;
        std::function<void(ChatWindow&)> arrange;
        std::size_t index;
    };
    const Row rows[] = {
        {"pending", [](ChatWindow& c) { c.session.login_pending = true; }, 1},
        {"stopped", [](ChatWindow& c) { c.features().login.login.service_stopped = true; }, 1},
        {"switching", [](ChatWindow& c) { c.features().login.login.line_switch = 2; }, 1},
        {"same", [](ChatWindow&) {}, 0},
        {"beyond", [](ChatWindow&) {}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChatWindow& c = open();
        c.features().login.login.line_error = "kept";
        row.arrange(c);
        c.features().login.select_login_line(row.index);
        EXPECT_EQ(c.features().login.login.selected, 0u);
        EXPECT_EQ(c.features().login.login.line_error, "kept");
        EXPECT_FALSE(std::filesystem::exists(line_file()));
        EXPECT_TRUE(worker().requests<WorkerRequest::SwitchLine>().empty());
    }
}

TEST_F(LineWindow, SignedOutSelectionSavesAndClearsTheStatus) {
    chat.session.status_text = "old status";
    chat.features().login.login.line_error = "old error";
    chat.features().login.select_login_line(2);
    EXPECT_EQ(chat.features().login.login.selected, 2u);
    EXPECT_EQ(file_bytes(line_file()), std::string(kTest1) + "\ntest");
    EXPECT_EQ(chat.session.status_text, "");
    EXPECT_FALSE(chat.features().login.login.line_error);
    EXPECT_TRUE(worker().submitted.empty());  // account mode posts nothing

    // The next window starts on it.
    EXPECT_EQ(open().features().login.login.selected, 2u);
}

TEST_F(LineWindow, QrModeAsksForANewCodeOnTheNewLine) {
    chat.features().login.login.qr_mode = true;
    chat.features().login.login.qr_generation = 4;
    chat.features().login.login.qr_token = "old";
    chat.features().login.login.qr_retries = 2;
    chat.features().login.select_login_line(1);
    const auto asked = worker().requests<WorkerRequest::RequestLoginQrCode>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->generation, 5u);
    EXPECT_EQ(asked[0]->line_url, kProd2);
    EXPECT_EQ(chat.features().login.login.qr_status, "正在生成二维码…");
    EXPECT_EQ(chat.features().login.login.qr_token, "");
    EXPECT_EQ(chat.features().login.login.qr_retries, 0);

    worker().script.refused_kinds = {K::RequestLoginQrCode};
    chat.features().login.select_login_line(0);
    EXPECT_EQ(chat.features().login.login.qr_generation, 6u);
    EXPECT_EQ(chat.features().login.login.qr_status, "请刷新二维码");
    EXPECT_EQ(chat.session.status_text, "后台任务繁忙，请稍后重试");
    EXPECT_EQ(chat.features().login.login.selected, 0u);
}

TEST_F(LineWindow, SignedInSelectionAsksTheWorkerToSwitch) {
    sign_in();
    chat.features().login.select_login_line(1);
    const auto switches = worker().requests<WorkerRequest::SwitchLine>();
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0]->line_url, kProd2);
    EXPECT_EQ(chat.features().login.login.line_switch, 1u);
    EXPECT_EQ(chat.features().login.login.selected, 0u);  // until the worker confirms
    EXPECT_FALSE(std::filesystem::exists(line_file()));

    // A failed switch says why and ends the switch.
    apply(std::make_unique<WorkerEvent::OperationFailed>("线路不可用",
                                                         core::OperationScope::LineSwitch));
    EXPECT_FALSE(chat.features().login.login.line_switch);
    EXPECT_EQ(chat.features().login.login.line_error, "线路不可用");

    worker().script.refuse_next = 1;
    chat.features().login.select_login_line(1);
    EXPECT_FALSE(chat.features().login.login.line_switch);
    EXPECT_EQ(chat.features().login.login.line_error, "暂时无法切换线路，请重试");
}

TEST_F(LineWindow, ConfirmedSwitchSavesAndSyncs) {
    sign_in();
    chat.features().login.select_login_line(1);
    worker().clear();
    apply(std::make_unique<WorkerEvent::LineConfirmed>(std::string(kProd2) + "/"));
    EXPECT_EQ(chat.features().login.login.selected, 1u);
    EXPECT_FALSE(chat.features().login.login.line_switch);
    EXPECT_EQ(file_bytes(line_file()), kProd2);
    EXPECT_EQ(worker().requests<WorkerRequest::SyncConversations>().size(), 1u);
    EXPECT_FALSE(chat.features().account.connection.sync_needed);

    // A confirmation of a line nobody switched to selects it without saving or syncing.
    worker().clear();
    std::filesystem::remove(line_file());
    chat.features().login.add_manual_login_line("https://new.example/v1//");
    EXPECT_EQ(chat.features().login.login.lines.back(), "https://new.example/v1");
    EXPECT_EQ(chat.features().login.login.selected, 3u);
    EXPECT_EQ(worker().kinds(), std::vector<K>{K::ProbeLines});
    EXPECT_FALSE(std::filesystem::exists(line_file()));
}

TEST_F(LineWindow, RefusedSyncAfterASwitchStaysPending) {
    sign_in();
    chat.features().login.select_login_line(2);
    worker().script.refused_kinds = {K::SyncConversations};
    chat.features().login.add_manual_login_line(kTest1);
    EXPECT_TRUE(chat.features().account.connection.sync_needed);
    EXPECT_EQ(file_bytes(line_file()), std::string(kTest1) + "\ntest");
}

TEST_F(LineWindow, SaveFailuresKeepTheOldFile) {
    chat.features().login.select_login_line(1);
    ASSERT_EQ(file_bytes(line_file()), kProd2);
    for (const mirvok::AtomicFileStep step :
         {mirvok::AtomicFileStep::Create, mirvok::AtomicFileStep::Write,
          mirvok::AtomicFileStep::Sync, mirvok::AtomicFileStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        chat.features().login.login.line_error.reset();
        const std::size_t other = chat.features().login.login.selected == 1 ? 2 : 1;
        {
            mirvok::AtomicFileFault fault(step);
            chat.features().login.select_login_line(other);
        }
        EXPECT_EQ(chat.features().login.login.selected, other);  // the selection stays
        EXPECT_EQ(chat.features().login.login.line_error,
                  "线路已切换，无法保存为下次启动的首选线路");
        EXPECT_EQ(file_bytes(line_file()), kProd2);
        EXPECT_FALSE(leftover_temporary(data_dir()));
        chat.features().login.select_login_line(1);
        ASSERT_EQ(file_bytes(line_file()), kProd2);
    }
}

TEST_F(LineWindow, AFileWhereTheFolderShouldBe) {
    std::filesystem::remove_all(data_dir());
    std::ofstream(data_dir()) << "in the way";
    chat.features().login.login.preferred_line_path = data_dir() / "login-line.txt";
    chat.features().login.select_login_line(1);
    EXPECT_EQ(chat.features().login.login.line_error, "线路已切换，无法保存为下次启动的首选线路");
    EXPECT_EQ(file_bytes(data_dir()), "in the way");
    EXPECT_FALSE(leftover_temporary(home.path()));
}

TEST_F(LineWindow, RefreshFollowsTheProbingRule) {
    chat.features().login.login.probes.assign(3, LineProbeState{LineProbeState::kMeasured, 10});
    chat.features().login.refresh_login_lines();
    ASSERT_EQ(worker().requests<WorkerRequest::ProbeLines>().size(), 1u);
    EXPECT_EQ(worker().requests<WorkerRequest::ProbeLines>()[0]->base_urls,
              chat.features().login.login.lines);
    EXPECT_EQ(chat.features().login.login.probes, std::vector<LineProbeState>(3, LineProbeState{}));

    // While any line probes, or a sign-in or switch runs, the click does nothing.
    worker().clear();
    chat.features().login.refresh_login_lines();
    chat.features().login.login.probes.assign(3, LineProbeState{LineProbeState::kMeasured, 10});
    chat.features().login.login.line_switch = 1;
    chat.features().login.refresh_login_lines();
    chat.features().login.login.line_switch.reset();
    chat.session.login_pending = true;
    chat.features().login.refresh_login_lines();
    EXPECT_TRUE(worker().submitted.empty());

    chat.session.login_pending = false;
    worker().script.refuse_next = 1;
    chat.features().login.login.probes[1] = LineProbeState{LineProbeState::kFailed, 0};
    chat.features().login.refresh_login_lines();
    EXPECT_EQ(chat.features().login.login.probes[0],
              (LineProbeState{LineProbeState::kMeasured, 10}));
    EXPECT_EQ(chat.session.status_text, "");
}

TEST_F(LineWindow, ModeSwitch) {
    chat.features().login.set_login_mode(true);
    EXPECT_TRUE(chat.features().login.login.qr_mode);
    chat.features().login.login.qr_token = "t";
    chat.features().login.login.qr_scanned = true;
    chat.features().login.login.qr_image = QImage(4, 4, QImage::Format_RGB32);
    const std::uint64_t generation = chat.features().login.login.qr_generation;
    chat.session.status_text = "x";
    chat.features().login.set_login_mode(false);
    EXPECT_FALSE(chat.features().login.login.qr_mode);
    EXPECT_EQ(chat.features().login.login.qr_generation, generation + 1);
    EXPECT_TRUE(chat.features().login.login.qr_token.empty());
    EXPECT_FALSE(chat.features().login.login.qr_scanned || chat.features().login.login.qr_image);
    EXPECT_EQ(chat.session.status_text, "");
    // Pending or unchanged: nothing.
    chat.features().login.set_login_mode(false);
    chat.session.login_pending = true;
    chat.features().login.set_login_mode(true);
    EXPECT_FALSE(chat.features().login.login.qr_mode);
    EXPECT_EQ(chat.features().login.login.qr_generation, generation + 1);
}

}  // namespace
}  // namespace mirvok::window::test
