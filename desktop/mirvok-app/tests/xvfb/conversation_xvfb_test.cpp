// The real program under Xvfb in a conversation: it signs in with the keyboard, a click opens the
// one conversation, whose 200 messages the service serves in pages of what the program asks;
// wheel turns up ask for the older page while the shown messages keep their place; a text typed
// and sent with Enter shows its pending mark until the real-time server acknowledges it, then its
// delivered mark; a message the server pushes appears at the bottom. Pictures of every step are
// saved as test artefacts.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "mirvok/json_text.hpp"
#include "testing/build_paths.hpp"
#include "testing/dev_settings.hpp"
#include "testing/fake_realtime_ws_server.hpp"
#include "testing/fake_rest_service.hpp"
#include "testing/program_copy.hpp"
#include "testing/service_records.hpp"
#include "testing/signed_catalog.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_ca.hpp"
#include "testing/xvfb_pictures.hpp"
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

using mirvok::testing::TestStatus;

// Holds a thread of the fakes until the test has pictured the state before what it lets
// happen: the older page, the acknowledgement, the pushed message. Opened for good; a wait that
// outlasts its deadline lets the thread go on.
class Gate {
  public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, mirvok::testing::kXvfbDeadline, [this] { return open_; });
    }
    // Whether a thread came to wait within the deadline.
    bool wait_for_waiter() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, mirvok::testing::kXvfbDeadline, [this] { return waiting_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool waiting_ = false;
};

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
        for (Gate* gate : {&older_page_, &acknowledgement_, &answer_}) {
            gate->open();
        }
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
            older_page_.wait();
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

    // The program's text: acknowledged once its gate opens, then the peer answers once that
    // one's does.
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
            acknowledgement_.wait();
            realtime_->push_sendack(index, client_seq, 9'001, kMessages + 1,
                                    qv::proto::ReasonCode::Success);
            answer_.wait();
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
    Gate older_page_;
    Gate acknowledgement_;
    Gate answer_;
    std::thread replier_;  // joined before the server goes
};

TEST_F(ConversationXvfb, PagesBackSendsAndReceives) {
    mirvok::testing::TempDir dir;
    mirvok::testing::PortableProgram program(dir.path() / "app",
                                             mirvok::testing::dev_settings_file());
    std::ofstream(program.data() / "login-catalog.txt")
        << service_->url(RestOrigin::Api) << kCataloguePath;
    const fs::path shots = mirvok::testing::artifacts_dir();
    fs::create_directories(shots);
    const auto screen = mirvok::testing::XvfbScreen::start(dir.path() / "screen");
    ASSERT_TRUE(screen) << "no X server";
    mirvok::testing::XvfbProgram app(
        *screen, program.program(), mirvok::testing::program_environment(dir.path(), ca_->bundle()),
        dir.path());
    ASSERT_FALSE(app.window.empty())
        << "no window: " << mirvok::testing::file_bytes(dir.path() / "program.log");
    const auto reach = [&](const char* what, const std::function<bool(const TestStatus&)>& state) {
        const auto reached = app.wait_for_status(state);
        EXPECT_TRUE(reached) << what << ": " << app.status.last();
        return reached.value_or(TestStatus::object());
    };
    const auto timeline = [](const TestStatus& s) { return s["timeline"]; };
    // Each picture is kept here and copied to the artefacts, where another run may be writing.
    const auto shoot = [&](const char* name) {
        EXPECT_TRUE(screen->picture(app.window, dir.path() / name)) << name;
        fs::copy_file(dir.path() / name, shots / name, fs::copy_options::overwrite_existing);
    };

    const auto picture = [&](const char* name) {
        QImage image((dir.path() / name).string().c_str());
        EXPECT_EQ(image.size(), QSize(1080, 700)) << name;
        return image.convertToFormat(QImage::Format_RGB32);
    };
    // A step's status line is written before the paint it asks for, which a program that has
    // lost its core has not made yet: the timeline is pictured until it differs from `before`'s
    // by more than a turning spinner.
    const auto shoot_changed = [&](const char* name, const char* before) {
        const QImage earlier = picture(before);
        const bool changed =
            screen->picture_until(app.window, dir.path() / name, [&](const QImage& image) {
                return mirvok::testing::differing_pixels(
                           earlier, image.convertToFormat(QImage::Format_RGB32), kTimeline) >
                       mirvok::testing::XvfbScreen::kUnsettledPixels;
            });
        fs::copy_file(dir.path() / name, shots / name, fs::copy_options::overwrite_existing);
        EXPECT_TRUE(changed) << name << " shows the timeline of " << before
                             << "; the status lines are in the artefacts";
        if (!changed) {
            fs::copy_file(app.status.path(), shots / "conversation-status.jsonl",
                          fs::copy_options::overwrite_existing);
        }
    };

    // Signs in, opens the conversation (its row at 200,158 of the 1080 × 700 workspace).
    reach("sign-in window", mirvok::testing::sign_in_ready);
    screen->focus(app.window);
    app.type_sign_in();
    reach("signed in", [](const TestStatus& s) {
        return mirvok::testing::workspace_shown(s) && !s["rows"].empty();
    });
    const std::string geometry = screen->geometry(app.window);
    ASSERT_EQ(geometry, "Geometry: 1080x700") << "not signed in: " << app.status.last();
    shoot("conversation-signed-in.png");
    screen->click(app.window, 200, 158);
    reach("the newest page", [&](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == "u2" &&
               timeline(s).value("count", 0u) > 0;
    });
    shoot("conversation-newest-page.png");

    // The wheel turned up over the timeline asks for the older page, which the service holds
    // back until the pane is pictured waiting for it. A loaded machine can take longer over the
    // picture than the program waits for a page (5 s): it then says so, and the next notch up
    // asks again.
    screen->x("xdotool mousemove --window " + app.window + " 700 300");
    screen->x("xdotool click --repeat 40 --delay 20 4");
    EXPECT_TRUE(older_page_.wait_for_waiter()) << "no older page was asked for";
    std::size_t shown_before = 0;
    bool pictured_waiting = false;
    for (int ask = 0; ask < 3 && !pictured_waiting; ++ask) {
        if (ask > 0) {
            screen->x("xdotool click 4");
        }
        // The rows shown while it is asked for: the newest page comes in more than one line.
        const TestStatus asking = reach("the older page asked for", [&](const TestStatus& s) {
            return timeline(s).value("older_requested", false);
        });
        shoot("conversation-older-asked.png");
        shown_before = timeline(asking).value("count", 0u);
        pictured_waiting = timeline(app.status.newest()).value("older_requested", false);
    }
    EXPECT_TRUE(pictured_waiting) << "each ask for the older page ended before its picture";
    older_page_.open();
    reach("the older page", [&](const TestStatus& s) {
        return !timeline(s).value("older_requested", true) &&
               timeline(s).value("count", 0u) > shown_before;
    });
    shoot_changed("conversation-older-shown.png", "conversation-older-asked.png");

    // Back down to the newest message, then a text typed into the composer (680,668) and sent
    // with Enter: pictured pending, acknowledged and after the peer's answer.
    screen->x("xdotool click --repeat 120 --delay 10 5");
    reach("back at the newest",
          [&](const TestStatus& s) { return timeline(s).value("at_end", false); });
    screen->click(app.window, 680, 668);
    screen->type("hello from xvfb");
    screen->keys("Return");
    reach("sending", [&](const TestStatus& s) {
        return timeline(s)["newest"].is_object() && timeline(s)["newest"].value("pending", false);
    });
    shoot("conversation-sending.png");
    acknowledgement_.open();
    reach("acknowledged", [&](const TestStatus& s) {
        return timeline(s)["newest"].is_object() &&
               timeline(s)["newest"].value("seq", 0u) == kMessages + 1 &&
               !timeline(s)["newest"].value("pending", true);
    });
    shoot("conversation-sent.png");
    answer_.open();
    reach("the answer", [&](const TestStatus& s) {
        return timeline(s)["newest"].is_object() &&
               timeline(s)["newest"].value("seq", 0u) == kMessages + 2;
    });
    shoot_changed("conversation-pushed.png", "conversation-sent.png");
    app.end();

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

    const QImage asked = picture("conversation-older-asked.png");
    const QImage shown = picture("conversation-older-shown.png");
    const QImage sending = picture("conversation-sending.png");
    const QImage sent = picture("conversation-sent.png");
    const QImage pushed = picture("conversation-pushed.png");
    if (asked.isNull() || shown.isNull() || sending.isNull() || sent.isNull() || pushed.isNull()) {
        return;
    }
    // While the older page was on its way the view sat at the top; once it came, the messages
    // that were shown stayed where they were (only the header line at the top gave way, and the
    // date pill over the first message, 39 px, which goes when the older page holds its day).
    const QRect below_header = kTimeline.adjusted(0, 60 + 39, 0, 0);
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
