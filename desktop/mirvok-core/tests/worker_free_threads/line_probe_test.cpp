// The line probe pool, the catalogue download and the connectivity check against the scripted
// service over HTTPS: every line measured once by at most four workers, a closed event queue, an
// unreachable line, and catalogues checked with the development settings' keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "free_threads_test_support.hpp"
#include "mirvok-core/threads/threads.hpp"
#include "mirvok-core/worker/line_catalog.hpp"
#include "mirvok-core/worker/line_probe.hpp"
#include "testing/catalog_signer.hpp"
#include "testing/dev_settings.hpp"

namespace mirvok::core::free_threads_test {
namespace {

class LineProbeTest : public FreeThreadsTest {
  protected:
    // Line i is "<origin>/l<i>/", answering after `delay`.
    std::vector<std::string> lines(std::size_t count, std::chrono::milliseconds delay = {}) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string path = "/l" + std::to_string(i) + "/";
            service_.script(RestOrigin::Api, "GET", path + "user/loginstatus",
                            delayed(200, "{}", delay));
            out.push_back(service_.url(RestOrigin::Api, "localhost") + path);
        }
        return out;
    }
    // Every `LineProbed` posted so far: "<url> <reachable>".
    std::multiset<std::string> probed() {
        std::multiset<std::string> out;
        while (auto event = queue_.second.try_receive()) {
            const auto* line = as<WorkerEvent::LineProbed>(**event);
            out.insert(line ? line->line_url + (line->reachable ? " up" : " down") : "other");
        }
        return out;
    }
    static std::multiset<std::string> all_up(const std::vector<std::string>& urls) {
        std::multiset<std::string> out;
        for (const auto& url : urls) {
            out.insert(url + " up");
        }
        return out;
    }
};

TEST_F(LineProbeTest, EveryLineIsMeasuredOnceByAtMostFourWorkers) {
    // Held 900 ms: long past the 200 ms look below, and well inside the probe's 1.5 s limit even
    // when a worker's first TLS set-up is slow (under tsan it took over 300 ms).
    const auto six = lines(6, 900ms);
    start([s = LineProbeStart{six, events()}]() mutable { run_line_probe(std::move(s)); });
    wait_for_requests(4);
    // Four lines are under way; the other two wait for a worker. What is checked: no fifth
    // request within 200 ms while the four answers are held (not a wait for anything).
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(request_count(), 4u);
    join();
    EXPECT_EQ(probed(), all_up(six));
    EXPECT_EQ(request_count(), 6u);

    const auto one = lines(1);
    run_line_probe(LineProbeStart{one, events()});
    EXPECT_EQ(probed(), all_up(one));
    run_line_probe(LineProbeStart{{}, events()});
    EXPECT_TRUE(probed().empty());
}

TEST_F(LineProbeTest, AfterTheWindowLetGoOfItsEventsEachWorkerFinishesOnlyItsLine) {
    // The first four answers are held long enough for the test to let go of the events before
    // any worker could take a fifth line, even on a loaded machine.
    const auto eight = lines(8, 3000ms);
    for (const bool drop_receiver : {false, true}) {
        queue_ = unbounded<EventPtr>();
        const std::size_t before = request_count();
        start([s = LineProbeStart{eight, events()}]() mutable { run_line_probe(std::move(s)); });
        wait_for_requests(before + 4);
        if (drop_receiver) {
            queue_.second = EventReceiver();
        } else {
            close_events();
        }
        join();
        EXPECT_EQ(request_count(), before + 4) << drop_receiver;
        if (!drop_receiver) {
            EXPECT_EQ(queue_.second.try_receive().error(), ReceiveError::Ended);  // nothing kept
        }
    }
}

TEST_F(LineProbeTest, ALineThatDoesNotAnswerIsUnreachable) {
    auto broken = lines(2);
    service_.script(RestOrigin::Api, "GET", "/l1/user/loginstatus", rest_test::reply(503, "{}"));
    broken.push_back("https://127.0.0.1:1/");
    broken.push_back("not a url");
    run_line_probe(LineProbeStart{broken, events()});
    EXPECT_EQ(probed(), (std::multiset<std::string>{broken[0] + " up", broken[1] + " down",
                                                    broken[2] + " down", broken[3] + " down"}));

    run_connectivity_check(ConnectivityCheckStart{broken[0], events()});
    run_connectivity_check(ConnectivityCheckStart{broken[1], events()});
    for (const bool reachable : {true, false}) {
        auto event = next_event();
        ASSERT_TRUE(event);
        const auto* checked = as<WorkerEvent::ConnectivityChecked>(*event);
        ASSERT_TRUE(checked);
        EXPECT_EQ(checked->reachable, reachable);
        EXPECT_EQ(checked->line_url, broken[reachable ? 0 : 1]);
    }
}

// A catalogue with one test section, signed with the development test key over `signed_payload`.
std::string catalogue(const std::string& payload, const std::string& signed_payload) {
    const std::string signature =
        mirvok::testing::sign_p256(mirvok::testing::catalog_signing_key(true), signed_payload);
    return R"({"version":1,"test":{"payload":")" + mirvok::testing::base64(payload) +
           R"(","signature":")" + mirvok::testing::base64(signature) + R"("}})";
}

TEST_F(LineProbeTest, TheCatalogueAnswersItsLinesOrTheDownloadsErrorText) {
    const Settings settings = load_settings_file(mirvok::testing::dev_settings_file());
    const std::string payload =
        R"({"version":1,"environment":"test","lines":[{"label":"测试线路","url":"https://t.example/v1"}]})";
    service_.script(RestOrigin::Api, "GET", "/good.json",
                    rest_test::reply(200, catalogue(payload, payload)));
    service_.script(RestOrigin::Api, "GET", "/forged.json",
                    rest_test::reply(200, catalogue(payload, payload + " ")));
    service_.script(RestOrigin::Api, "GET", "/missing.json", rest_test::reply(404, ""));
    const std::string origin = service_.url(RestOrigin::Api, "localhost");
    for (const std::string path : {"/good.json", "/forged.json", "/missing.json"}) {
        run_catalog_download_with(CatalogDownloadStart{origin + path, events()}, settings);
    }
    std::vector<expected<CatalogDownload, std::string>> answers;
    for (const std::string path : {"/good.json", "/forged.json", "/missing.json"}) {
        auto event = next_event();
        ASSERT_TRUE(event);
        const auto* downloaded = as<WorkerEvent::LineCatalogDownloaded>(*event);
        ASSERT_TRUE(downloaded);
        EXPECT_EQ(downloaded->catalog_url, origin + path);
        answers.push_back(downloaded->lines);
    }
    ASSERT_TRUE(answers[0]) << answers[0].error();
    EXPECT_TRUE(answers[0]->production.empty());
    ASSERT_EQ(answers[0]->test.size(), 1u);
    EXPECT_EQ(answers[0]->test[0].url, "https://t.example/v1");
    ASSERT_FALSE(answers[1]);
    EXPECT_EQ(answers[1].error(), kNoVerifiedCatalogText);
    ASSERT_FALSE(answers[2]);
    EXPECT_EQ(answers[2].error(), kCatalogDownloadFailedText);
}

}  // namespace
}  // namespace mirvok::core::free_threads_test
