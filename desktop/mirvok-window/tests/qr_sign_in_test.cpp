// QR sign-in on a fake worker: the refresh's guards and requests, the worker's answers fed as
// events (the current generation only, the network-error count, the end of the flow), and the
// shown code read back from the screen.
#include <gtest/gtest.h>

#include <QLabel>

#include <functional>
#include <string>
#include <vector>

#include "mirvok-window/login/login_texts.hpp"
#include "mirvok-window/window_features.hpp"
#include "sign_in_fixture.hpp"
#include "testing/qr_reader.hpp"

namespace mirvok::window::test {
namespace {

namespace qr = core::qr_login;
using core::QrLoginStatus;

// 20 bytes: a version-2 code.
constexpr const char* kIssuedQrText = "mirvok://login/abcde";

struct QrWindow : SignInFixture, ::testing::Test {
    // The order of these three matters: members are initialised as declared, and each reference is
    // taken from the one before. `open()` can be called here because the SignInFixture base is
    // already built.
    ChatWindow& chat = open();
    LoginFeature& feature = chat.features().login;
    LoginState& login = feature.login;

    QrWindow() {
        // Forgets what opening the window sent. Turning QR mode on then asks for a code, so each
        // test starts at generation 1 with one request recorded.
        worker().clear();
        feature.set_login_mode(true);
    }
    // An answer for the current generation, or for the one before it.
    void answer(QrLoginStatus status, bool stale = false) {
        // The subtraction is unsigned and needs a generation of at least 1, which the
        // constructor's switch to QR mode provides.
        apply_at(login.qr_generation - (stale ? 1 : 0), std::move(status));
    }
    void apply_at(std::uint64_t generation, QrLoginStatus status) {
        apply(std::make_unique<WorkerEvent::QrLoginStatus>(std::move(status), generation));
    }
    // In the order sent, refused ones included: the case where a poll is refused still counts one.
    std::vector<const WorkerRequest::PollQrLogin*> polls() {
        return worker().requests<WorkerRequest::PollQrLogin>();
    }
};

TEST_F(QrWindow, ChoosingQrModeAsksForACodeOfTheSelectedLine) {
    const auto asked = worker().requests<WorkerRequest::RequestLoginQrCode>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->generation, 1u);
    // No line was chosen by the test, so this is the default selection, the first line.
    EXPECT_EQ(asked[0]->line_url, kProd1);
    EXPECT_EQ(login.qr_status, kQrGeneratingText);
    EXPECT_EQ(chat.session.status_text, "");
}

TEST_F(QrWindow, RefreshCases) {
    // `posted` tells whether a request reached the worker, not whether it was accepted; the
    // refused case has it true.
    struct Case {
        const char* name;
        std::function<void(QrWindow&)> setup;
        bool posted;
        std::string_view qr_status;
        std::string status_text;
    };
    const Case cases[] = {
        {"a line", [](QrWindow&) {}, true, kQrGeneratingText, ""},
        {"refused", [](QrWindow& t) { t.worker().script.refused_kinds = {K::RequestLoginQrCode}; },
         true, kQrRefreshText, "后台任务繁忙，请稍后重试"},
        {"no line",
         [](QrWindow& t) {
             // Lines and their probes are kept in step, one probe for each line, so they are
             // emptied together.
             t.login.lines.clear();
             t.login.probes.clear();
         },
         false, kQrNoLineText, ""},
        {"selection past the lines", [](QrWindow& t) { t.login.selected = 3; }, false,
         kQrNoLineText, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window, so whatever an earlier setup changed is put back first.
        worker().script.refused_kinds.clear();
        login.lines = {kProd1, kProd2, kTest1};
        login.probes.assign(3, LineProbeState{});
        login.selected = 0;
        c.setup(*this);
        // Leftovers of an earlier flow, each different from its reset value. Without them the
        // checks below would pass even if the refresh cleared nothing.
        login.qr_token = "old";
        login.qr_scanned = true;
        login.qr_retries = 2;
        login.qr_image = QImage(4, 4, QImage::Format_Grayscale8);
        chat.session.status_text = "旧的状态";
        const std::uint64_t before = login.qr_generation;
        worker().clear();
        feature.refresh_login_qr();
        // The generation moves on even when there is no line or the worker refuses, so late
        // answers for the previous code no longer count.
        EXPECT_EQ(login.qr_generation, before + 1);
        EXPECT_TRUE(login.qr_token.empty());
        EXPECT_FALSE(login.qr_scanned || login.qr_image);
        EXPECT_EQ(login.qr_retries, 0);
        EXPECT_EQ(login.qr_status, c.qr_status);
        EXPECT_EQ(chat.session.status_text, c.status_text);
        const auto asked = worker().requests<WorkerRequest::RequestLoginQrCode>();
        ASSERT_EQ(asked.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            EXPECT_EQ(asked[0]->generation, before + 1);
        }
    }
    // Once the service stopped, nothing at all.
    login.service_stopped = true;
    // A marker no real path writes: finding it unchanged shows that the refresh returned before
    // touching the state.
    login.qr_status = "x";
    const std::uint64_t before = login.qr_generation;
    worker().clear();
    feature.refresh_login_qr();
    EXPECT_EQ(login.qr_generation, before);
    EXPECT_EQ(login.qr_status, "x");
    EXPECT_TRUE(worker().submitted.empty());
}

// Each case feeds answers from an issued code on; `stale` answers carry the generation before.
struct QrStep {
    QrLoginStatus status;
    bool stale = false;
};

TEST_F(QrWindow, AnswerCases) {
    struct Case {
        const char* name;
        std::vector<QrStep> steps;
        // Lets a refusal hit the last answer's request alone; the issued code's own poll has
        // already been accepted by then.
        std::function<void(QrWindow&)> before_last;  // a script change before the last step
        std::string_view qr_status;
        std::size_t polls;  // after the issued code's own
        // Also true for answers of an older generation, which leave the code standing but send no
        // poll; the check after the loop allows for that.
        bool flow_goes_on;  // the code stays, the last answer was polled
        std::string status_text;
    };
    const auto none = [](QrWindow&) {};
    // The error count in numbers: error, waiting, error, error runs 1, 0, 1, 2 and goes on, with a
    // poll after each answer. Three in a row reach 3, so the flow stops after two polls. Scanned
    // resets it as waiting does: 1, 2, 0, 1, 2.
    const Case cases[] = {
        {"waiting polls again", {{qr::Waiting{}}}, none, kQrScanText, 1, true, ""},
        {"an older generation changes nothing",
         {{qr::Scanned{}, true}, {qr::NetworkError{}, true}, {qr::Confirmed{"c"}, true}},
         none,
         kQrScanText,
         0,
         true,
         ""},
        {"error, waiting, error, error goes on",
         {{qr::NetworkError{}}, {qr::Waiting{}}, {qr::NetworkError{}}, {qr::NetworkError{}}},
         none,
         kQrRetryingText,
         4,
         true,
         ""},
        {"three errors in a row stop",
         {{qr::NetworkError{}}, {qr::NetworkError{}}, {qr::NetworkError{}}},
         none,
         kQrNetworkFailedText,
         2,
         false,
         ""},
        {"scanned resets the error count",
         {{qr::NetworkError{}},
          {qr::NetworkError{}},
          {qr::Scanned{}},
          {qr::NetworkError{}},
          {qr::NetworkError{}}},
         none,
         kQrRetryingText,
         5,
         true,
         ""},
        {"a waiting after scanned keeps the scanned text",
         {{qr::Scanned{}}, {qr::Waiting{}}},
         none,
         kQrScannedText,
         2,
         true,
         ""},
        {"expired", {{qr::Expired{}}}, none, kQrExpiredText, 0, false, ""},
        {"failed shows its message",
         {{qr::Failed{"服务暂不可用"}}},
         none,
         kQrLoadFailedText,
         0,
         false,
         "服务暂不可用"},
        {"poll refused",
         {{qr::Waiting{}}},
         [](QrWindow& t) { t.worker().script.refused_kinds = {K::PollQrLogin}; },
         kQrRefreshText,
         1,
         false,
         "后台任务繁忙，请稍后重试"},
        {"confirmed signs in", {{qr::Confirmed{"code-9"}}}, none, kQrSigningInText, 0, false, ""},
        {"sign-in refused",
         {{qr::Confirmed{"code-9"}}},
         [](QrWindow& t) { t.worker().script.refused_kinds = {K::LoginWithQrCode}; },
         kQrLoginFailedText,
         0,
         false,
         "后台任务繁忙，请稍后重试"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        worker().script.refused_kinds.clear();
        // An accepted sign-in leaves this set, so it is cleared before the next case.
        chat.session.login_pending = false;
        // Starts a fresh flow under a new generation and wipes the previous case's code, flags and
        // status text.
        feature.refresh_login_qr();
        answer(qr::Issued{"tok", kIssuedQrText});
        ASSERT_EQ(login.qr_status, kQrScanText);
        ASSERT_TRUE(login.qr_image);
        const std::uint64_t generation = login.qr_generation;
        // Drops the code request and the issued code's first poll, so `polls` counts what the
        // steps cause.
        worker().clear();
        std::size_t before_last = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            if (i + 1 == c.steps.size()) {
                c.before_last(*this);
                // Marks where the last answer's requests begin, to tell a poll it sent from one
                // sent by an earlier step.
                before_last = worker().submitted.size();
            }
            answer(c.steps[i].status, c.steps[i].stale);
        }
        EXPECT_EQ(login.qr_status, c.qr_status);
        EXPECT_EQ(chat.session.status_text, c.status_text);
        const auto sent = polls();
        EXPECT_EQ(sent.size(), c.polls);
        // Ending the flow raises the generation by one, so an answer still on its way for the
        // ended code is ignored.
        EXPECT_EQ(login.qr_generation, generation + (c.flow_goes_on ? 0 : 1));
        EXPECT_EQ(login.qr_image.has_value(), c.flow_goes_on);
        EXPECT_EQ(login.qr_token, c.flow_goes_on ? "tok" : "");
        for (const auto* poll : sent) {
            EXPECT_EQ(poll->qr_token, "tok");
            EXPECT_EQ(poll->line_url, kProd1);
            EXPECT_EQ(poll->generation, generation);
        }
        const bool refused = !worker().submitted.empty() && !worker().submitted.back().accepted;
        // The last poll follows the last answer exactly when the flow goes on.
        EXPECT_EQ(worker().submitted.size() > before_last &&
                      worker().submitted.back().kind == K::PollQrLogin &&
                      worker().submitted.back().accepted,
                  c.flow_goes_on && !c.steps.back().stale);
        const auto sign_ins = worker().requests<WorkerRequest::LoginWithQrCode>();
        // A confirmation from an older generation must not sign anyone in, so it is not counted
        // here.
        const bool confirmed =
            std::holds_alternative<qr::Confirmed>(c.steps.back().status) && !c.steps.back().stale;
        ASSERT_EQ(sign_ins.size(), confirmed ? 1u : 0u);
        if (confirmed) {
            EXPECT_EQ(sign_ins[0]->line_url, kProd1);
            EXPECT_EQ(sign_ins[0]->auth_code, "code-9");
            // When the worker refuses the sign-in, nothing is under way, and a pending flag left
            // set would claim otherwise.
            EXPECT_EQ(chat.session.login_pending, !refused);
        }
    }
}

TEST_F(QrWindow, TheScannedFlagTravelsWithThePolls) {
    answer(qr::Issued{"tok", kIssuedQrText});
    answer(qr::Scanned{});
    answer(qr::Waiting{});
    const auto sent = polls();
    // One poll each for the issued code, the scan and the waiting that follows. The flag is false
    // in the first and stays true afterwards: a plain waiting does not take the scan back.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_FALSE(sent[0]->known_scanned);
    EXPECT_TRUE(sent[1]->known_scanned);
    EXPECT_TRUE(sent[2]->known_scanned);
}

TEST_F(QrWindow, AnswersCountOnlyInQrModeSignedOutWithALine) {
    struct Case {
        const char* name;
        std::function<void(QrWindow&)> setup;
    };
    const Case cases[] = {
        {"account mode", [](QrWindow& t) { t.login.qr_mode = false; }},
        {"signed in", [](QrWindow& t) { t.chat.session.own_user_id = kMe; }},
        {"no lines",
         [](QrWindow& t) {
             t.login.lines.clear();
             t.login.probes.clear();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QrWindow& t = *this;
        // Puts back all that the setups change, so each case breaks one condition alone.
        t.login.qr_mode = true;
        t.chat.session.own_user_id.clear();
        t.login.lines = {kProd1};
        t.login.probes.assign(1, LineProbeState{});
        t.login.qr_status = "before";
        c.setup(t);
        worker().clear();
        // These carry the current generation, so what turns them away is the broken condition and
        // not their age.
        for (const QrLoginStatus& status :
             {QrLoginStatus(qr::Issued{"tok", kIssuedQrText}), QrLoginStatus(qr::Failed{"m"}),
              QrLoginStatus(qr::Confirmed{"c"}), QrLoginStatus(qr::NetworkError{})}) {
            answer(status);
        }
        EXPECT_EQ(login.qr_status, "before");
        EXPECT_TRUE(login.qr_token.empty());
        EXPECT_FALSE(login.qr_image);
        EXPECT_TRUE(worker().submitted.empty());
    }
}

TEST_F(QrWindow, AccountModeAndBackGivesANewCode) {
    answer(qr::Issued{"tok", kIssuedQrText});
    const std::uint64_t shown = login.qr_generation;
    feature.set_login_mode(false);
    feature.set_login_mode(true);
    // Leaving QR mode raises the generation and so does coming back: 1, 2, 3. Only the return asks
    // for a code, so there are two requests, counting the constructor's.
    EXPECT_EQ(login.qr_generation, shown + 2);
    const auto asked = worker().requests<WorkerRequest::RequestLoginQrCode>();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1]->generation, shown + 2);
    worker().clear();
    // A scan of the first code, reported late, must not mark the new one as scanned.
    apply_at(shown, qr::Scanned{});
    EXPECT_EQ(login.qr_status, kQrGeneratingText);
    EXPECT_FALSE(login.qr_scanned);
    EXPECT_TRUE(worker().submitted.empty());
}

TEST_F(QrWindow, ATextNoVersionHoldsIsNotDrawn) {
    // The largest QR version holds 2953 bytes, and lower-case letters need byte mode, so 3000 of
    // them fit in none. The token is dropped too: polling for a code nobody can see would be
    // pointless.
    answer(qr::Issued{"tok", std::string(3000, 'a')});
    EXPECT_EQ(login.qr_status, kQrRenderFailedText);
    EXPECT_FALSE(login.qr_image);
    EXPECT_TRUE(login.qr_token.empty());
    EXPECT_TRUE(polls().empty());
}

TEST_F(QrWindow, TheShownCodeReadsBackAsTheIssuedText) {
    window->resize(384, 450);
    window->show();
    answer(qr::Issued{"tok", kIssuedQrText});
    ASSERT_TRUE(login.qr_image);
    // A version-2 code is 25 modules wide. With a margin of 4 on either side that makes 33, and at
    // 8 pixels a module 264.
    EXPECT_EQ(login.qr_image->size(), QSize(264, 264));
    EXPECT_EQ(mirvok::testing::read_qr_text(*login.qr_image), kIssuedQrText);
    // The answer sets the image in the state at once, while the label gets it on a later sync,
    // which has to be waited for before the label is looked up.
    const std::uint64_t before = chat.sync_count();
    ASSERT_TRUE(run_until([&] { return chat.sync_count() > before; }));
    auto* shown = window->findChild<QLabel*>(QStringLiteral("qr-image"));
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->isVisibleTo(window.get()));
    EXPECT_EQ(shown->size(), QSize(144, 144));  // 9 rem
    // Read from the label as painted. At 144 pixels a module is about 4.4 wide, not a whole
    // number, so this checks that the code survives being scaled down.
    EXPECT_EQ(mirvok::testing::read_qr_text(shown->grab().toImage()), kIssuedQrText);
}

}  // namespace
}  // namespace mirvok::window::test
