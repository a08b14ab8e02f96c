// The QR poll threads against the scripted service over HTTPS with a clock whose sleeps return at
// once: the pacing of each answer from the poll's start, the one waiting poll, and the end of a
// thread whose answer is refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "free_threads_test_support.hpp"
#include "mirvok-core/threads/threads.hpp"
#include "mirvok-core/worker/qr_poll.hpp"
#include "testing/recording_loop_clock.hpp"

namespace mirvok::core::free_threads_test {
namespace {

// Jobs travel through a bounded slot with room for one: pool_ pushes through a copy of
// slot_.first, and the worker threads read slot_.second. Answers come back on the base fixture's
// event queue, and the pacing is read from clock_ instead of being waited for.
class QrPollTest : public FreeThreadsTest {
  protected:
    // The threads use the clock: they end before it goes.
    ~QrPollTest() override {
        // pool_ and slot_.first each hold a sender. Both have to go before join(), since a worker
        // waiting on the slot ends when no sender is left.
        pool_ = QrPollPool();
        slot_.first = Sender<QrPollJob>();
        join();
    }

    void start_threads(int count = 1) {
        for (int i = 0; i < count; ++i) {
            // The lambda owns its QrPollStart and is mutable so that it can move it into the
            // worker. Threads started together read the same slot.
            start([this, s = QrPollStart{slot_.second, events()}]() mutable {
                run_qr_poll_worker_on(std::move(s), clock_);
            });
        }
    }
    void answer(unsigned status, std::string body, std::chrono::milliseconds delay = {}) {
        serve("GET", "user/loginstatus", delayed(status, std::move(body), delay));
    }
    void poll(std::uint64_t generation, bool known_scanned = false) {
        // A failed push ends this helper, not the calling test. The code carries the generation,
        // so generation 11 asks with uuid-11 and a request can be matched to its poll.
        ASSERT_TRUE(pool_.push(
            QrPollJob{api(), "uuid-" + std::to_string(generation), known_scanned, generation}));
    }
    // The next answer's status, and its generation beside it.
    std::pair<QrLoginStatus, std::uint64_t> next_status() {
        auto event = next_event();
        const auto* status = event ? as<WorkerEvent::QrLoginStatus>(*event) : nullptr;
        // A timeout or an event of another kind gives Failed with generation 0, so the caller's
        // comparisons fail and the test still runs on.
        if (status == nullptr) {
            ADD_FAILURE() << "no QR status";
            return {qr_login::Failed{"none"}, 0};
        }
        return {status->status, status->generation};
    }

    mirvok::testing::RecordingLoopClock clock_;
    std::pair<Sender<QrPollJob>, QrPollReceiver> slot_ = bounded<QrPollJob>(1);
    QrPollPool pool_{slot_.first};
};

TEST_F(QrPollTest, EachAnswerIsPacedFromThePollsStart) {
    // None expects no sleep, To500 a sleep for what is left of the pace since the poll began, and
    // Pause750 the same pause however long the request took.
    enum class Pace { None, To500, Pause750 };
    struct Case {
        const char* name;
        unsigned status;
        std::string body;
        std::chrono::milliseconds took;
        bool known_scanned;
        QrLoginStatus expected;
        Pace pace;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"quick waiting", 200, R"({"status":"waitScan"})", 120ms, false, qr_login::Waiting{}, Pace::To500},
        {"slow waiting", 200, R"({"status":"waitScan"})", 800ms, false, qr_login::Waiting{}, Pace::None},
        {"first scan", 200, R"({"status":"scanned"})", 0ms, false, qr_login::Scanned{}, Pace::None},
        {"known scan", 200, R"({"status":"scanned"})", 50ms, true, qr_login::Scanned{}, Pace::To500},
        {"server error", 503, "", 0ms, false, qr_login::NetworkError{}, Pace::Pause750},
        {"slow server error", 502, "", 600ms, true, qr_login::NetworkError{}, Pace::Pause750},
        {"confirmed", 200, R"({"status":"authed","auth_code":"code-1"})", 0ms, true, qr_login::Confirmed{"code-1"}, Pace::None},
        {"expired", 200, R"({"status":"expired"})", 0ms, false, qr_login::Expired{}, Pace::None},
        {"unknown status", 200, R"({"status":"odd"})", 0ms, false, qr_login::Failed{"扫码登录状态响应无效"}, Pace::None},
    };
    // clang-format on
    start_threads();
    // The first case polls as 11, which is why polls[0] below carries uuid-11 and polls[3]
    // uuid-14.
    std::uint64_t generation = 10;
    for (const Case& c : cases) {
        answer(c.status, c.body, c.took);
        poll(++generation, c.known_scanned);
        const auto [status, echoed] = next_status();
        const auto* failed = std::get_if<qr_login::Failed>(&status);
        EXPECT_EQ(status, c.expected) << c.name << ": " << (failed ? failed->message : "");
        EXPECT_EQ(echoed, generation) << c.name;
        // Taken after the answer has arrived and once in each round, so that one case's readings
        // and sleeps don't count towards the next.
        const auto readings = clock_.take_readings();
        const auto sleeps = clock_.take_sleeps();
        ASSERT_FALSE(readings.empty()) << c.name;
        const auto started = readings.front();
        switch (c.pace) {
            case Pace::None:
                EXPECT_TRUE(sleeps.empty()) << c.name;
                break;
            case Pace::To500:
                // The second reading is the one the pacing starts from.
                ASSERT_EQ(sleeps.size(), 1u) << c.name;
                ASSERT_EQ(readings.size(), 2u) << c.name;
                EXPECT_GE(readings[1] - started, c.took) << c.name;
                // With a pace of 500 ms, a second reading 130 ms after the start calls for a sleep
                // of 370 ms. The sum is exact because the clock records the reading the worker
                // calculated with.
                EXPECT_EQ(readings[1] + sleeps[0] - started, kQrPollPace) << c.name;
                break;
            case Pace::Pause750:
                ASSERT_EQ(sleeps.size(), 1u) << c.name;
                // The 502 that took 600 ms still pauses for the full 750 ms; time already spent is
                // not taken off.
                EXPECT_EQ(sleeps[0], 750ms) << c.name;
                break;
        }
    }
    // The code and the flag of each poll went out with it.
    const auto polls = service_.requests_to(RestOrigin::Api, "GET", "/api/user/loginstatus");
    ASSERT_EQ(polls.size(), cases.size());
    EXPECT_NE(polls[0].target.find("uuid=uuid-11&known_status=waitScan"), std::string::npos)
        << polls[0].target;
    EXPECT_NE(polls[3].target.find("uuid=uuid-14&known_status=scanned"), std::string::npos)
        << polls[3].target;
}

TEST_F(QrPollTest, PollsPushedWhileBothThreadsAreBusyLeaveOnlyTheNewest) {
    // The delay keeps both threads inside their requests while the later polls are pushed.
    answer(200, R"({"status":"waitScan"})", 400ms);
    start_threads(2);
    poll(1);
    // Poll 1 must have left the slot before poll 2 is pushed, or 2 would replace it. The wait
    // before poll 3 does the same for 2.
    wait_for_requests(1);
    poll(2);
    wait_for_requests(2);
    poll(3);
    // Both threads are busy and the slot holds one job, so 4 takes the place of 3.
    poll(4);
    std::vector<std::uint64_t> answered;
    for (int i = 0; i < 3; ++i) {
        answered.push_back(next_status().second);
    }
    // The two threads may answer in either order.
    std::ranges::sort(answered);
    EXPECT_EQ(answered, (std::vector<std::uint64_t>{1, 2, 4}));
    EXPECT_EQ(next_posted(300ms), "none");
    EXPECT_EQ(request_count(), 3u);
}

TEST_F(QrPollTest, ARefusedAnswerEndsTheThread) {
    answer(200, R"({"status":"expired"})");
    start_threads();
    // The queue is closed before the poll, so posting the answer is what fails, after the request
    // has gone out.
    close_events();
    poll(1);
    join();  // ended although the slot still has its sender
    EXPECT_EQ(request_count(), 1u);
}

TEST_F(QrPollTest, APollTakenAfterShutdownIsDropped) {
    poll(1);
    // The job already lies in the slot when both senders go. The thread starts afterwards and
    // finds a job whose pool has ended.
    pool_ = QrPollPool();
    slot_.first = Sender<QrPollJob>();
    start_threads();
    join();
    EXPECT_EQ(request_count(), 0u);
    EXPECT_EQ(next_posted(0ms), "none");
}

}  // namespace
}  // namespace mirvok::core::free_threads_test
