// The real program under Xvfb in a conversation: it signs in with the keyboard, a click opens the
// one conversation, whose 200 messages the service serves in pages of what the program asks;
// wheel turns up ask for the older page while the shown messages keep their place; a text typed
// and sent with Enter shows its pending mark until the real-time server acknowledges it, then its
// delivered mark; a message the server pushes appears at the bottom. Pictures of every step are
// saved as test artefacts.
#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>

#include "mirvok/json_text.hpp"
#include "testing/dev_settings.hpp"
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
using namespace std::chrono_literals;
using mirvok::testing::FakeRestService;
using mirvok::testing::RecordedRequest;
using mirvok::testing::RestOrigin;
using mirvok::testing::RestReply;

constexpr const char* kCataloguePath = "/chat-config/chat-lines.json";
constexpr std::uint64_t kMessages = 200;
// The older page is held back this long, so a picture shows the pane waiting for it.
constexpr auto kOlderPageDelay = 3s;
// The real-time server acknowledges the sent text this long after it arrived, then pushes a
// message of the peer after as long again.
constexpr auto kAckDelay = 3s;

// Signs in, opens the conversation (its row at 200,158 of the 1080 × 700 workspace), turns the
// wheel up over the timeline and pictures the pane while the older page is held back and after
// it came, turns the wheel back down to the newest message, types into the composer (680,668)
// and sends with Enter, and pictures the pane before and after the acknowledgement and after the
// pushed answer.
constexpr const char* kRunScript = R"(
if [ -n "$wid" ]; then
  type_sign_in
  sleep 5
  xdotool getwindowgeometry "$wid"
  import -window "$wid" "$shots/conversation-signed-in.png"
  xdotool mousemove --window "$wid" 200 158 click 1
  sleep 4
  import -window "$wid" "$shots/conversation-newest-page.png"
  xdotool mousemove --window "$wid" 700 300
  xdotool click --repeat 40 --delay 20 4
  sleep 0.3
  import -window "$wid" "$shots/conversation-older-asked.png"
  sleep 5
  import -window "$wid" "$shots/conversation-older-shown.png"
  xdotool click --repeat 120 --delay 10 5
  sleep 1
  xdotool mousemove --window "$wid" 680 668 click 1
  sleep 0.3
  xdotool type --delay 30 "hello from xvfb"
  xdotool key Return
  sleep 0.8
  import -window "$wid" "$shots/conversation-sending.png"
  sleep 4
  import -window "$wid" "$shots/conversation-sent.png"
  sleep 4
  import -window "$wid" "$shots/conversation-pushed.png"
fi
)";

RestReply json_reply(std::string body) {
    RestReply r;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = std::move(body);
    return r;
}

// The timeline's rectangle in the window's pictures: right of the list and its handle, below
// the pane's header, above the composer, left of the scroll bar.
const QRect kTimeline(340, 96, 720, 530);

// The part of `a` and `b` inside `area` where they differ; empty when they are the same.
QRect difference(const QImage& a, const QImage& b, const QRect& area) {
    QRect changed;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                changed |= QRect(x, y, 1, 1);
            }
        }
    }
    return changed;
}

class ConversationXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mirvok::testing::has_xvfb_tools()) {
            GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
        }
        auto ca = mirvok::testing::TestCa::create();
        ASSERT_TRUE(ca) << ca.error();
        ca_ = std::move(*ca);
        const auto& leaf = ca_->leaf(mirvok::testing::TestLeaf::Localhost);
        service_ = std::make_unique<FakeRestService>(mirvok::testing::RestOriginOptions{
            mirvok::testing::TlsIdentity{leaf.certificate_pem, leaf.key_pem}});
        qv::testing::PeerScript script;
        script.ack_sends = false;
        auto realtime = qv::testing::FakeRealtimeWebSocketServer::start(
            {true, leaf.certificate_pem, leaf.key_pem, script,
             [this](std::size_t index, const qv::proto::ConnectPacket&,
                    const qv::testing::ReceivedContent& send) { sent(index, send); }});
        ASSERT_TRUE(realtime) << realtime.error();
        realtime_ = std::move(*realtime);
        now_ = std::time(nullptr);
        script_service();
    }
    void TearDown() override {
        if (replier_.joinable()) {
            replier_.join();
        }
    }

    void answer(const std::string& method, const std::string& path, std::string body) {
        service_->script(RestOrigin::Api, method, "/v1/" + path, json_reply(std::move(body)));
    }

    JsonValue message(std::uint64_t seq) const {
        const bool mine = seq % 3 == 0;
        return mirvok::testing::server_text_message(
            seq, mine ? "u1" : "u2", "第 " + std::to_string(seq) + " 条消息",
            now_ - 3600 + static_cast<std::int64_t>(seq) * 10);
    }

    void script_service() {
        const std::string line = service_->url(RestOrigin::Api) + "/v1";
        service_->script(RestOrigin::Api, "GET", kCataloguePath,
                         json_reply(mirvok::testing::signed_catalog({{"主线路", line}}, {})));
        answer("GET", "user/captcha", R"({"required":false})");
        answer("POST", "user/login", R"({"data":{"uid":"u1","token":"pcs_xvfb","name":"安"}})");
        answer("GET", "users/u1", R"({"name":"安安","short_no":"7"})");
        answer("GET", "users/u1/im", JsonValue{{"wss_addr", realtime_->url("/im")}}.dump());
        // Read receipts are on for this peer.
        answer("GET", "users/u2", R"({"uid":"u2","name":"贝","receipt":1})");
        answer("POST", "conversation/sync",
               mirvok::testing::conversation_sync_reply(
                   JsonValue::array({mirvok::testing::conversation_element(
                       {"u2", 1, now_ - 1600, 0, false, false,
                        JsonValue::array({message(kMessages)})})}),
                   JsonValue::array({JsonValue{{"uid", "u2"}, {"name", "贝"}}}), JsonValue::array())
                   .dump());
        answer("POST", "conversation/syncack", "{}");
        answer("POST", "conversation/extra/sync", "[]");
        answer("GET", "user/loginstatus", "{}");
        answer("GET", "friend/sync", "[]");
        answer("GET", "group/my", "[]");
        answer("POST", "message/readed", "{}");
        answer("PUT", "coversation/clearUnread", R"({"unread":0})");
        mirvok::testing::answer_empty_extras(
            [this](const std::string& method, const std::string& path, std::string body) {
                answer(method, path, std::move(body));
            });
        service_->handle(RestOrigin::Api,
                         [this](const RecordedRequest& request) { return history_page(request); });
    }

    // The messages below the asked sequence (the newest for 0), at most the asked number.
    std::optional<RestReply> history_page(const RecordedRequest& request) {
        if (request.method != "POST" || request.target != "/v1/message/channel/sync") {
            return std::nullopt;
        }
        const JsonValue body = JsonValue::parse(request.body, nullptr, false);
        const std::uint64_t start = body.value("start_message_seq", std::uint64_t{0});
        const std::uint64_t limit = body.value("limit", std::uint64_t{30});
        const std::uint64_t end = start == 0 ? kMessages : std::min(start - 1, kMessages);
        const std::uint64_t first = end > limit ? end - limit + 1 : 1;
        if (start != 0) {
            std::this_thread::sleep_for(kOlderPageDelay);
        }
        JsonValue messages = JsonValue::array();
        for (std::uint64_t seq = first; seq <= end; ++seq) {
            messages.push_back(message(seq));
        }
        return json_reply(JsonValue{{"start_message_seq", first},
                                    {"end_message_seq", end},
                                    {"more", first > 1 ? 1 : 0},
                                    {"messages", std::move(messages)}}
                              .dump());
    }

    // The program's text: acknowledged after a while, then the peer answers.
    void sent(std::size_t index, const qv::testing::ReceivedContent& send) {
        {
            std::lock_guard lock(mutex_);
            sent_contents_.push_back(send.content);
        }
        if (replier_.joinable()) {
            return;
        }
        const std::uint32_t client_seq = send.packet.client_seq;
        replier_ = std::thread([this, index, client_seq] {
            std::this_thread::sleep_for(kAckDelay);
            realtime_->push_sendack(index, client_seq, 9'001, kMessages + 1,
                                    qv::proto::ReasonCode::Success);
            std::this_thread::sleep_for(kAckDelay);
            realtime_->push_message(index,
                                    qv::testing::OutgoingMessage{
                                        .from_uid = "u2",
                                        .channel_id = "u2",
                                        .channel_type = 1,
                                        .message_id = 9'002,
                                        .message_seq = kMessages + 2,
                                        .timestamp = static_cast<std::uint32_t>(std::time(nullptr)),
                                        .payload = R"({"type":1,"content":"收到，谢谢"})"});
        });
    }

    std::unique_ptr<mirvok::testing::TestCa> ca_;
    std::unique_ptr<FakeRestService> service_;
    std::unique_ptr<qv::testing::FakeRealtimeWebSocketServer> realtime_;
    std::int64_t now_ = 0;
    std::mutex mutex_;
    std::vector<std::string> sent_contents_;
    std::thread replier_;  // joined before the server goes
};

TEST_F(ConversationXvfb, PagesBackSendsAndReceives) {
    mirvok::testing::TempDir dir;
    mirvok::testing::PortableProgram program(dir.path() / "app",
                                             mirvok::testing::dev_settings_file());
    std::ofstream(program.data() / "login-catalog.txt")
        << service_->url(RestOrigin::Api) << kCataloguePath;
    fs::create_directories(dir.path() / "run");
    fs::permissions(dir.path() / "run", fs::perms::owner_all);
    fs::create_directories(dir.path() / "no-certs");
    std::ofstream(dir.path() / "run.sh")
        << "prog=\"$1\"; shots=\"$2\"\n"
        << mirvok::testing::kXvfbStartProgram << kRunScript << mirvok::testing::kXvfbEndProgram;
    const fs::path shots(MIRVOK_ARTIFACTS_DIR);
    fs::create_directories(shots);

    const fs::path out = dir.path() / "out.txt";
    const std::string command = mirvok::testing::xvfb_command(
        {{"HOME", (dir.path() / "home").string()},
         {"XDG_DATA_HOME", (dir.path() / "share").string()},
         {"XDG_RUNTIME_DIR", (dir.path() / "run").string()},
         {"SSL_CERT_FILE", ca_->bundle().string()},
         {"SSL_CERT_DIR", (dir.path() / "no-certs").string()}},
        dir.path() / "run.sh", {program.program().string(), shots.string()}, out);
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string text = mirvok::testing::read_text_file(out);
    ASSERT_EQ(text.find("window=\n"), std::string::npos) << "no window: " << text;
    ASSERT_NE(text.find("Geometry: 1080x700"), std::string::npos) << "not signed in: " << text;

    // The newest page first, then one older page below the lowest loaded sequence.
    const auto pages = service_->requests_to(RestOrigin::Api, "POST", "/v1/message/channel/sync");
    ASSERT_GE(pages.size(), 2u) << "no older page was asked for";
    EXPECT_EQ(JsonValue::parse(pages[0].body).value("start_message_seq", -1), 0);
    const auto older = JsonValue::parse(pages[1].body).value("start_message_seq", std::uint64_t{0});
    EXPECT_GT(older, 0u);
    EXPECT_LE(older, kMessages - 29);

    // The text reached the real-time server once.
    {
        std::lock_guard lock(mutex_);
        ASSERT_EQ(sent_contents_.size(), 1u);
        EXPECT_NE(sent_contents_[0].find("hello from xvfb"), std::string::npos)
            << sent_contents_[0];
    }

    const auto picture = [&](const char* name) {
        QImage image((shots / name).string().c_str());
        EXPECT_EQ(image.size(), QSize(1080, 700)) << name;
        return image.convertToFormat(QImage::Format_RGB32);
    };
    const QImage asked = picture("conversation-older-asked.png");
    const QImage shown = picture("conversation-older-shown.png");
    const QImage sending = picture("conversation-sending.png");
    const QImage sent = picture("conversation-sent.png");
    const QImage pushed = picture("conversation-pushed.png");
    if (asked.isNull() || shown.isNull() || sending.isNull() || sent.isNull() || pushed.isNull()) {
        return;
    }
    // While the older page was on its way the view sat at the top; once it came, the messages
    // that were shown stayed where they were (only the header line at the top gave way).
    const QRect below_header = kTimeline.adjusted(0, 60, 0, 0);
    EXPECT_TRUE(difference(asked, shown, below_header).isEmpty())
        << "the shown messages moved when the older page came";
    EXPECT_FALSE(difference(asked, shown, kTimeline).isEmpty()) << "the header line stayed";
    // The acknowledgement changed only the sent bubble, the newest one: its pending mark.
    const QRect mark = difference(sending, sent, kTimeline);
    ASSERT_FALSE(mark.isEmpty()) << "the pending mark stayed";
    EXPECT_LE(mark.width(), 200);
    EXPECT_LE(mark.height(), 40);
    EXPECT_GT(mark.bottom(), kTimeline.bottom() - 70);
    // The pushed message came in at the bottom.
    const QRect arrived = difference(sent, pushed, kTimeline);
    ASSERT_FALSE(arrived.isEmpty()) << "the pushed message did not show";
    EXPECT_GT(arrived.bottom(), kTimeline.bottom() - 60);
}

}  // namespace
}  // namespace mirvok::app
