// The attachment thread against the scripted service over HTTPS: uploads one at a time in arrival
// order, cancellation before and during an upload, a full real-time queue and failed uploads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "free_threads_test_support.hpp"
#include "mirvok-core/digest.hpp"
#include "mirvok-core/threads/threads.hpp"
#include "mirvok-core/worker/attachment_worker.hpp"

namespace mirvok::core::free_threads_test {
namespace {

// The two conversations differ in channel and type, so the "p1" or "g1" in a command's text shows
// which conversation the job was for.
const ConversationKey kChat{"p1", 1};
const ConversationKey kGroup{"g1", 2};

// The presign answer says the file already exists and names its path. That path is what ends up as
// the url in the message, so a.txt sent by a test comes out with the url of done.txt but under its
// own name.
std::string exists_reply(const std::string& name) {
    return R"({"data":{"exists":true,"path":"file/preview/)" + name + R"("}})";
}

// The fixture stands in for the window. It holds the sending end of the job queue, the receiving
// end of the real-time queue, and the sign-in slot and in-flight set that it shares with the
// thread, so a test can change either while an upload runs.
class AttachmentWorkerTest : public FreeThreadsTest {
  protected:
    AttachmentWorkerTest() {
        std::filesystem::create_directories(files_);
        sign_in_->with([&](auto& current) {
            current = std::make_shared<const SavedCredentials>(
                SavedCredentials{api(), "me", "我", "tok", std::nullopt});
        });
        serve("POST", "file/presign", rest_test::reply(200, exists_reply("done.txt")));
    }

    // The real-time queue is made here and not with the other members, since its capacity differs
    // by test. Anything that uses realtime_ must therefore come after this call. Only the
    // receiving end of the job queue goes to the thread, which leaves jobs_.first as its one
    // sender.
    void start_thread(std::size_t realtime_capacity = 8) {
        realtime_ = bounded<RealtimeCommand>(realtime_capacity);
        start([s = AttachmentWorkerStart{jobs_.second, in_flight_, realtime_.first,
                                         events()}]() mutable {
            run_attachment_worker(std::move(s));
        });
    }
    std::string file(const std::string& name, const std::string& content = "content") {
        const auto path = files_ / name;
        std::ofstream(path) << content;
        return path.string();
    }
    // An id has to be in the set before its job is queued, or the thread could take the job first
    // and find it already released.
    void track(std::uint64_t id) {
        in_flight_->with([&](auto& ids) { ids.insert(id); });
    }
    void release(std::uint64_t id) {
        in_flight_->with([&](auto& ids) { ids.erase(id); });
    }
    bool in_flight(std::uint64_t id) {
        return in_flight_->with([&](auto& ids) { return ids.contains(id); });
    }
    // Whether a job counts as tracked depends on tracked_id, not on an id inside the request.
    // SendTrackedFile with id 3 and no tracked_id is queued as untracked, with 0 as its id.
    void send(UploadRequest request, std::optional<std::uint64_t> tracked_id = {}) {
        // try_send does not wait, and the queue holds four jobs. A failed ASSERT leaves only this
        // helper, so the test itself goes on with its failure recorded.
        ASSERT_TRUE(jobs_.first.try_send(AttachmentJob{
            tracked_id.has_value(), tracked_id.value_or(0), std::move(request), sign_in_}));
    }
    void send_file(const ConversationKey& c, const std::string& name) {
        send(std::make_unique<WorkerRequest::SendFile>(c, file(name)));
    }
    void send_tracked_file(std::uint64_t id, const std::string& name) {
        const auto path = file(name);
        track(id);
        // The digest is that of the default content written by file(), so the worker finds the
        // file unchanged since it was chosen.
        send(std::make_unique<WorkerRequest::SendTrackedFile>(id, sha256("content"), kChat, path),
             id);
    }
    // The next command handed over, waiting for it: "<id or ->/<channel>/<file name in the
    // payload>/<label>".
    std::string next_command() {
        auto command = realtime_.second.receive_until(std::chrono::steady_clock::now() + 20s);
        if (!command) {
            return "none";
        }
        const auto* prepared = std::get_if<RealtimeCommand::EnqueuePrepared>(&command->value);
        if (!prepared) {
            return "other";
        }
        // The payload goes last because its JSON has slashes of its own, as in
        // "file/preview/done.txt". Tests compare the start of the text and search the rest.
        return (prepared->attachment_id ? std::to_string(*prepared->attachment_id) : "-") + "/" +
               prepared->conversation.channel_id + "/" + prepared->text + "/" +
               std::string(label(prepared->scope)) + "/" + prepared->payload;
    }
    // Each upload begins with one presign request, so their number is the number of uploads begun,
    // whether or not a message followed.
    std::size_t uploads() const {
        return service_.requests_to(RestOrigin::Api, "POST", "/api/file/presign").size();
    }

    std::filesystem::path files_ = temp_.path() / "files";
    std::shared_ptr<SharedSignInSlot> sign_in_ = std::make_shared<SharedSignInSlot>();
    std::shared_ptr<InFlightAttachments> in_flight_ = std::make_shared<InFlightAttachments>();
    std::pair<RealtimeSender, RealtimeReceiver> realtime_;
    std::pair<AttachmentJobSender, AttachmentJobReceiver> jobs_ = bounded<AttachmentJob>(4);
};

TEST_F(AttachmentWorkerTest, UploadsOneAtATimeInArrivalOrderAndHandsEachMessageOver) {
    start_thread();
    send_file(kChat, "a.txt");
    send_tracked_file(7, "b.txt");
    send_file(kGroup, "c.txt");
    for (const auto& [id, channel, name] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"-", "p1", "a.txt"}, {"7", "p1", "b.txt"}, {"-", "g1", "c.txt"}}) {
        const std::string command = next_command();
        // rfind with position 0 can match only at the start, so this is a prefix test: "7/p1/" for
        // the tracked file, "-/g1/" for the last one.
        EXPECT_EQ(command.rfind(id + "/" + channel + "/", 0), 0u) << command;
        EXPECT_NE(command.find("/attachment/"), std::string::npos) << command;
        EXPECT_NE(command.find(R"("url":"file/preview/done.txt")"), std::string::npos) << command;
        EXPECT_NE(command.find(R"("name":")" + name + '"'), std::string::npos) << command;
    }
    EXPECT_EQ(uploads(), 3u);
    // The test never released 7, so the thread took it out of the set itself. The command for
    // c.txt has arrived by now, which means job 7 was finished before this look.
    EXPECT_FALSE(in_flight(7));
    EXPECT_EQ(next_posted(0ms), "none");
}

TEST_F(AttachmentWorkerTest, AnIdReleasedBeforeItsTurnIsNeverUploaded) {
    serve("POST", "file/presign", delayed(200, exists_reply("slow.txt"), 300ms));
    start_thread();
    send_file(kChat, "first.txt");
    // Once this request is in, the thread is busy with first.txt for the 300 ms its answer is
    // held. Job 8 can be queued and released in that time without being taken.
    wait_for_requests(1);
    track(8);
    send(std::make_unique<WorkerRequest::SendTrackedImage>(8, "png", kChat, Bytes{1, 2, 3}), 8);
    release(8);
    send_file(kChat, "last.txt");
    EXPECT_EQ(next_command().rfind("-/p1/", 0), 0u);
    EXPECT_EQ(next_command().rfind("-/p1/", 0), 0u);
    // The two are first.txt and last.txt. Job 8 was dropped before its presign request, and
    // without an event.
    EXPECT_EQ(uploads(), 2u);
    EXPECT_EQ(next_posted(0ms), "none");
}

TEST_F(AttachmentWorkerTest, AnIdReleasedDuringItsUploadIsUploadedButNeverSent) {
    serve("POST", "file/presign", delayed(200, exists_reply("slow.txt"), 300ms));
    start_thread();
    send_tracked_file(5, "cancelled.txt");
    wait_for_requests(1);
    // The request has arrived but its answer is still held, so the release falls between the start
    // of the upload and the hand-over.
    release(5);
    send_file(kGroup, "after.txt");
    // The next command is the later upload's: the cancelled one sent nothing.
    EXPECT_EQ(next_command().rfind("-/g1/", 0), 0u);
    EXPECT_EQ(uploads(), 2u);
    EXPECT_EQ(next_posted(0ms), "none");
}

TEST_F(AttachmentWorkerTest, AFullRealtimeQueueFailsTheJobAgainstItsId) {
    start_thread(1);
    // This command takes the only place in the queue and nobody receives it, so the hand-over
    // after the upload is refused.
    ASSERT_TRUE(post_realtime_command(realtime_.first,
                                      RealtimeCommand{RealtimeCommand::FlushReadReportsSoon{}}));
    send_tracked_file(9, "full.txt");
    auto failed = next_event();
    ASSERT_TRUE(failed);
    const auto* attachment = as<WorkerEvent::AttachmentFailed>(*failed);
    ASSERT_TRUE(attachment) << store_jobs_test::describe(*failed);
    EXPECT_EQ(attachment->text, "发送队列繁忙，附件未发送");
    EXPECT_EQ(attachment->attachment_id, 9u);
    EXPECT_FALSE(in_flight(9));
    send_file(kChat, "untracked.txt");
    // The queue is still full. Without a tracked id the same failure comes as a general event
    // under "attachment".
    EXPECT_EQ(next_posted(), "135:attachment:发送队列繁忙，附件未发送");
}

TEST_F(AttachmentWorkerTest, UploadFailuresAreReportedByTheirOwnRoad) {
    start_thread();
    const std::string chosen = file("chosen.txt", "edited after it was chosen");
    // A job the window does not track reports under "attachment"; a tracked one against its id.
    send(std::make_unique<WorkerRequest::SendTrackedFile>(3, sha256("content"), kChat, chosen));
    EXPECT_EQ(next_posted(), "135:attachment:所选文件内容已变化，请重新选择");
    track(4);
    send(std::make_unique<WorkerRequest::SendTrackedFile>(4, sha256("content"), kChat, chosen), 4);
    auto failed = next_event();
    ASSERT_TRUE(failed);
    const auto* attachment = as<WorkerEvent::AttachmentFailed>(*failed);
    ASSERT_TRUE(attachment);
    EXPECT_EQ(attachment->text, "所选文件内容已变化，请重新选择");
    EXPECT_EQ(attachment->attachment_id, 4u);
    EXPECT_FALSE(in_flight(4));

    // Without credentials in the slot nothing reaches the service.
    sign_in_->with([](auto& current) { current.reset(); });
    send_file(kChat, "signed-out.txt");
    EXPECT_EQ(next_posted(), "135:attachment:请先登录");
    // This covers the two changed files as well: their digest is compared before any request goes
    // out.
    EXPECT_EQ(uploads(), 0u);
}

TEST_F(AttachmentWorkerTest, AnUploadFinishedAfterShutdownIsNotSent) {
    serve("POST", "file/presign", delayed(200, exists_reply("slow.txt"), 300ms));
    start_thread();
    send_file(kChat, "late.txt");
    wait_for_requests(1);
    // Assigning an empty sender drops the only one while the upload is still held. Without this
    // the thread would go on waiting for jobs and join() would not return.
    jobs_.first = AttachmentJobSender();
    join();
    // The error is Empty and not Ended because the fixture still holds realtime_.first.
    EXPECT_EQ(realtime_.second.try_receive().error(), ReceiveError::Empty);
    EXPECT_EQ(next_posted(0ms), "none");
}

}  // namespace
}  // namespace mirvok::core::free_threads_test
