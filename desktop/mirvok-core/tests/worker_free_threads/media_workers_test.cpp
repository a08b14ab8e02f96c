// The media threads and the voice thread against the scripted service over HTTPS and the
// account's real cache of original images: the newest voice clip only, downloads bound to one
// sign-in, clearing and discarding the cache, and two media threads that never wait on each other.
#include <gtest/gtest.h>

#include "free_threads_test_support.hpp"
#include "mirvok-core/cache/original_images.hpp"
#include "mirvok-core/threads/threads.hpp"
#include "mirvok-core/worker/media_workers.hpp"

namespace mirvok::core::free_threads_test {
namespace {

// The eight bytes of the PNG signature and then filler: recognisable as a PNG by its start, but
// not an image that could be decoded.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "png bytes";
using DownloadAnswer = expected<Bytes, std::string>;

std::string text_of(const Bytes& b) {
    return {b.begin(), b.end()};
}

// The threads share the login slot with the fixture, which swaps the record in it to play a new
// sign-in or a sign-out. Each media queue gets its own thread through start_media, while voice
// keys go through voice_slot_.
class MediaWorkersTest : public FreeThreadsTest {
  protected:
    MediaWorkersTest() { sign_in(); }

    // Each call puts a new record in the slot, even with the same content, and returns it so that
    // a test can ask for downloads on behalf of an older one. A scope of nullopt is a sign-in
    // without an account.
    LoginSessionRef sign_in(std::optional<AccountScope> scope = AccountScope{"s", "me"}) {
        auto session = std::make_shared<const LoginSession>(LoginSession{api(), "tok", scope});
        login_->with([&](LoginSessionRef& s) { s = session; });
        return session;
    }
    void sign_out() {
        login_->with([](LoginSessionRef& s) { s.reset(); });
    }
    void start_media(std::pair<MediaJobSender, MediaJobReceiver>& queue) {
        start([s = MediaWorkerStart{queue.second, events(), login_}]() mutable {
            run_media_worker(std::move(s));
        });
    }
    void start_voice() {
        start([s = VoiceWorkerStart{voice_.second, events(), login_}]() mutable {
            run_voice_worker(std::move(s));
        });
    }
    void send(std::pair<MediaJobSender, MediaJobReceiver>& queue, MediaJob::Variant job) {
        ASSERT_TRUE(queue.first.try_send(MediaJob{std::move(job)}));
    }
    void serve_preview(const std::string& name, std::string body,
                       std::chrono::milliseconds delay = {}) {
        serve("GET", "file/preview/" + name, delayed(200, std::move(body), delay));
    }
    // Asks for a download on behalf of `session` and waits for the answer.
    std::string download(const LoginSessionRef& session, const std::string& name) {
        auto [reply, answer] = bounded<DownloadAnswer>(1);
        // The sending end moves into the job, so this function keeps only the end it waits on. The
        // job goes through a_, whose thread must have been started, or the wait runs its full 20
        // s.
        send(a_, MediaJob::Download{"file/preview/" + name, std::move(reply), session});
        auto got = answer.receive_until(std::chrono::steady_clock::now() + 20s);
        if (!got) {
            return "no answer";
        }
        // A leading "!" marks an error text, which keeps a failure apart from a file body.
        return *got ? text_of(**got) : "!" + got->error();
    }
    // The failure of the next `MediaCacheCleared`, "ok" without one.
    std::string cleared() {
        // This reads the very next event, whatever its type. An event left by an earlier job
        // therefore shows up in the result instead of being skipped.
        auto event = next_event();
        const auto* e = event ? as<WorkerEvent::MediaCacheCleared>(*event) : nullptr;
        if (e == nullptr) {
            return event ? store_jobs_test::describe(*event) : "none";
        }
        return e->failure.value_or("ok");
    }
    std::optional<std::string> cached(const std::string& key) {
        auto hit = cache::load_original_image(db(), key);
        EXPECT_TRUE(hit) << hit.error();
        // The outer result tells whether the cache could be read and the inner one whether it
        // holds the key. Both cases give nullopt, but a failed read also fails the test.
        return hit && *hit ? std::optional(text_of(**hit)) : std::nullopt;
    }
    void cache_image(const std::string& key) {
        ASSERT_TRUE(cache::store_original_image(db(), key, Bytes(kPng.begin(), kPng.end())));
    }

    std::shared_ptr<LoginSlot> login_ = std::make_shared<LoginSlot>();
    std::pair<MediaJobSender, MediaJobReceiver> a_ = bounded<MediaJob>(16);
    std::pair<MediaJobSender, MediaJobReceiver> b_ = bounded<MediaJob>(16);
    std::pair<Sender<VoiceKey>, VoiceReceiver> voice_ = bounded<VoiceKey>(1);
    // It is built from voice_.first, so it has to be declared after voice_. One key at most waits
    // here, and a newer push takes the place of the waiting one.
    VoiceQueue voice_slot_{voice_.first};
};

TEST_F(MediaWorkersTest, TheVoiceThreadLoadsOnlyTheNewestWaitingClipWhoseKeyIsStillHeld) {
    start_voice();
    serve_preview("v1.amr", "one", 300ms);
    serve_preview("v2.amr", "two");
    serve_preview("v3.amr", "three");
    auto k1 = std::make_shared<const std::string>("file/preview/v1.amr");
    auto k2 = std::make_shared<const std::string>("file/preview/v2.amr");
    auto k3 = std::make_shared<const std::string>("file/preview/v3.amr");
    ASSERT_TRUE(voice_slot_.push(k1));
    // k1 must have left the queue before k2 is pushed, or k2 would replace it. The answer held for
    // 300 ms then leaves time for k3 to replace k2.
    wait_for_requests(1);
    ASSERT_TRUE(voice_slot_.push(k2));
    ASSERT_TRUE(voice_slot_.push(k3));
    EXPECT_EQ(next_posted(), "54:file/preview/v1.amr=one");
    EXPECT_EQ(next_posted(), "54:file/preview/v3.amr=three");
    EXPECT_EQ(requests_to("GET", "file/preview/v2.amr"), 0u);

    // A key the window let go of while it waited is skipped without a word.
    ASSERT_TRUE(voice_slot_.push(k1));
    // The count covers the whole test: v1 and v3 above, and now v1 again.
    wait_for_requests(3);
    ASSERT_TRUE(voice_slot_.push(k2));
    // This was the last reference to the key. The waiting entry does not keep it alive, and the
    // thread is still busy with v1, so it finds the key gone when it gets there.
    k2.reset();
    EXPECT_EQ(next_posted(), "54:file/preview/v1.amr=one");
    EXPECT_EQ(next_posted(500ms), "none");
    EXPECT_EQ(requests_to("GET", "file/preview/v2.amr"), 0u);
}

TEST_F(MediaWorkersTest, ADownloadIsAnsweredOnlyForTheSignInItWasAskedFor) {
    start_media(a_);
    serve_preview("f.bin", "file bytes", 300ms);
    // This is the record the constructor signed in with, taken from the slot itself because the
    // check goes by the record's identity.
    const LoginSessionRef first = login_->with([](LoginSessionRef& s) { return s; });
    EXPECT_EQ(download(first, "f.bin"), "file bytes");

    // Another record with the same content is another sign-in: nothing goes out.
    const LoginSessionRef second = sign_in();
    EXPECT_EQ(download(first, "f.bin"), "!登录状态已变化，请重试");
    sign_out();
    EXPECT_EQ(download(second, "f.bin"), "!登录状态已变化，请重试");
    // Only the first download reached the service. Both refusals came before any request.
    EXPECT_EQ(request_count(), 1u);

    // A change during the transfer wins over its success.
    const LoginSessionRef third = sign_in();
    auto [reply, answer] = bounded<DownloadAnswer>(1);
    send(a_, MediaJob::Download{"file/preview/f.bin", std::move(reply), third});
    // The second request is this transfer, held for 300 ms, so the sign-in below lands in the
    // middle of it.
    wait_for_requests(2);
    sign_in();
    auto got = answer.receive_until(std::chrono::steady_clock::now() + 20s);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, DownloadAnswer(unexpected(std::string("登录状态已变化，请重试"))));

    // Nobody waits any more: dropped before any traffic.
    const LoginSessionRef current = login_->with([](LoginSessionRef& s) { return s; });
    auto [gone_reply, gone_answer] = bounded<DownloadAnswer>(1);
    // Replacing the only receiver closes the reply channel before the job is queued, so the thread
    // cannot take the job while someone still waits.
    gone_answer = Receiver<DownloadAnswer>();
    send(a_, MediaJob::Download{"file/preview/f.bin", std::move(gone_reply), current});
    // A later download shows the dropped one was taken first.
    EXPECT_EQ(download(current, "f.bin"), "file bytes");
    // The three are the first download, the one overtaken by a new sign-in and the last one. The
    // abandoned job adds none.
    EXPECT_EQ(request_count(), 3u);
    // Downloads answer through their own reply channel, so even the refused ones leave nothing in
    // the event queue.
    EXPECT_EQ(next_posted(0ms), "none");
}

TEST_F(MediaWorkersTest, ClearingAndDiscardingTheCacheNeedAnAccountScope) {
    start_media(b_);
    cache_image("k1");
    cache_image("k2");
    sign_out();
    send(b_, MediaJob::Discard{"k1"});
    send(b_, MediaJob::ClearCache{});
    // The discard before it posted nothing, or its event would be read here. Without an account
    // only the clearing reports a failure.
    EXPECT_EQ(cleared(), "原图缓存不可用");
    sign_in(std::nullopt);
    send(b_, MediaJob::Discard{"k1"});
    send(b_, MediaJob::ClearCache{});
    EXPECT_EQ(cleared(), "原图缓存不可用");
    // Signed out or without a scope, the discards also left the stored image untouched.
    EXPECT_EQ(cached("k1"), kPng);

    sign_in();
    send(b_, MediaJob::Discard{"k1"});
    send(b_, MediaJob::Discard{"k1"});  // a key already gone is no failure
    send(b_, MediaJob::Fetch{"file/preview/none", MediaJob::SameKey{}});  // shows both were served
    // The path is not scripted, so the fetch fails and posts an event. As it is the first event,
    // neither discard reported anything.
    EXPECT_EQ(next_posted().rfind("53:file/preview/none!", 0), 0u);
    EXPECT_EQ(cached("k1"), std::nullopt);
    EXPECT_EQ(cached("k2"), kPng);
    send(b_, MediaJob::ClearCache{});
    EXPECT_EQ(cleared(), "ok");
    EXPECT_EQ(cached("k2"), std::nullopt);
}

TEST_F(MediaWorkersTest, FailuresToClearOrDiscardAreReported) {
    start_media(b_);
    remove_store_file();
    send(b_, MediaJob::Discard{"k"});
    EXPECT_EQ(next_posted().rfind("135:cache:", 0), 0u);
    send(b_, MediaJob::ClearCache{});
    const std::string failure = cleared();
    EXPECT_NE(failure, "ok");
    // The account is present and the store is not, so the text must differ from the one for a
    // missing account.
    EXPECT_NE(failure, "原图缓存不可用");
}

TEST_F(MediaWorkersTest, ASlowFetchOnOneThreadNeverDelaysTheOther) {
    start_media(a_);
    start_media(b_);
    serve_preview("slow.png", kPng, 1500ms);
    serve_preview("file.bin", "file");
    send(a_, MediaJob::Fetch{"file/preview/slow.png", MediaJob::NoCache{}});
    wait_for_requests(1);
    send(b_, MediaJob::Fetch{"file/preview/file.bin", MediaJob::NoCache{}});
    EXPECT_EQ(next_posted(), "52:file/preview/file.bin=file");
    // The slow fetch was under way first yet posts last, which shows that the two queues are
    // served side by side.
    EXPECT_EQ(next_posted(), "52:file/preview/slow.png=" + kPng);
}

TEST_F(MediaWorkersTest, AClosedEventQueueEndsEveryThreadAtItsNextItem) {
    start_media(a_);
    start_voice();
    serve_preview("x.png", kPng);
    // The queue is closed before any item is sent, so each thread finds nobody to report to and
    // ends without a request.
    close_events();
    send(a_, MediaJob::Fetch{"file/preview/x.png", MediaJob::NoCache{}});
    ASSERT_TRUE(voice_slot_.push(std::make_shared<const std::string>("file/preview/x.png")));
    join();  // both ended although their queues still have senders
    EXPECT_EQ(request_count(), 0u);
}

}  // namespace
}  // namespace mirvok::core::free_threads_test
