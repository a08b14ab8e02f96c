// The record as built: its inputs, the line probe submitted first, the tokens, the composer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <fstream>

#include "mirvok-window/login/login_state.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok/catalog_lists.hpp"
#include "testing/temp_dir.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

// gtest builds the members first, then runs SetUp, then the test body. The lines are therefore in
// the catalogue before a test calls f.open(), which is when the record takes them up.
class Construction : public ::testing::Test {
  protected:
    void SetUp() override {
        // One ordinary line and one test line give the record two lines to probe, ordinary first.
        // The probe tests below rely on both the count and that order.
        replace_catalog_lines({{"主线路", "https://a.example/v1", false}},
                              {{"测试线路", "https://t.example/v1", false}});
    }
    // The catalogue is shared by the whole test process, so it is emptied here; otherwise these
    // two lines would still be there for whichever test runs next.
    void TearDown() override { replace_catalog_lines({}, {}); }
    WindowFixture f;
};

TEST_F(Construction, InputsCarryTheirNamesPlaceholdersAndModes) {
    ChatWindow& chat = f.open();
    struct Row {
        const char* name;
        const char* placeholder;
        bool masked;
    };
    const Row rows[] = {
        {"account_input", "输入账号（6–22 位）", false},
        {"password_input", "密码", true},
        {"message_search_input", "输入消息关键词", false},
        {"directory_filter_input", "搜索联系人或群聊", false},
        {"conversation_filter_input", "搜索会话", false},
        {"group_settings_name_input", "群名称", false},
        {"friend_search_input", "搜索昵称或账号", false},
        {"invite_search_input", "搜索联系人或粘贴 Bot UID", false},
        {"group_name_input", "群名称", false},
        {"verification_note_input", "验证说明（可选）", false},
        {"friend_remark_input", "好友备注，留空可清除", false},
        {"account_number_input", "账号或米沃号", false},
        {"nickname_input", "名字", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // findChild searches all descendants and matches the object name and the widget class
        // together. A widget that kept its name but stopped being a QLineEdit would come back as
        // null too.
        auto* input = f.window->findChild<QLineEdit*>(QString::fromUtf8(row.name));
        // Fatal on purpose, as the next lines dereference the pointer; the trace above says which
        // row was missing.
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->placeholderText(), QString::fromUtf8(row.placeholder));
        // Comparing two booleans checks both directions: the password row needs the Password echo
        // mode, and the other rows must not have it.
        EXPECT_EQ(input->echoMode() == QLineEdit::Password, row.masked);
    }
    auto* composer = f.window->findChild<QPlainTextEdit*>("chat.message-composer");
    // Compares pointers, not looks: the widget found by its object name must be the very one the
    // composer feature works with.
    ASSERT_EQ(composer, chat.features().composer.message_input());
    EXPECT_EQ(composer->placeholderText(), "输入消息…");
}

TEST_F(Construction, ProbesEveryLineFirstAndStartsCleared) {
    ChatWindow& chat = f.open(true);
    // front() on an empty vector is undefined behaviour, so an empty submission list has to stop
    // the test here.
    ASSERT_FALSE(f.worker().submitted.empty());
    EXPECT_EQ(f.worker().submitted.front().kind, K::ProbeLines);
    const auto probes = f.worker().requests<WorkerRequest::ProbeLines>();
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0]->base_urls,
              (std::vector<std::string>{"https://a.example/v1", "https://t.example/v1"}));
    // One state per line, in the order of the URLs above. Both already count as probing when
    // open() returns, before an answer has been applied.
    EXPECT_EQ(chat.features().login.login.probes,
              std::vector<LineProbeState>(2, LineProbeState{LineProbeState::kProbing, 0}));
    EXPECT_TRUE(chat.session_restore_pending);
    EXPECT_TRUE(chat.features().timeline.follow_newest);
    // The flags are joined into one expectation, so a single set flag fails it, though the message
    // does not tell which one it was.
    EXPECT_FALSE(chat.features().timeline.read_receipts_pending ||
                 chat.features().account.connection.sync_needed ||
                 chat.features().account.connection.server_sync_suspended ||
                 chat.features().account.connection.conversation_sync_ok ||
                 chat.features().account.connection.connectivity_check_in_flight ||
                 chat.features().account.connection.friend_requests_load_failed ||
                 chat.features().login.login.service_stopped);
    EXPECT_FALSE(chat.session.open_conversation);
    EXPECT_EQ(f.fake->calls(), 1u);
}

TEST_F(Construction, RefusedProbeFailsTheLinesWithoutStatusText) {
    // The probe is submitted while the record is being built, so the refusal has to be scripted
    // before open(); set afterwards it would miss that request.
    f.fake->next_script.refuse_all = true;
    ChatWindow& chat = f.open();
    // A refused submission is still recorded in kinds(), which is how the test sees that the probe
    // was tried.
    EXPECT_EQ(f.worker().kinds(), std::vector<K>{K::ProbeLines});
    EXPECT_EQ(chat.features().login.login.probes,
              std::vector<LineProbeState>(2, LineProbeState{LineProbeState::kFailed, 0}));
    EXPECT_EQ(chat.session.status_text, "");
}

TEST_F(Construction, EachRecordHasItsOwnWorkerAndToken) {
    ChatWindow& first = f.open();
    // Copied into a local because the second open() replaces the record that `first` refers to;
    // `first` must not be used after that call.
    const NotificationTokenRef token = first.features().conversations.notification_token;
    ASSERT_TRUE(token);
    f.open();
    ASSERT_TRUE(f.chat().features().conversations.notification_token);
    EXPECT_NE(f.chat().features().conversations.notification_token, token);
    // The pair of keys has to differ, not each key: an equal key0 passes as long as key1 is
    // different.
    EXPECT_FALSE(f.chat().features().conversations.notification_token->key0 == token->key0 &&
                 f.chat().features().conversations.notification_token->key1 == token->key1);
    EXPECT_EQ(f.fake->calls(), 2u);
    // The first record's observers went with it: the window's events reach only the new one.
    f.chat().session.open_conversation = kPeer;
    f.window->resize(500, 500);
    // sendEvent delivers synchronously and does not take ownership, so an event on the stack is
    // fine here.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(f.window.get(), &activate);
    EXPECT_TRUE(run_until([&] { return f.chat().sync_count() == 1; }));
}

TEST_F(Construction, ComposerGrowsToFourRows) {
    ChatWindow& chat = f.open();
    QPlainTextEdit& composer = *chat.features().composer.message_input();
    // The height is read straight after setPlainText, without running the event loop, so the
    // composer has to resize as part of the text change. With 0 lines the joined text is empty.
    const auto height_for = [&](int lines) {
        QStringList text;
        for (int i = 0; i < lines; ++i) {
            text << QString("line %1").arg(i);
        }
        composer.setPlainText(text.join('\n'));
        return composer.height();
    };
    const int one = height_for(1);
    const int three = height_for(3);
    const int four = height_for(4);
    EXPECT_LT(one, three);
    EXPECT_LT(three, four);
    // Six lines are as high as four, which is the cap, and an empty text below still keeps the
    // height of one row.
    EXPECT_EQ(height_for(6), four);
    EXPECT_EQ(height_for(0), one);
    // Typing outside an edit marks the draft dirty.
    EXPECT_TRUE(chat.features().composer.draft_dirty);
}

TEST_F(Construction, EnterInTheAccountInputMovesToThePasswordOnlyWhileSignedOut) {
    ChatWindow& chat = f.open();
    f.window->show();
    // A hidden widget cannot take the focus, and setFocus takes effect only in an active window.
    // Hence the show() calls and the wait for activation before a key is sent.
    chat.features().login.account_input->show();
    chat.features().login.password_input->show();
    f.window->activateWindow();
    ASSERT_TRUE(run_until([&] { return f.window->isActiveWindow(); }));
    const auto press_enter = [&] {
        // Both presses start from the same place, so the second one does not depend on where the
        // first left the focus.
        chat.features().login.account_input->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(chat.features().login.account_input, &press);
    };
    chat.session.own_user_id = kMe;
    press_enter();
    // That something does not happen cannot be waited for, so the event loop gets a short run in
    // which a deferred focus change would show.
    run_briefly();
    EXPECT_FALSE(chat.features().login.password_input->hasFocus());
    chat.session.own_user_id.clear();
    press_enter();
    EXPECT_TRUE(run_until([&] { return chat.features().login.password_input->hasFocus(); }));
}

TEST(LoginStateCreate, LinesAndPreferredLine) {
    mirvok::testing::TempDir dir;
    // The catalogue holds just one of the two test lines passed below. That lets the row ending in
    // "test" tell the catalogue's first test line (index 3) from the first test line in the
    // sources (index 2).
    replace_catalog_lines({}, {{"测试", "https://t2.example/v1", false}});
    const LoginSources base{false,
                            {"https://p1/v1", "https://p2/v1"},
                            {"https://t1/v1", "https://t2.example/v1"},
                            dir.path()};
    struct Row {
        const char* saved;  // nullptr: no file
        std::size_t selected;
    };
    // The indexes count the ordinary lines, then the test lines: p1 is 0, p2 is 1, t1 is 2, t2 is
    // 3. A saved URL still in the list wins, with spaces and a carriage return around it ignored.
    // For an unknown URL the second row of the file decides: "test" gives 3, "manual" or nothing
    // gives 0.
    const Row rows[] = {
        {nullptr, 0},
        {"https://p2/v1", 1},
        {"  https://t1/v1\r\nmanual\n", 2},
        {"https://gone/v1\ntest", 3},  // the first test line of the catalogue
        {"https://gone/v1\nmanual", 0},
        {"https://gone/v1", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.saved ? row.saved : "(none)");
        // Clears the previous row's file, so the row with a null `saved` really runs without one;
        // remove() accepts a missing file.
        std::filesystem::remove(dir / "login-line.txt");
        if (row.saved) {
            // Binary mode keeps "\r\n" as written on each platform. The temporary stream closes at
            // the end of the statement, so the contents are on disk before create() reads them.
            std::ofstream(dir / "login-line.txt", std::ios::binary) << row.saved;
        }
        const LoginState state = LoginState::create(base);
        EXPECT_EQ(state.lines.size(), 4u);
        EXPECT_EQ(state.lines[2], "https://t1/v1");
        EXPECT_EQ(state.selected, row.selected);
        EXPECT_EQ(state.probes.size(), 4u);
        EXPECT_EQ(state.preferred_line_path, dir / "login-line.txt");
    }
    // In this mode the given ordinary line is replaced by the single smoke-test line, and no
    // preferred-line path is kept although a directory was passed.
    const LoginState smoke =
        LoginState::create(LoginSources{true, {"https://p1/v1"}, {}, dir.path()});
    EXPECT_EQ(smoke.lines, std::vector<std::string>{std::string(kSmokeTestLine)});
    EXPECT_FALSE(smoke.preferred_line_path);
    replace_catalog_lines({}, {});
}

TEST(LoginStateProbes, ResultsAndRestart) {
    LoginState state =
        LoginState::create(LoginSources{false, {"https://a/v1", "https://b/v1"}, {}, std::nullopt});
    // Results are matched by URL, so this one lands in slot 1; the unknown URL after it matches no
    // slot and leaves both as they were.
    state.set_line_probe_result("https://b/v1", {LineProbeState::kMeasured, 42});
    state.set_line_probe_result("https://unknown/v1", {LineProbeState::kFailed, 0});
    EXPECT_EQ(state.probes[0], (LineProbeState{LineProbeState::kProbing, 0}));
    EXPECT_EQ(state.probes[1], (LineProbeState{LineProbeState::kMeasured, 42}));

    auto record = std::make_shared<mirvok::testing::FakeWorkerRecord>();
    // The worker writes into a record the test also holds, so the script can be changed and the
    // requests read from outside.
    mirvok::testing::FakeWorker worker(record);
    record->script.refuse_next = 1;
    EXPECT_FALSE(state.restart_probing(worker));
    // Only the probing line fails; the measured one keeps its result.
    EXPECT_EQ(state.probes[0].state, LineProbeState::kFailed);
    EXPECT_EQ(state.probes[1], (LineProbeState{LineProbeState::kMeasured, 42}));
    // An accepted restart resets each slot to the default state, the measured 42 included. The
    // earlier refused attempt counts as well, so two probe requests are on record.
    EXPECT_TRUE(state.restart_probing(worker));
    EXPECT_EQ(state.probes, std::vector<LineProbeState>(2, LineProbeState{}));
    EXPECT_EQ(record->kinds(), (std::vector<K>{K::ProbeLines, K::ProbeLines}));
}

}  // namespace
}  // namespace mirvok::window::test
