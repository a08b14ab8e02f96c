// The hand-over of attachment requests from the main queue to the attachment thread, through the
// worker handle of a restored worker whose attachment thread is held by the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvok-core/worker/attachment_requests.hpp"
#include "worker_e2e_support.hpp"

namespace mirvok::core::dispatch_test {
namespace {

using K = WorkerEventKind;
using R = WorkerRequestKind;

// Fixture that swaps the attachment thread of an otherwise real worker for a queue the test holds
// shut. Requests go in through submit_new, and refusals come back as worker events that answers()
// turns into short lines. Accepted jobs can be read with held_.next() once held_.open() has run.
// Tests remember seen_.size() before acting, so that answers_since() judges only what came later.
class AttachmentRequestsEndToEnd : public WorkerEndToEnd {
  protected:
    // The real real-time loop and an attachment thread that takes nothing until opened.
    WorkerBodies held_bodies() {
        WorkerBodies bodies = real_bodies();
        bodies.attachment = held_.body();
        return bodies;
    }
    bool send_tracked_file(std::uint64_t id, const std::string& path) {
        return submit_new<WorkerRequest::SendTrackedFile>(id, ContentDigest{}, kGroup, path);
    }
    bool send_tracked_image(std::uint64_t id) {
        return submit_new<WorkerRequest::SendTrackedImage>(id, "png", kGroup, Bytes{1, 2, 3});
    }
    // The attachment answers among `events`, as "failed <id>: text" or "attachment: text".
    static std::vector<std::string> answers(const std::vector<const WorkerEvent*>& events) {
        // Order is kept, so comparing the result with a literal list also checks the order of the
        // answers. Events of other kinds or scopes add nothing.
        std::vector<std::string> out;
        for (const WorkerEvent* event : events) {
            if (const auto* failed = as<WorkerEvent::AttachmentFailed>(*event)) {
                out.push_back("failed " + std::to_string(failed->attachment_id) + ": " +
                              failed->text);
            } else if (const auto* op = as<WorkerEvent::OperationFailed>(*event);
                       op && op->scope == OperationScope::Attachment) {
                out.push_back("attachment: " + op->message);
            }
        }
        return out;
    }
    // `from` is an earlier seen_.size(). The pointers are borrowed from seen_ and used only within
    // this call.
    std::vector<std::string> answers_since(std::size_t from) const {
        std::vector<const WorkerEvent*> events;
        for (std::size_t i = from; i < seen_.size(); ++i) {
            events.push_back(seen_[i].get());
        }
        return answers(events);
    }
    // Each event is judged alone: an unrelated one gives an empty list, which can't equal the
    // one-entry list, so the wait goes on past it.
    bool answered(const std::string& wanted) {
        return wait_for([&](const WorkerEvent& event) {
            return answers({&event}) == std::vector<std::string>{wanted};
        });
    }

    HeldQueue<AttachmentWorkerStart, AttachmentJob> held_{&AttachmentWorkerStart::jobs};
};

TEST_F(AttachmentRequestsEndToEnd, FourJobsWaitAndAFifthIsRefusedWithoutAnyServiceCall) {
    restore(held_bodies());
    ASSERT_TRUE(main_loop_caught_up());
    // Counted only once the main loop has caught up, so that calls made by the restore are not
    // blamed on the attachment requests.
    const std::size_t calls_before = service_.requests(RestOrigin::Api).size();
    const std::size_t from = seen_.size();
    // These four fill the queue with one request of each kind, untracked and tracked in turn, so
    // the later comparison covers both roads.
    ASSERT_TRUE(submit_new<WorkerRequest::SendFile>(kGroup, "/tmp/report.pdf"));
    ASSERT_TRUE(send_tracked_file(7, "/tmp/seven.txt"));
    ASSERT_TRUE(submit_new<WorkerRequest::SendImage>("jpg", kGroup, Bytes{9}));
    ASSERT_TRUE(send_tracked_image(8));
    // The queue holds four: the next two are answered busy, each on its own road.
    ASSERT_TRUE(send_tracked_file(9, "/tmp/nine.txt"));
    ASSERT_TRUE(submit_new<WorkerRequest::SendFile>(kGroup, "/tmp/extra.pdf"));
    // This answer belongs to the request submitted last. By the time it is seen, the refusal of 9
    // should be there too, and the next check fixes their order.
    ASSERT_TRUE(answered("attachment: 附件上传队列繁忙，请重试"));
    EXPECT_EQ(answers_since(from), (std::vector<std::string>{
                                       "failed 9: 附件上传队列繁忙，请重试",
                                       "attachment: 附件上传队列繁忙，请重试",
                                   }));

    // The refused id left the in-flight set: a new submit of it is taken, and refused again.
    const std::size_t again = seen_.size();
    ASSERT_TRUE(send_tracked_file(9, "/tmp/nine.txt"));
    ASSERT_TRUE(answered("failed 9: 附件上传队列繁忙，请重试"));
    // False means the id is no longer in flight: the refusal had already ended it, so there is
    // nothing left to release.
    EXPECT_FALSE(worker_.handle->release_tracked_attachment(9));
    EXPECT_EQ(service_.requests(RestOrigin::Api).size(), calls_before);

    // What reached the thread: the four requests unchanged, with the signed-in account's slot.
    held_.open();
    // A reduced view of a job. The defaulted comparison lets the whole list be checked at once,
    // order included.
    struct Seen {
        bool tracked;
        std::uint64_t id;
        R kind;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> jobs;
    for (int i = 0; i < 4; ++i) {
        auto job = held_.next();
        ASSERT_TRUE(job) << "job " << i << " never arrived";
        const WorkerRequest* request = request_of(job->request);
        ASSERT_TRUE(request && job->sign_in);
        // The lambda returns by value, so the credentials are a copy of the record that stays
        // usable after the call.
        const auto credentials = job->sign_in->with([](auto& record) { return record; });
        ASSERT_TRUE(credentials);
        EXPECT_EQ(credentials->token, "pcs_t1");
        EXPECT_EQ(credentials->uid, "u1");
        // An untracked job has no meaningful id, so 0 stands in and attachment_id is left out of
        // the comparison.
        jobs.push_back({job->tracked, job->tracked ? job->attachment_id : 0, request->kind()});
        if (const auto* file = as<WorkerRequest::SendTrackedFile>(*request)) {
            EXPECT_EQ(file->path, "/tmp/seven.txt");
        }
        if (const auto* image = as<WorkerRequest::SendImage>(*request)) {
            EXPECT_EQ(image->image, Bytes{9});
            EXPECT_EQ(image->format_extension, "jpg");
        }
    }
    EXPECT_EQ(jobs, (std::vector<Seen>{{false, 0, R::SendFile},
                                       {true, 7, R::SendTrackedFile},
                                       {false, 0, R::SendImage},
                                       {true, 8, R::SendTrackedImage}}));
    // A fifth job would be one of the refused requests; running out the 300ms without one is the
    // expected result.
    EXPECT_FALSE(held_.next(300ms)) << "a refused request reached the thread";
    // The handed-over ids stay in flight for the attachment thread to end.
    EXPECT_TRUE(worker_.handle->release_tracked_attachment(7));
    EXPECT_TRUE(worker_.handle->release_tracked_attachment(8));
    // A successful hand-over answered nothing.
    events_within(300ms);
    // `again` was taken after the first two refusals, so only the second refusal of 9 may show up
    // here.
    EXPECT_EQ(answers_since(again), std::vector<std::string>{"failed 9: 附件上传队列繁忙，请重试"});
}

TEST_F(AttachmentRequestsEndToEnd, AnIdReleasedBeforeTheLoopReachedItIsDroppedSilently) {
    held_.open();
    restore(held_bodies(), /*wait_online=*/false);
    // The loop is held inside a slow draft pull while the window releases the attachment.
    RestReply slow = reply(200, "[]");
    // The delay keeps the loop busy for 1.5 seconds. The draft pull must be submitted first, so
    // that request 11 is still waiting when it is released.
    slow.delay_before_headers = 1500ms;
    service_.script(RestOrigin::Api, "POST", std::string(kApiPath) + "conversation/extra/sync",
                    slow);
    const std::size_t from = seen_.size();
    ASSERT_TRUE(submit_new<WorkerRequest::SyncConversationDrafts>());
    ASSERT_TRUE(send_tracked_file(11, "/tmp/eleven.txt"));
    // True although the loop has not reached the request yet: the id counts as in flight from its
    // submit onwards.
    EXPECT_TRUE(worker_.handle->release_tracked_attachment(11));
    ASSERT_TRUE(submit_new<WorkerRequest::SendFile>(kGroup, "/tmp/after.txt"));
    // The untracked file was queued behind 11 and serves as a marker. Had 11 been handed over, it
    // would have arrived here first.
    auto first = held_.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(request_of(first->request)->kind(), R::SendFile)
        << "the released request was handed over";
    events_within(300ms);
    EXPECT_EQ(answers_since(from), std::vector<std::string>{});
    // Shows that the slow pull did reach the service, and just once.
    EXPECT_EQ(requests_to("POST", "conversation/extra/sync").size(), 1u);
}

TEST_F(AttachmentRequestsEndToEnd, BeforeAnySignInEveryAttachmentAsksToSignIn) {
    start_worker(held_bodies());  // no saved record
    ASSERT_TRUE(wait_for_kind(K::SignInRequired));
    const std::size_t from = seen_.size();
    ASSERT_TRUE(send_tracked_image(21));
    ASSERT_TRUE(submit_new<WorkerRequest::SendImage>("png", kGroup, Bytes{1}));
    ASSERT_TRUE(send_tracked_file(22, "/tmp/a.txt"));
    ASSERT_TRUE(submit_new<WorkerRequest::SendFile>(kGroup, "/tmp/b.txt"));
    // The counter moves only for events that carry an attachment answer, thanks to the short
    // circuit, so the wait ends on the fourth answer whatever else arrives between.
    ASSERT_TRUE(wait_for([n = 0](const WorkerEvent& event) mutable {
        return !answers({&event}).empty() && ++n == 4;
    }));
    EXPECT_EQ(answers_since(from), (std::vector<std::string>{
                                       "failed 21: 请先登录",
                                       "attachment: 请先登录",
                                       "failed 22: 请先登录",
                                       "attachment: 请先登录",
                                   }));
    // Being refused for want of a sign-in ends a tracked id just as a full queue does.
    EXPECT_FALSE(worker_.handle->release_tracked_attachment(21));
    EXPECT_FALSE(worker_.handle->release_tracked_attachment(22));
    // The queue is opened before the check, so silence means that no job was handed over, not that
    // one is still being held back.
    held_.open();
    EXPECT_FALSE(held_.next(300ms)) << "a job went out with nobody signed in";
    EXPECT_TRUE(service_.requests(RestOrigin::Api).empty());
}

}  // namespace
}  // namespace mirvok::core::dispatch_test
