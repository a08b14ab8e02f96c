// The real program under Xvfb signs in with the keyboard: account, password and Enter, the slider
// captcha moved onto its gap with the arrow keys, "验证"; then the workspace window, the real-time
// sign-in with the service's token, the saved sign-in record and the service's conversations.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <ctime>
#include <fstream>

#include "mirvok/json_text.hpp"
#include "testing/build_paths.hpp"
#include "testing/dev_settings.hpp"
#include "testing/encoded_images.hpp"
#include "testing/fake_realtime_ws_server.hpp"
#include "testing/fake_rest_service.hpp"
#include "testing/program_copy.hpp"
#include "testing/service_records.hpp"
#include "testing/signed_catalog.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_ca.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::conversation_element;
using mirvok::testing::FakeRestService;
using mirvok::testing::RestOrigin;
using mirvok::testing::RestReply;
using mirvok::testing::server_text_message;
using mirvok::testing::TestStatus;
using namespace std::chrono_literals;

// Used twice below, for the scripted reply and for the address written to "login-catalog.txt"; the
// two must agree or the program asks for a path nobody answers.
constexpr const char* kCataloguePath = "/chat-config/chat-lines.json";
// The one number that ties the test together: where the gap is painted, how many Right presses are
// sent, and the x expected in the login body. This counts on the slider starting at 0 and moving
// one picture pixel per press, so 120 presses must give x 120. With a 60 pixel piece it has to
// stay within 0 to 240.
constexpr int kGapX = 120;

std::string png_base64(const QImage& image) {
    return mirvok::testing::encode_image(image, "PNG").toBase64().toStdString();
}

// A striped background with a dark gap where the piece belongs, and the piece itself.
JsonValue captcha_with_gap() {
    // Fifteen stripes of 20 pixels alternate by the parity of x / 20: the one at 0 is green, the
    // one at 20 blue. The gap then covers x 120 to 179 and y 50 to 89.
    QImage background(300, 150, QImage::Format_RGB32);
    QPainter painter(&background);
    for (int x = 0; x < 300; x += 20) {
        painter.fillRect(x, 0, 20, 150,
                         (x / 20) % 2 ? QColor(0x4f, 0x8f, 0xd8) : QColor(0x8f, 0xc8, 0x6f));
    }
    painter.fillRect(kGapX, 50, 60, 40, QColor(0x30, 0x30, 0x30));
    // Painting ends before the picture is encoded below.
    painter.end();
    QImage piece(60, 40, QImage::Format_RGB32);
    piece.fill(QColor(0xf0, 0xa0, 0x20));
    // The sizes and piece_y repeat the numbers drawn above and must change with them. The gap's x
    // is left out of the reply, so only the picture tells where it is.
    return JsonValue{{"required", true},
                     {"id", "cap-x"},
                     {"width", 300},
                     {"height", 150},
                     {"piece_width", 60},
                     {"piece_height", 40},
                     {"piece_y", 50},
                     {"background", png_base64(background)},
                     {"piece", png_base64(piece)}};
}

RestReply json_reply(std::string body) {
    RestReply r;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = std::move(body);
    return r;
}

TEST(PasswordSignInXvfb, KeyboardSolvesTheCaptchaAndSignsIn) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    mirvok::testing::TempDir dir;
    auto ca = mirvok::testing::TestCa::create();
    ASSERT_TRUE(ca) << ca.error();
    const auto& leaf = (*ca)->leaf(mirvok::testing::TestLeaf::Localhost);
    // Both servers present this one localhost certificate; the bundle of the CA that issued it
    // reaches the program through its environment further down.
    const mirvok::testing::TlsIdentity identity{leaf.certificate_pem, leaf.key_pem};
    FakeRestService service(mirvok::testing::RestOriginOptions{identity});
    auto realtime = qv::testing::FakeRealtimeWebSocketServer::start(
        {true, leaf.certificate_pem, leaf.key_pem, {}});
    ASSERT_TRUE(realtime) << realtime.error();

    // The line's address ends in /v1, which is why the helper below puts "/v1/" before each path
    // while the catalogue is scripted without it.
    const std::string line = service.url(RestOrigin::Api) + "/v1";
    service.script(RestOrigin::Api, "GET", kCataloguePath,
                   json_reply(mirvok::testing::signed_catalog({{"主线路", line}}, {})));
    const auto answer = [&](const std::string& method, const std::string& path, std::string body) {
        service.script(RestOrigin::Api, method, "/v1/" + path, json_reply(std::move(body)));
    };
    answer("GET", "user/captcha", captcha_with_gap().dump());
    // The uid given here decides the users/u1 paths scripted next, and the token must come back in
    // the real-time connect checked at the end.
    answer("POST", "user/login", R"({"data":{"uid":"u1","token":"pcs_xvfb","name":"安"}})");
    answer("GET", "users/u1", R"({"name":"安安","short_no":"7"})");
    // The address is known only once the real-time server runs, so that server has to start before
    // this reply is scripted.
    answer("GET", "users/u1/im", JsonValue{{"wss_addr", (*realtime)->url("/im")}}.dump());
    // Two conversations, so the picture of the signed-in window shows the workspace's list.
    const std::int64_t now = std::time(nullptr);
    // The ids in the elements recur in the two arrays after them, u2 with the users and g1 with
    // the groups, which supply the names.
    answer("POST", "conversation/sync",
           mirvok::testing::conversation_sync_reply(
               JsonValue::array(
                   {conversation_element(
                        {"u2", 1, now - 60, 2, false, false,
                         JsonValue::array({server_text_message(5, "u2", "晚上见", now - 60)})}),
                    conversation_element({"g1", 2, now - 3600, 0, true, false,
                                          JsonValue::array({server_text_message(
                                              9, "u2", "Release notes are up", now - 3600)})})}),
               JsonValue::array({JsonValue{{"uid", "u2"}, {"name", "贝"}}}),
               JsonValue::array({JsonValue{{"group_no", "g1"}, {"name", "项目群"}, {"status", 1}}}))
               .dump());
    mirvok::testing::answer_empty_extras(answer);
    answer("POST", "conversation/extra/sync", "[]");
    answer("POST", "conversation/syncack", "{}");
    answer("GET", "user/loginstatus", "{}");
    answer("GET", "friend/sync", "[]");
    answer("GET", "group/my", "[]");

    mirvok::testing::PortableProgram program(dir.path() / "app",
                                             mirvok::testing::dev_settings_file());
    // The temporary stream closes at the end of this statement, so the whole address is on disk
    // before the program starts.
    std::ofstream(program.data() / "login-catalog.txt")
        << service.url(RestOrigin::Api) << kCataloguePath;
    const fs::path artifacts = mirvok::testing::artifacts_dir();
    fs::create_directories(artifacts);

    // Types the credentials and Enter, pictures the screen with the captcha, moves the slider
    // onto the gap and pictures it again, tabs to "验证" and presses it; then the workspace.
    const auto screen = mirvok::testing::XvfbScreen::start(dir.path() / "screen");
    ASSERT_TRUE(screen) << "no X server";
    mirvok::testing::XvfbProgram app(
        *screen, program.program(),
        mirvok::testing::program_environment(dir.path(), (*ca)->bundle()), dir.path());
    ASSERT_FALSE(app.window.empty())
        << "no window: " << mirvok::testing::file_bytes(dir.path() / "program.log");
    ASSERT_TRUE(app.wait_for_status(mirvok::testing::sign_in_ready)) << app.status.last();
    screen->focus(app.window);
    app.type_sign_in();
    // The captcha dialog up and with the keyboard, so the arrow keys below reach its slider.
    const auto captcha_active = [](const TestStatus& s) {
        // The defaults make a status line that lacks either field count as not ready.
        return s.value("captcha", false) && !s.value("main_active", true);
    };
    ASSERT_TRUE(app.wait_for_status(captcha_active)) << "no captcha: " << app.status.last();
    EXPECT_TRUE(screen->picture("root", artifacts / "password-sign-in-captcha.png"));
    screen->x("xdotool key --delay 10 --repeat " + std::to_string(kGapX) + " Right");
    EXPECT_TRUE(screen->picture("root", artifacts / "password-sign-in-captcha-solved.png"));
    screen->keys("Tab Tab space");
    const auto signed_in = app.wait_for_status(
        [](const TestStatus& s) { return mirvok::testing::workspace_connected(s); });
    // Only an expectation, so a failed sign-in still leaves the picture and the request checks
    // below to explain it.
    EXPECT_TRUE(signed_in) << "not signed in and connected: " << app.status.last();
    const std::string geometry = screen->geometry(app.window);
    EXPECT_TRUE(screen->picture(app.window, artifacts / "password-signed-in.png"));
    // The record may reach the disk later than the connected status, hence the polling.
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] { return fs::exists(program.data() / "session.dpapi"); }, 30s));
    // The program is ended before the requests are counted, so it can add no more of them.
    app.end();
    const std::string text = app.status.last();

    // Exactly one captcha and one login: a second attempt after a refused or misplaced slider
    // would show here.
    EXPECT_EQ(service.requests_to(RestOrigin::Api, "GET", "/v1/user/captcha").size(), 1u);
    const auto logins = service.requests_to(RestOrigin::Api, "POST", "/v1/user/login");
    // Stops the test here when the count is wrong, since the first login is indexed next.
    ASSERT_EQ(logins.size(), 1u) << text;
    const JsonValue body = JsonValue::parse(logins[0].body, nullptr, false);
    EXPECT_EQ(body.value("username", ""), "ann");
    // Compares the whole object, so an extra field or an x of 119 fails.
    EXPECT_EQ(body["captcha"], (JsonValue{{"id", "cap-x"}, {"x", kGapX}}));
    EXPECT_EQ(geometry, "Geometry: 1080x700") << text;
    // Reconnects are allowed; the token is checked on the first connection.
    ASSERT_GE((*realtime)->connection_count(), 1u);
    const auto connect = (*realtime)->record(0).connect;
    ASSERT_TRUE(connect.has_value());
    EXPECT_EQ(connect->token, "pcs_xvfb");
    // Checked again now that the program has ended: the record must outlive it.
    EXPECT_TRUE(fs::exists(program.data() / "session.dpapi"));
    EXPECT_TRUE(fs::exists(artifacts / "password-sign-in-captcha.png"));
    EXPECT_TRUE(fs::exists(artifacts / "password-signed-in.png"));
    EXPECT_TRUE(fs::exists(artifacts / "password-sign-in-captcha-solved.png"));
}

}  // namespace
}  // namespace mirvok::app
