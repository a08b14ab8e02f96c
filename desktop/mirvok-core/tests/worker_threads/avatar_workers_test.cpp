// The avatar cache and download threads against the account's real cache file, the scripted
// service and the queues of the test.
#include <gtest/gtest.h>

#include "mirvok-core/cache/avatars.hpp"
#include "mirvok-core/worker/avatar_workers.hpp"
#include "worker_threads_support.hpp"
// Last: Qt's keyword macros would reach the headers above.
#include "../media_test_images.hpp"

namespace mirvok::core::worker_threads_test {
namespace {

const ConversationKey kUser{"u1", 1};

ConversationKey user(std::size_t i) {
    return {"u" + std::to_string(i), 1};
}

// What the tests look at in an avatar event.
std::string describe(const WorkerEvent& event) {
    if (const auto* loaded = as<WorkerEvent::AvatarLoaded>(event)) {
        return "loaded " + loaded->subject.channel_id + " " + loaded->version;
    }
    if (const auto* updated = as<WorkerEvent::AvatarUpdated>(event)) {
        return "updated " + updated->subject.channel_id + " " +
               (updated->avatar ? updated->avatar->version : "-");
    }
    if (const auto* missing = as<WorkerEvent::AvatarMissing>(event)) {
        return "missing " + missing->subject.channel_id + (missing->text ? " with text" : "");
    }
    return "other " + std::to_string(static_cast<int>(event.kind()));
}

class AvatarWorkersTest : public WorkerThreadsTest {
  protected:
    ~AvatarWorkersTest() override { end_threads(); }

    // Both threads, as a sign-in starts them.
    void start_pair(std::size_t request_capacity = 16) {
        requests_ = bounded<RequestPtr>(request_capacity);
        spawn_avatar_workers(bodies_, sign_in_, scope_, requests_.second, main_.first, events(),
                             stop_);
        requests_.second = RequestReceiver{};
        closers_.push_back([this] { end_pair(); });
    }
    // Closes the request queue and waits for both threads.
    void end_pair() {
        requests_.first.close();
        EXPECT_TRUE(bodies_.live_threads->wait_until_none(std::chrono::steady_clock::now() + 10s));
    }
    void submit(RequestPtr request) {
        ASSERT_TRUE(post_request(requests_.first, std::move(request)));
    }
    void cache_avatar(const ConversationKey& key, const std::string& version) {
        const Bytes image = {1, 2, 3};
        ASSERT_TRUE(cache::store_avatar(db(), key, version, image));
    }
    std::vector<std::string> described() {
        std::vector<std::string> out;
        for (const auto& event : collected()) {
            out.push_back(describe(*event));
        }
        return out;
    }
    bool described_last(const std::string& text) {
        const auto all = described();
        return !all.empty() && all.back() == text;
    }
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& request : service_.requests(RestOrigin::Api)) {
            out.push_back(request.method + " " + request.target);
        }
        return out;
    }

    WorkerBodies bodies_;
    std::pair<RequestSender, RequestReceiver> requests_;
};

TEST_F(AvatarWorkersTest, AListLoadShowsAtMostTheFirst24CachedAvatarsAndNeverDownloads) {
    std::vector<ConversationKey> keys;
    for (std::size_t i = 0; i < 30; ++i) {
        keys.push_back(user(i));
        cache_avatar(user(i), "v" + std::to_string(i));
    }
    keys.insert(keys.begin() + 3, ConversationKey{"nobody", 1});  // not cached: no event
    start_pair();
    submit(std::make_unique<WorkerRequest::LoadAvatars>(keys));
    // A load with a version goes straight to the download thread, which the test waits for.
    submit(std::make_unique<WorkerRequest::LoadAvatar>(ConversationKey{"z", 1}, "vz"));
    ASSERT_TRUE(eventually([&] { return described_last("missing z"); }));

    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 23; ++i) {
        expected.push_back("loaded u" + std::to_string(i) + " v" + std::to_string(i));
    }
    expected.push_back("missing z");
    EXPECT_EQ(described(), expected);
    EXPECT_EQ(targets(), std::vector<std::string>{"GET /api/chat/users/z"});
}

TEST_F(AvatarWorkersTest, ACachedAvatarShowsFirstAndAnUnchangedVersionDownloadsNothing) {
    cache_avatar(kUser, "v1");
    answer("GET", "users/u1", 200, R"({"avatar_version":"v1"})");
    start_pair();
    submit(std::make_unique<WorkerRequest::LoadAvatar>(kUser, std::nullopt));
    ASSERT_TRUE(eventually([&] { return described().size() == 2; }));
    EXPECT_EQ(described(), (std::vector<std::string>{"loaded u1 v1", "updated u1 -"}));
    EXPECT_EQ(targets(), std::vector<std::string>{"GET /api/chat/users/u1"});
}

TEST_F(AvatarWorkersTest, ANamedRefreshDownloadsThatVersionAndCachesIt) {
    const auto gif = media_test::tiny_gif();
    answer("GET", "users/u1/avatar", 200, std::string(gif.begin(), gif.end()));
    start_pair();
    submit(std::make_unique<WorkerRequest::RefreshAvatarNamed>(kUser, 18446744073709551615u));
    ASSERT_TRUE(eventually([&] { return !described().empty(); }));
    end_pair();

    EXPECT_EQ(described(), std::vector<std::string>{"updated u1 18446744073709551615"});
    EXPECT_EQ(targets(),
              std::vector<std::string>{"GET /api/chat/users/u1/avatar?v=18446744073709551615"});
    const auto* updated = as<WorkerEvent::AvatarUpdated>(*collected().front());
    ASSERT_TRUE(updated && updated->avatar);
    auto cached = cache::load_avatar(db(), kUser);
    ASSERT_TRUE(cached && *cached);
    EXPECT_EQ(**cached, *updated->avatar);
    EXPECT_EQ(updated->avatar->png[1], 'P');
}

TEST_F(AvatarWorkersTest, FailuresAnswerMissingWithoutAText) {
    answer("GET", "users/u1", 404, R"({"msg":"用户不存在"})");
    answer("GET", "groups/g1", 200, R"({"avatar_version":"v1"})");
    answer("GET", "groups/g1/avatar", 200, "not a picture");
    start_pair();
    submit(std::make_unique<WorkerRequest::RefreshAvatar>(kUser));
    submit(std::make_unique<WorkerRequest::RefreshAvatar>(ConversationKey{"g1", 2}));
    submit(std::make_unique<WorkerRequest::RefreshAvatar>(ConversationKey{"c1", 3}));
    ASSERT_TRUE(eventually([&] { return described().size() == 3; }));
    EXPECT_EQ(described(), (std::vector<std::string>{"missing u1", "missing g1", "missing c1"}));
    auto cached = cache::load_avatar(db(), ConversationKey{"g1", 2});
    ASSERT_TRUE(cached);
    EXPECT_FALSE(*cached);
}

TEST_F(AvatarWorkersTest, AFullJobQueueAnswersMissingAtOnce) {
    auto [requests_tx, requests_rx] = bounded<RequestPtr>(32);
    auto [jobs_tx, jobs_rx] = bounded<AvatarJob>(16);
    start(run_avatar_cache_worker,
          AvatarCacheStart{scope_, requests_rx, stop_, events(), std::move(jobs_tx)},
          [tx = requests_tx]() mutable { tx.close(); });
    for (std::size_t i = 0; i <= 16; ++i) {
        ASSERT_TRUE(post_request(requests_tx, std::make_unique<WorkerRequest::LoadAvatar>(
                                                  user(i), "v" + std::to_string(i))));
    }
    ASSERT_TRUE(eventually([&] { return !described().empty(); }));
    EXPECT_EQ(described(), std::vector<std::string>{"missing u16"});
    for (std::size_t i = 0; i < 16; ++i) {
        auto job = jobs_rx.try_receive();
        ASSERT_TRUE(job);
        EXPECT_EQ(job->subject, user(i));
        EXPECT_EQ(job->known_version, "v" + std::to_string(i));
        EXPECT_FALSE(job->download_version);
    }
    EXPECT_FALSE(jobs_rx.try_receive());
}

TEST_F(AvatarWorkersTest, ALineSwitchDuringADownloadRepeatsTheJobAndPostsOnce) {
    answer_once("GET", "users/u1", delayed(200, R"({"avatar_version":"v2"})", 300ms));
    answer("GET", "users/u1", 200, R"({"avatar_version":"v2"})");
    const auto gif = media_test::tiny_gif();
    answer("GET", "users/u1/avatar", 200, std::string(gif.begin(), gif.end()));
    start_pair();
    submit(std::make_unique<WorkerRequest::RefreshAvatar>(kUser));
    ASSERT_TRUE(eventually([&] { return !requests_to("GET", "users/u1").empty(); }));
    switch_line("tok2");
    ASSERT_TRUE(eventually([&] { return !described().empty(); }));
    end_pair();

    EXPECT_EQ(described(), std::vector<std::string>{"updated u1 v2"});
    std::vector<std::string> tokens;
    for (const auto& request : requests_to("GET", "users/u1")) {
        tokens.push_back(token_of(request));
    }
    EXPECT_EQ(tokens, (std::vector<std::string>{"tok", "tok2"}));
}

TEST_F(AvatarWorkersTest, AfterARejectedSessionNoAvatarEventComes) {
    cache_avatar(user(2), "v2");
    answer("GET", "users/u1", 401, "{}");
    start_pair(1);
    submit(std::make_unique<WorkerRequest::RefreshAvatar>(kUser));
    ASSERT_TRUE(eventually([&] { return !take_main_requests().empty(); }));
    EXPECT_TRUE(stop_->load());

    submit(std::make_unique<WorkerRequest::LoadAvatar>(user(2), std::nullopt));
    // Room for each of these only once the one before was taken: the cache thread has then
    // finished with the load.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(requests_.first.send(std::make_unique<WorkerRequest::RefreshAvatar>(user(3))));
    }
    end_pair();
    EXPECT_EQ(described(), std::vector<std::string>{});
    EXPECT_EQ(targets(), std::vector<std::string>{"GET /api/chat/users/u1"});
    EXPECT_TRUE(take_main_requests().empty()) << "one request 36 only";
}

}  // namespace
}  // namespace mirvok::core::worker_threads_test
