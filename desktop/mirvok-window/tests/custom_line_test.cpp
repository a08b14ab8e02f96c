// The custom line catalogue on a fake worker: the dialog from the line menu, the address's
// checks and request, and the downloaded catalogue fed as an event (which answer counts, the
// saved address, the new lines and selection, the process's catalogue).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include <functional>

#include "mirvok-components/button.hpp"
#include "mirvok-window/login/custom_line_dialog.hpp"
#include "mirvok-window/login/line_selector.hpp"
#include "mirvok-window/login/login_texts.hpp"
#include "mirvok-window/window_features.hpp"
#include "sign_in_fixture.hpp"

namespace mirvok::window::test {
namespace {

// Already in the form the feature keeps and sends, with a lower-case host and no outer spaces, so
// it can be compared directly with the pending address, the request and the saved file.
constexpr const char* kCatalogAddress = "https://lines.example.com/c.json";
constexpr std::string_view kInvalidAddressText = "请输入有效的 HTTPS JSON 地址";
// The new addresses differ from the fixture's kProd1, kProd2 and kTest1, so a list shows at once
// whether it was replaced.
constexpr const char* kNew1 = "https://n1.example/v1";
constexpr const char* kNew2 = "https://n2.example/v1";
constexpr const char* kNewTest = "https://nt.example/v1";

// Builds the worker's answer by hand. The second argument is either the downloaded lines or the
// error text to show.
core::EventPtr catalog_downloaded(std::string url, expected<CatalogDownload, std::string> lines) {
    return std::make_unique<WorkerEvent::LineCatalogDownloaded>(std::move(url), std::move(lines));
}

// Reduces catalogue lines to their addresses, for checks where the titles do not matter.
std::vector<std::string> catalog_urls_of(const std::vector<CatalogLine>& lines) {
    std::vector<std::string> out;
    for (const CatalogLine& line : lines) {
        out.push_back(line.url);
    }
    return out;
}

// The window is opened in a member initialiser, which works because the SignInFixture base is
// constructed first. The references below it point into that window and are set in declaration
// order, so chat has to stay first.
struct CustomLines : SignInFixture, ::testing::Test {
    ChatWindow& chat = open();
    LoginFeature& feature = chat.features().login;
    LoginState& login = feature.login;

    CustomLines() { worker().clear(); }
    std::filesystem::path catalog_file() const { return data_dir() / "login-catalog.txt"; }
    // The address submitted and pending, the requests since forgotten.
    void pending(const char* address = kCatalogAddress) {
        // The address has to be given in its printed form, since the pending value is compared
        // with it unchanged. Clearing the worker afterwards drops the download request, so later
        // checks count only what the answer causes.
        feature.submit_line_catalog_url(address);
        ASSERT_EQ(login.pending_catalog_url, address);
        worker().clear();
    }
};

// Every refused address gives the same error, leaves nothing pending and never reaches the worker.
// The path's ending is compared with case, so ".JSON" fails, although capitals in the host are
// accepted elsewhere.
TEST_F(CustomLines, AddressesTheChecksRefuse) {
    const char* refused[] = {
        "",
        "lines.example.com/c.json",                  // no scheme
        "http://lines.example.com/c.json",           // not https
        "https://user:pw@lines.example.com/c.json",  // credentials
        "https://user@lines.example.com/c.json",
        "https://lines.example.com/c.json#top",  // fragment
        "https://lines.example.com/c.txt",       // not .json
        "https://lines.example.com/c.JSON",
        "https://lines.example.com/",
        "https:///c.json",
    };
    for (const char* address : refused) {
        SCOPED_TRACE(address);
        // Cleared on each round, or the error of the previous address would satisfy the check for
        // this one.
        login.line_error.reset();
        feature.submit_line_catalog_url(address);
        EXPECT_EQ(login.line_error, kInvalidAddressText);
        EXPECT_FALSE(login.pending_catalog_url);
        EXPECT_TRUE(worker().submitted.empty());
    }
}

// Outer white space is dropped and the host put in lower case before anything is stored, so the
// request, the pending address and later the file all hold the same text. An accepted address also
// clears the old error and locks the sign-in controls while it is checked.
TEST_F(CustomLines, SubmitSendsThePrintedFormOnce) {
    login.line_error = "旧错误";
    feature.submit_line_catalog_url("  https://Lines.EXAMPLE.com/c.json \n");
    const auto asked = worker().requests<WorkerRequest::DownloadLineCatalog>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->catalog_url, kCatalogAddress);
    EXPECT_EQ(login.pending_catalog_url, kCatalogAddress);
    EXPECT_FALSE(login.line_error);
    EXPECT_TRUE(feature.sign_in_controls_locked());
    EXPECT_EQ(line_status(login).text, kCustomCatalogCheckText);
    // A second address while the first is checked goes nowhere.
    feature.submit_line_catalog_url("https://other.example/d.json");
    EXPECT_EQ(worker().submitted.size(), 1u);
    EXPECT_EQ(login.pending_catalog_url, kCatalogAddress);
    // The address is kept as it was sent: the host in lower case.
    apply(catalog_downloaded(kCatalogAddress, CatalogDownload{{{"一", kNew1}}, {}}));
    // The file holds the bare address, without a line break at its end.
    EXPECT_EQ(file_bytes(catalog_file()), kCatalogAddress);
}

// The first three states turn the address away silently, while a refusal by the worker is reported
// in line_error. In no case may an address stay pending, since no answer would come to release the
// controls.
TEST_F(CustomLines, SubmitGuards) {
    struct Case {
        const char* name;
        std::function<void(CustomLines&)> setup;
        std::optional<std::string_view> line_error;
    };
    const Case cases[] = {
        {"signed in", [](CustomLines& t) { t.chat.session.own_user_id = kMe; }, std::nullopt},
        {"sign-in pending", [](CustomLines& t) { t.chat.session.login_pending = true; },
         std::nullopt},
        {"service stopped", [](CustomLines& t) { t.login.service_stopped = true; }, std::nullopt},
        {"refused",
         [](CustomLines& t) { t.worker().script.refused_kinds = {K::DownloadLineCatalog}; },
         kCatalogCheckRefusedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one window, so each one undoes the state that the previous setup left.
        chat.session.own_user_id.clear();
        chat.session.login_pending = false;
        login.service_stopped = false;
        login.line_error.reset();
        worker().script.refused_kinds.clear();
        c.setup(*this);
        // This forgets requests but keeps the scripted refusal, which the case "refused" needs in
        // the next call.
        worker().clear();
        feature.submit_line_catalog_url(kCatalogAddress);
        EXPECT_FALSE(login.pending_catalog_url);
        EXPECT_EQ(login.line_error, c.line_error);
        EXPECT_EQ(worker().accepted_kinds().size(), 0u);
    }
}

// An answer counts only if its address equals the pending one character by character and nobody is
// signed in. An ignored answer changes nothing: the address stays pending, so the right answer can
// still arrive.
TEST_F(CustomLines, AnswersThatDoNotCount) {
    pending();
    const std::vector<std::string> before = login.lines;
    struct Case {
        const char* name;
        std::string url;
        bool signed_in;
    };
    // The catalogue itself is usable, so only the address or the sign-in can be the reason for
    // ignoring it.
    const CatalogDownload catalog{{{"新线路", kNew1}}, {}};
    for (const Case& c :
         {Case{"another address", "https://lines.example.com/d.json", false},
          Case{"the printed form differs", "https://Lines.example.com/c.json", false},
          Case{"signed in", kCatalogAddress, true}}) {
        SCOPED_TRACE(c.name);
        chat.session.own_user_id = c.signed_in ? kMe : "";
        apply(catalog_downloaded(c.url, catalog));
        EXPECT_EQ(login.pending_catalog_url, kCatalogAddress);
        EXPECT_EQ(login.lines, before);
        EXPECT_FALSE(std::filesystem::exists(catalog_file()));
        EXPECT_EQ(catalog_urls_of(catalog_lines(CatalogEnvironment::Production)),
                  (std::vector<std::string>{kProd1, kProd2}));
    }
}

// A failure for the pending address does count: it ends the wait and shows the worker's text. The
// lines stay, no address is saved and no new probe is sent.
TEST_F(CustomLines, AFailedDownloadKeepsTheLines) {
    pending();
    const std::vector<std::string> before = login.lines;
    apply(
        catalog_downloaded(kCatalogAddress, unexpected(std::string("没有找到通过验签的线路配置"))));
    EXPECT_FALSE(login.pending_catalog_url);
    EXPECT_EQ(login.line_error, "没有找到通过验签的线路配置");
    EXPECT_EQ(login.lines, before);
    EXPECT_FALSE(std::filesystem::exists(catalog_file()));
    EXPECT_TRUE(worker().submitted.empty());
}

// The new list is the production lines followed by the test lines. The selection follows its URL
// if that is still present, even when the line moved to the other group. Otherwise a test line
// falls back to the first new test line, if there is one, and anything else to index 0. With two
// production lines, the first test line has index 2.
TEST_F(CustomLines, NewLinesAndSelectionCases) {
    struct Case {
        const char* name;
        std::size_t selected_before;  // of p1, p2, t1
        CatalogDownload catalog;
        std::vector<std::string> lines;
        std::size_t selected;
        // The exact content of the line file: the URL alone for a production line, the URL with a
        // second line "test" for a test line.
        std::string saved_line;
    };
    const Case cases[] = {
        {"the selected URL at a new index",
         1,
         {{{"一", kNew1}, {"二", kNew2}, {"备用", kProd2}}, {{"测", kNewTest}}},
         {kNew1, kNew2, kProd2, kNewTest},
         2,
         kProd2},
        {"a selected test line gone: the first new test line",
         2,
         {{{"一", kNew1}, {"二", kNew2}}, {{"测", kNewTest}}},
         {kNew1, kNew2, kNewTest},
         2,
         std::string(kNewTest) + "\ntest"},
        {"a selected test line gone, no test lines: the first line",
         2,
         {{{"一", kNew1}}, {}},
         {kNew1},
         0,
         kNew1},
        {"a selected production line gone: the first line",
         1,
         {{{"一", kNew1}}, {{"测", kNewTest}}},
         {kNew1, kNewTest},
         0,
         kNew1},
        {"the old test line now a production line",
         2,
         {{{"一", kNew1}, {"测成正式", kTest1}}, {}},
         {kNew1, kTest1},
         1,
         kTest1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The catalogue belongs to the process and not to the window, and the previous case
        // replaced it, so it is put back together with the window's own list.
        replace_catalog_lines({{"主线路", kProd1}, {"备用线路", kProd2}}, {{"测试线路", kTest1}});
        login.lines = {kProd1, kProd2, kTest1};
        // Measured values are planted so that the reset is visible: after the answer each new line
        // needs a fresh, empty probe state, since old results belong to other indices.
        login.probes.assign(3, LineProbeState{LineProbeState::kMeasured, 9});
        login.selected = c.selected_before;
        // Must be empty before pending() below, because a second address is ignored while one is
        // being checked.
        login.pending_catalog_url.reset();
        feature.password_input->setText(QStringLiteral("secret"));
        pending();
        apply(catalog_downloaded(kCatalogAddress, c.catalog));
        EXPECT_FALSE(login.pending_catalog_url);
        EXPECT_FALSE(login.line_error);
        EXPECT_EQ(login.lines, c.lines);
        EXPECT_EQ(login.selected, c.selected);
        EXPECT_EQ(login.probes, std::vector<LineProbeState>(c.lines.size(), LineProbeState{}));
        EXPECT_EQ(file_bytes(catalog_file()), kCatalogAddress);
        EXPECT_EQ(file_bytes(line_file()), c.saved_line);
        EXPECT_EQ(catalog_lines(CatalogEnvironment::Production), c.catalog.production);
        EXPECT_EQ(catalog_lines(CatalogEnvironment::Test), c.catalog.test);
        // The typed password is emptied in every case, even where the selected URL stayed the same
        // and only its index changed.
        EXPECT_TRUE(feature.password_input->text().isEmpty());
        // One request probes the whole new list in its order.
        const auto probes = worker().requests<WorkerRequest::ProbeLines>();
        ASSERT_EQ(probes.size(), 1u);
        EXPECT_EQ(probes[0]->base_urls, c.lines);
        // The window is not in QR mode, so changing the line asks for no code.
        EXPECT_TRUE(worker().requests<WorkerRequest::RequestLoginQrCode>().empty());
        EXPECT_FALSE(leftover_temporary(data_dir()));
    }
}

// Two empty lists are a valid answer and not an error: the address is saved and the old lines go.
// The selection falls to 0 although no line has that index, and the controls stay locked for want
// of a line.
TEST_F(CustomLines, TwoEmptyListsLeaveNoLine) {
    pending();
    apply(catalog_downloaded(kCatalogAddress, CatalogDownload{}));
    EXPECT_TRUE(login.lines.empty());
    EXPECT_EQ(login.selected, 0u);
    EXPECT_EQ(line_status(login).text, kNoLinesText);
    EXPECT_TRUE(feature.sign_in_controls_locked());
    EXPECT_EQ(file_bytes(catalog_file()), kCatalogAddress);
}

// The address is saved before the lines are taken over. If saving fails, both the window's list
// and the process's catalogue must still be the old ones, and nothing is probed.
TEST_F(CustomLines, AnAddressThatCannotBeSavedKeepsTheLines) {
    // A file where the data directory should be.
    std::filesystem::create_directories(home.path());
    // The directory has to go first, since a file cannot be created under the name of an existing
    // directory. The temporary stream closes at the end of its statement, so the file exists
    // before the answer is applied.
    std::filesystem::remove_all(data_dir());
    std::ofstream(data_dir()) << "x";
    const std::vector<std::string> before = login.lines;
    pending();
    apply(catalog_downloaded(kCatalogAddress, CatalogDownload{{{"一", kNew1}}, {}}));
    EXPECT_FALSE(login.pending_catalog_url);
    EXPECT_EQ(login.line_error, kCatalogNotSavedText);
    EXPECT_EQ(login.lines, before);
    EXPECT_EQ(catalog_urls_of(catalog_lines(CatalogEnvironment::Production)),
              (std::vector<std::string>{kProd1, kProd2}));
    EXPECT_TRUE(worker().submitted.empty());
}

TEST_F(CustomLines, InQrModeTheCodeFollowsTheNewSelection) {
    feature.set_login_mode(true);
    // Read after the switch to QR mode, so that only the step caused by the new line is counted.
    // pending() also drops the requests made by that switch, which leaves one code request for the
    // new line.
    const std::uint64_t generation = login.qr_generation;
    pending();
    apply(catalog_downloaded(kCatalogAddress, CatalogDownload{{{"一", kNew1}}, {}}));
    const auto asked = worker().requests<WorkerRequest::RequestLoginQrCode>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->line_url, kNew1);
    EXPECT_EQ(asked[0]->generation, generation + 1);
    EXPECT_EQ(login.qr_status, kQrGeneratingText);
}

// Adds a window that is really shown, which the line menu and the dialog need to become visible.
struct CustomLineScreen : CustomLines {
    CustomLineScreen() {
        window->resize(384, 450);
        window->show();
        sync();
    }
    // Waits until the sync counter passes the value read before the request, so a sync that had
    // already run cannot end the wait.
    void sync() {
        const std::uint64_t before = chat.sync_count();
        chat.request_render();
        run_until([&] { return chat.sync_count() > before; });
    }
    // Opens the dialog through the line menu's last item.
    CustomLineDialog* open_dialog() {
        window->findChild<components::Button*>(QStringLiteral("login-endpoint"))->click();
        QMenu* menu = nullptr;
        run_until([&] {
            // The menu is found as the application's active popup, so it does not matter which
            // widget owns it.
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr && menu->isVisible();
        });
        if (menu == nullptr) {
            return nullptr;
        }
        EXPECT_EQ(menu->actions().back()->text(), qtext(kCustomLineItemText));
        menu->actions().back()->trigger();
        // Triggering an action from code does not close its menu, so that is done here; an open
        // popup would keep taking the input meant for the dialog.
        menu->close();
        CustomLineDialog* dialog = nullptr;
        run_until([&] {
            dialog = window->findChild<CustomLineDialog*>(QStringLiteral("custom-line-dialog"));
            return dialog != nullptr && dialog->isVisible();
        });
        return dialog;
    }
    components::Button* button(CustomLineDialog& dialog, const char* name) {
        return dialog.findChild<components::Button*>(QString::fromUtf8(name));
    }
};

// Checks the dialog's texts and looks, then follows a typed address to the worker. The host is
// typed in capitals, so the request also shows that the dialog uses the same submit path as the
// direct calls above.
TEST_F(CustomLineScreen, TheDialogSubmitsWhatWasTyped) {
    CustomLineDialog* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "自定义线路");
    EXPECT_EQ(dialog->width(), 340);
    EXPECT_TRUE(dialog->input().placeholderText().startsWith("https://"));
    EXPECT_TRUE(dialog->input().placeholderText().endsWith("/chat-lines.json"));
    EXPECT_EQ(button(*dialog, "cancel-manual-line")->label(), "取消");
    EXPECT_EQ(button(*dialog, "cancel-manual-line")->look(), components::ButtonLook::Default);
    EXPECT_EQ(button(*dialog, "submit-manual-line")->label(), "检测并使用");
    EXPECT_EQ(button(*dialog, "submit-manual-line")->look(), components::ButtonLook::Emphasised);
    EXPECT_TRUE(feature.dialog_open_over_window());

    dialog->input().setText(QStringLiteral("https://LINES.example.com/c.json"));
    // Becomes null when the dialog is destroyed, so the wait below proves that it is gone and not
    // merely hidden. The plain pointer must not be used after the click.
    QPointer<CustomLineDialog> open = dialog;
    button(*dialog, "submit-manual-line")->click();
    EXPECT_TRUE(run_until([&] { return open.isNull(); }));
    const auto asked = worker().requests<WorkerRequest::DownloadLineCatalog>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->catalog_url, kCatalogAddress);
}

TEST_F(CustomLineScreen, CancelSubmitsNothing) {
    CustomLineDialog* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    // A valid address is typed, so the missing request can only be due to cancelling and not to
    // the address checks.
    dialog->input().setText(QString::fromUtf8(kCatalogAddress));
    QPointer<CustomLineDialog> open = dialog;
    button(*dialog, "cancel-manual-line")->click();
    EXPECT_TRUE(run_until([&] { return open.isNull(); }));
    EXPECT_TRUE(worker().requests<WorkerRequest::DownloadLineCatalog>().empty());
    EXPECT_FALSE(login.pending_catalog_url);
}

}  // namespace
}  // namespace mirvok::window::test
