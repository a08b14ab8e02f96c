// Media and voice fetches through the account's cache of original images (a real cache file with
// its real store), downloaded from the scripted service over HTTPS, with sign-outs during a
// delayed download on the fetch's own thread.
#include <gtest/gtest.h>

#include <thread>

#include "../rest_fake_support.hpp"
#include "mirvok-core/cache/original_images.hpp"
#include "mirvok-core/worker/jobs/media_jobs.hpp"
#include "store_jobs_test_support.hpp"

namespace mirvok::core {
namespace {

using store_jobs_test::kPng;

using rest_test::RestOrigin;

// Fetched keys sit under "file/preview/"; "elsewhere/x", used further down, is refused without a
// request.
const std::string kKey = "file/preview/a.png";

Bytes bytes_of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Starts every test signed in on a scripted service with nothing served yet. fetch() runs the job
// on the calling thread and returns when it is done, so a test that must act in the middle of a
// download puts fetch() on a std::thread of its own.
class MediaJobsTest : public store_jobs_test::StoreJobsTest {
  protected:
    MediaJobsTest() : service_({.tls = rest_test::localhost_identity()}) { sign_in(); }

    // Each call stores a newly allocated record, so signing in twice gives equal content under two
    // different pointers. The restart test relies on that difference.
    void sign_in() {
        login_->with([&](LoginSessionRef& s) {
            s = std::make_shared<const LoginSession>(
                LoginSession{service_.url(RestOrigin::Api, "localhost") + "/api/", "tok",
                             AccountScope{"s", "me"}});
        });
    }
    void sign_out() {
        login_->with([](LoginSessionRef& s) { s.reset(); });
    }
    // The delay holds back the reply while the request already counts as received. That gap is
    // where a test signs out or drops a key. The "/api/" prefix has to match the base address set
    // in sign_in().
    void serve(const std::string& key, std::string body, unsigned status = 200,
               std::chrono::milliseconds delay = {}) {
        auto r = rest_test::reply(status, std::move(body));
        r.delay_before_headers = delay;
        service_.script(RestOrigin::Api, "GET", "/api/" + key, r);
    }
    std::size_t request_count() const { return service_.requests(RestOrigin::Api).size(); }
    // Polls for up to 1000 × 5 ms, about five seconds. The count runs from the start of the test,
    // so n is a total and not the number of new requests. A failed ASSERT leaves only this helper,
    // so the caller still goes on to join its thread.
    void wait_for_requests(std::size_t n) const {
        for (int i = 0; i < 1000 && request_count() < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(request_count(), n);
    }
    // The job gets the queue's receiving end only to notice that it was closed; no test here puts
    // a job into it.
    void fetch(const std::string& key, MediaJob::CachePolicy policy) {
        fetch_and_cache_media(*login_, key, policy, events(), jobs_.second);
    }
    // A failed read and a miss both come back as nullopt, but the failed read also marks the test
    // as failed.
    std::optional<std::string> cached(const std::string& key) {
        auto hit = cache::load_original_image(db(), key);
        EXPECT_TRUE(hit) << hit.error();
        if (!hit || !*hit) {
            return std::nullopt;
        }
        return std::string((*hit)->begin(), (*hit)->end());
    }
    void cache_image(const std::string& key, const std::string& bytes) {
        ASSERT_TRUE(cache::store_original_image(db(), key, bytes_of(bytes)));
    }

    rest_test::FakeRestService service_;
    std::shared_ptr<LoginSlot> login_ = std::make_shared<LoginSlot>();
    std::pair<MediaJobSender, MediaJobReceiver> jobs_ = bounded<MediaJob>(16);
};

TEST_F(MediaJobsTest, ASameKeyHitThatIsAnImageAnswersWithoutTheNetwork) {
    cache_image(kKey, kPng);
    fetch(kKey, MediaJob::SameKey{});
    EXPECT_EQ(posted(), std::vector<std::string>{"52:" + kKey + "=" + kPng});
    EXPECT_EQ(request_count(), 0u);
}

// Five fetches run against one cache, and the order of the answers is checked at the end. The
// steps build on each other, since later ones reuse keys the earlier ones looked up or downloaded.
TEST_F(MediaJobsTest, EachPolicyLooksUpAndStoresOnlyWhatItShould) {
    // FF D8 FF opens a JPEG file, which is enough for these bytes to count as an image and be
    // stored; the rest is plain filler.
    const std::string fresh = std::string("\xff\xd8\xff", 3) + "jpeg";
    const std::string b = "file/preview/b", c = "file/preview/c", d = "file/preview/d";
    serve(b, fresh);
    serve(c, "plain text");
    serve(d, fresh);

    // A cached blob that is no image is passed over and replaced by the fresh image.
    cache_image(b, "not an image");
    fetch(b, MediaJob::SameKey{});
    EXPECT_EQ(cached(b), fresh);
    // A downloaded non-image is answered, never stored.
    fetch(c, MediaJob::SameKey{});
    EXPECT_EQ(cached(c), std::nullopt);
    // The lookup key is read, never written; without a hit the key is downloaded.
    cache_image("orig", kPng);
    fetch(d, MediaJob::LookupKey{"orig"});
    fetch(d, MediaJob::LookupKey{"missing"});
    EXPECT_EQ(cached("missing"), std::nullopt);
    // The fresh image was downloaded for d, yet with a separate lookup key the download key is not
    // written either.
    EXPECT_EQ(cached(d), std::nullopt);
    // No cache: a cached image under the key is not looked at.
    cache_image(c, kPng);
    fetch(c, MediaJob::NoCache{});
    EXPECT_EQ(posted(),
              (std::vector<std::string>{"52:" + b + "=" + fresh, "52:" + c + "=plain text",
                                        "52:" + d + "=" + kPng, "52:" + d + "=" + fresh,
                                        "52:" + c + "=plain text"}));
    // One request each for b, c, d after the miss on "missing", and c again without the cache make
    // four. The hit on "orig" sent none.
    EXPECT_EQ(request_count(), 4u);
    // The download without the cache returned "plain text" and left the stored image under c
    // untouched.
    EXPECT_EQ(cached(c), kPng);
}

TEST_F(MediaJobsTest, FailuresAreAnsweredWithTheirTexts) {
    serve("file/preview/x", "", 404);
    fetch("file/preview/x", MediaJob::SameKey{});
    fetch("elsewhere/x", MediaJob::NoCache{});
    sign_out();
    fetch(kKey, MediaJob::SameKey{});
    const auto failures = posted();
    ASSERT_EQ(failures.size(), 3u);
    // The wording for an HTTP failure is left open: the event must name the key, and the next
    // check requires some reason after the "!".
    EXPECT_EQ(failures[0].rfind("53:file/preview/x!", 0), 0u) << failures[0];
    EXPECT_NE(failures[0], "53:file/preview/x!");
    EXPECT_EQ(failures[1], "53:elsewhere/x!附件地址无效");
    EXPECT_EQ(failures[2], "53:" + kKey + "!请先登录");
    // Only the 404 reached the service. The bad address and the missing sign-in were both answered
    // before any request.
    EXPECT_EQ(request_count(), 1u);
}

// The 400 ms delay leaves time to change the session once the request has arrived. The fetch then
// drops the bytes it downloaded under the old session and starts over, and with nobody signed in
// it ends in the sign-in error.
TEST_F(MediaJobsTest, ASignOutDuringTheDownloadRestartsTheFetch) {
    serve(kKey, kPng, 200, std::chrono::milliseconds(400));
    std::thread job([&] { fetch(kKey, MediaJob::SameKey{}); });
    wait_for_requests(1);
    sign_out();
    job.join();
    EXPECT_EQ(posted(), std::vector<std::string>{"53:" + kKey + "!请先登录"});
    EXPECT_EQ(cached(kKey), std::nullopt);

    // Another record with the same content is another sign-in: the fetch downloads again.
    sign_in();
    std::thread again([&] { fetch(kKey, MediaJob::SameKey{}); });
    wait_for_requests(2);
    sign_in();
    again.join();
    EXPECT_EQ(posted(), std::vector<std::string>{"52:" + kKey + "=" + kPng});
    // One request from the first half, one overtaken by the second sign-in and one from the
    // restart make three. Only the last is answered, so a single event goes out.
    EXPECT_EQ(request_count(), 3u);
    EXPECT_EQ(cached(kKey), kPng);
}

// Covers the two queues separately: first the job queue is closed with events still open, then the
// event queue is closed with a job queue that is open. NoCache rules out an answer from the cache,
// so zero requests shows that both fetches stopped before downloading.
TEST_F(MediaJobsTest, AClosedQueueStopsTheFetchWithoutAnAnswer) {
    serve(kKey, kPng);
    jobs_.first.close();
    fetch(kKey, MediaJob::NoCache{});
    auto [other_jobs, other_end] = bounded<MediaJob>(1);
    auto [closed_events, closed_end] = unbounded<EventPtr>();
    closed_events.close();
    fetch_and_cache_media(*login_, kKey, MediaJob::NoCache{}, closed_events, other_end);
    EXPECT_EQ(posted(), std::vector<std::string>{});
    EXPECT_FALSE(closed_end.try_receive());
    EXPECT_EQ(request_count(), 0u);
}

class VoiceJobsTest : public MediaJobsTest {
  protected:
    std::pair<Sender<VoiceKey>, VoiceReceiver> clips_ = bounded<VoiceKey>(1);
    // VoiceKey refers to the key weakly: passing a shared_ptr does not keep the string alive, so
    // the test's own pointer plays the part of the window.
    void fetch_voice(const VoiceKey& key) {
        fetch_and_cache_voice_clip(*login_, events(), clips_.second, key);
    }
};

TEST_F(VoiceJobsTest, AClipGoesOutOnlyWhileTheWindowHoldsItsKey) {
    const std::string clip_key = "file/preview/v.amr";
    serve(clip_key, "#!AMR clip");
    cache_image(clip_key, kPng);  // a voice fetch never looks at the cache
    auto held = std::make_shared<const std::string>(clip_key);
    fetch_voice(held);
    EXPECT_EQ(posted(), std::vector<std::string>{"54:" + clip_key + "=#!AMR clip"});

    // The only owner is a temporary that dies at the end of this statement, so the key has already
    // expired when the fetch starts and no request is sent.
    std::weak_ptr<const std::string> dropped = std::make_shared<const std::string>(clip_key);
    fetch_voice(dropped);
    EXPECT_EQ(posted(), std::vector<std::string>{});
    EXPECT_EQ(request_count(), 1u);

    // Let go of during the download: fetched, but nothing goes out.
    serve(clip_key, "#!AMR clip", 200, std::chrono::milliseconds(300));
    // The thread captures its own weak key. Resetting held on the test's thread therefore drops
    // the last owner without both threads touching the same pointer.
    std::thread job([&, key = VoiceKey(held)] { fetch_voice(key); });
    wait_for_requests(2);
    held.reset();
    job.join();
    EXPECT_EQ(posted(), std::vector<std::string>{});

    sign_out();
    auto again = std::make_shared<const std::string>(clip_key);
    fetch_voice(again);
    // A voice failure travels in the same kind of event as a clip, with the error text in place of
    // the bytes, and it too needs a key that is still held.
    EXPECT_EQ(posted(), std::vector<std::string>{"54:" + clip_key + "=!请先登录"});
}

TEST(ReplyDownload, AnswersTheWaitingWindowOnlyWhileItWaits) {
    auto [reply, waiting] = bounded<expected<Bytes, std::string>>(1);
    EXPECT_TRUE(reply_download(reply, Bytes{1, 2}));
    EXPECT_EQ(waiting.try_receive().value(), (Bytes{1, 2}));
    { auto gone = std::move(waiting); }
    // The receiver was moved into the inner scope and destroyed there, so the send finds nobody
    // waiting and reports false.
    EXPECT_FALSE(reply_download(reply, unexpected(std::string("登录状态已变化，请重试"))));
}

}  // namespace
}  // namespace mirvok::core
