// The local history thread on a real cache file with its store: pages forwarded to the main queue
// until a cache is opened, refused forwards, local pages, searches and the cache connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "free_threads_test_support.hpp"
#include "mirvok-core/threads/threads.hpp"
#include "mirvok-core/worker/local_history.hpp"

namespace mirvok::core::free_threads_test {
namespace {

using sdk_migration::test::kP1;
using sdk_migration::test::text_message;

// No test stores a message for this conversation, so a request for it is one the cache cannot
// serve.
const ConversationKey kEmpty{"nobody", 1};

// How many of this process's open files are the file at `path`.
std::size_t open_descriptors_of(const std::filesystem::path& path) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A descriptor may be gone by the time its link is read. With the error code, read_symlink
        // then returns an empty path, which matches nothing, where the other overload would throw.
        std::error_code ec;
        // The link's text is compared as it stands, so `path` must be absolute and free of
        // symbolic links. Two connections to one file count as two.
        if (std::filesystem::read_symlink(entry.path(), ec) == path) {
            ++count;
        }
    }
    return count;
}

// The fixture holds the sender of the local jobs and both ends of the main queue. Nobody serves
// the main queue, so whatever the thread forwards stays there until forwarded() takes it out.
class LocalHistoryTest : public FreeThreadsTest {
  protected:
    // The main queue is made here so that a test can choose a capacity small enough to be refused.
    // main_ is not usable before this call.
    void start_thread(std::size_t main_capacity = 16) {
        main_ = bounded<RequestPtr>(main_capacity);
        start([s = LocalHistoryStart{jobs_.second, events(), main_.first}]() mutable {
            run_local_history(std::move(s));
        });
    }
    void send(LocalJob::Variant job) {
        ASSERT_TRUE(jobs_.first.try_send(LocalJob{std::move(job)}));
    }
    void open_cache(const std::string& path) { send(LocalJob::OpenCache{{"s", "me"}, path}); }
    // A job whose answer shows that every job before it was served.
    std::string searched(const std::string& keyword = "text") {
        // One thread serves the jobs in order, so the answer to this search comes after the work
        // of every earlier job. It returns simply the next event: a test must first read the
        // events it expects from earlier jobs, or it gets one of those instead.
        send(LocalJob::SearchLocalMessages{keyword, std::nullopt, 1});
        return next_posted();
    }
    // This takes what is there and does not wait, so it proves something only after an answer or
    // join() has shown that the thread is past the jobs in question.
    std::vector<RequestPtr> forwarded() {
        std::vector<RequestPtr> out;
        while (auto r = main_.second.try_receive()) {
            out.push_back(std::move(*r));
        }
        return out;
    }

    std::pair<LocalJobSender, LocalJobReceiver> jobs_ = bounded<LocalJob>(16);
    std::pair<RequestSender, RequestReceiver> main_;
};

TEST_F(LocalHistoryTest, WithoutACachePagesGoToTheMainQueueAndLookupsAnswerUnavailable) {
    // The messages are in the cache file, but no OpenCache is sent. The pages are forwarded all
    // the same, because the thread reads nothing until it is told which file to open.
    store({text_message("1", 1), text_message("2", 2)});
    start_thread();
    send(LocalJob::LoadHistory{kP1});
    send(LocalJob::LoadOlderHistory{kP1, 9, 3});
    send(LocalJob::LocateMessageLocally{kP1, 2});
    // The two page jobs were served first and posted nothing, since the first event is already the
    // answer to the third job.
    auto located = next_event();
    ASSERT_TRUE(located);
    const auto* page = as<WorkerEvent::MessageLocatedLocally>(*located);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->page, unexpected(std::string("本地缓存不可用")));
    EXPECT_EQ(page->conversation, kP1);
    EXPECT_EQ(page->target_seq, 2u);
    EXPECT_EQ(searched(), "135:local_message_search:本地缓存不可用");

    const auto requests = forwarded();
    ASSERT_EQ(requests.size(), 2u);
    const auto* newest = as<WorkerRequest::LoadHistory>(*requests[0]);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->conversation, kP1);
    const auto* older = as<WorkerRequest::LoadOlderHistory>(*requests[1]);
    ASSERT_TRUE(older);
    EXPECT_EQ(older->conversation, kP1);
    EXPECT_EQ(older->before_seq, 9u);
    EXPECT_EQ(older->local_bound, std::optional<std::uint64_t>(3));
}

TEST_F(LocalHistoryTest, ARefusedForwardIsAnsweredOnceAndNotRetried) {
    start_thread(1);
    // This request fills the queue of one, so both forwards below are refused.
    ASSERT_TRUE(post_request(main_.first, std::make_unique<WorkerRequest::LoadHistory>(kEmpty)));
    send(LocalJob::LoadHistory{kP1});
    send(LocalJob::LoadOlderHistory{kP1, 40, std::nullopt});
    auto failed = next_event();
    ASSERT_TRUE(failed);
    const auto* newest = as<WorkerEvent::HistoryLoadFailed>(*failed);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->conversation, kP1);
    EXPECT_EQ(newest->text, "暂时无法加载消息，请重试");
    auto older_failed = next_event();
    ASSERT_TRUE(older_failed);
    const auto* older = as<WorkerEvent::OlderHistoryLoadFailed>(*older_failed);
    ASSERT_TRUE(older);
    EXPECT_EQ(older->conversation, kP1);
    EXPECT_EQ(older->text, "暂时无法加载更早消息，请重试");
    EXPECT_EQ(older->before_seq, 40u);
    // Had either failure been posted twice, the second copy would come here in place of the
    // search's answer.
    EXPECT_EQ(searched(), "135:local_message_search:本地缓存不可用");
    // Only the request that filled the queue is there: nothing was sent again.
    const auto requests = forwarded();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(as<WorkerRequest::LoadHistory>(*requests[0])->conversation, kEmpty);
}

TEST_F(LocalHistoryTest, AnOpenedCacheServesItsPagesWithoutTheMainQueue) {
    std::vector<ChatMessage> messages;
    for (int seq = 1; seq <= 3; ++seq) {
        messages.push_back(text_message(std::to_string(seq), seq));
    }
    store(messages);
    start_thread();
    open_cache(cache_path());
    send(LocalJob::LoadHistory{kP1});
    // The newest page lists the latest message first. The older page and the located page below
    // list the earliest first.
    EXPECT_EQ(next_posted(), "119:3,2,1");
    send(LocalJob::LoadOlderHistory{kP1, 3, std::nullopt});
    EXPECT_EQ(next_posted(), "111:1:1,2");
    send(LocalJob::LocateMessageLocally{kP1, 2});
    EXPECT_EQ(next_posted(), "90:1,2,3");
    // What the cache does not hold still goes to the service.
    send(LocalJob::LoadHistory{kEmpty});
    // The cache is open, but import() was not called, so the search has no index yet. This text
    // differs from the one for a missing cache, and the tests below use that to tell whether a
    // file was opened.
    EXPECT_EQ(searched(), "135:local_message_search:本地消息索引尚未准备好");
    const auto requests = forwarded();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(as<WorkerRequest::LoadHistory>(*requests[0])->conversation, kEmpty);
}

TEST_F(LocalHistoryTest, EachOpeningClosesTheOldConnectionAndAMissingFileIsNotCreated) {
    // A file no other connection of the process holds, so that a closed connection lets go of
    // its descriptor at once.
    const auto copy = data_dir() / "copy.sqlite3";
    std::filesystem::copy_file(cache_path(), copy);
    start_thread();
    open_cache(copy.string());
    // The search both waits until the opening has been served and shows that it succeeded.
    // Counting descriptors before it could come too early.
    EXPECT_NE(searched(), "135:local_message_search:本地缓存不可用");
    EXPECT_EQ(open_descriptors_of(copy), 1u);
    open_cache(copy.string());
    EXPECT_NE(searched(), "135:local_message_search:本地缓存不可用");
    // A count of 2 here would mean that the first connection was still open beside the second.
    EXPECT_EQ(open_descriptors_of(copy), 1u);

    const auto missing = data_dir() / "missing.sqlite3";
    open_cache(missing.string());
    EXPECT_EQ(searched(), "135:local_message_search:本地缓存不可用");
    // The old connection is closed even though the new file could not be opened, so a failed
    // opening leaves the thread with no cache at all.
    EXPECT_EQ(open_descriptors_of(copy), 0u);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Nor is a name opened that could read as a URI.
    open_cache("file:" + copy.string());
    EXPECT_EQ(searched(), "135:local_message_search:本地缓存不可用");
    EXPECT_EQ(open_descriptors_of(copy), 0u);
}

TEST_F(LocalHistoryTest, SearchesEchoTheirScopeKeywordAndPage) {
    const ConversationKey other{"p2", 1};
    // Message 9 holds the same keyword in another conversation. It is missing from the hits,
    // "2,1", only because the search is limited to kP1.
    store({text_message("1", 1), text_message("2", 2), text_message("9", 1, other)});
    import();
    start_thread();
    open_cache(cache_path());
    send(LocalJob::SearchLocalMessages{"text", kP1, 1});
    auto found = next_event();
    ASSERT_TRUE(found);
    const auto* results = as<WorkerEvent::LocalSearchResults>(*found);
    ASSERT_TRUE(results) << store_jobs_test::describe(*found);
    EXPECT_EQ(results->keyword, "text");
    EXPECT_EQ(results->conversation, std::optional(kP1));
    EXPECT_EQ(results->page, 1u);
    EXPECT_FALSE(results->has_more);
    EXPECT_EQ(store_jobs_test::joined_ids(results->hits), "2,1");
    for (const auto& hit : results->hits) {
        EXPECT_EQ(hit.conversation, kP1);
        EXPECT_EQ(hit.text, "text " + hit.id);
        EXPECT_EQ(hit.sender, "peer");
        // Both messages of kP1 were stored with an id equal to their sequence number, so the id
        // gives the expected value.
        EXPECT_EQ(hit.seq, std::stoull(hit.id));
    }
    // The store's refusal is the failure text.
    EXPECT_EQ(searched(""), "135:local_message_search:请输入 1 至 200 个字符的搜索词");
}

TEST_F(LocalHistoryTest, JobsLeftAfterTheLastSenderWentAreDropped) {
    send(LocalJob::LoadHistory{kP1});
    send(LocalJob::SearchLocalMessages{"text", std::nullopt, 1});
    // The only sender goes before the thread starts, so the thread finds two jobs waiting on a
    // queue that has already ended. The order makes the outcome independent of timing.
    jobs_.first = LocalJobSender();
    start_thread();
    join();
    EXPECT_TRUE(forwarded().empty());
    EXPECT_EQ(next_posted(0ms), "none");
}

}  // namespace
}  // namespace mirvok::core::free_threads_test
