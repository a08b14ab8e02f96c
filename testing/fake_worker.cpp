/*
 * Writes each call on a worker handle into a record and takes the answer from that record's
 * script. The script is read at the time of the call, so a test can change it on a live worker.
 * The factory copies `next_script` into each new record and keeps record and event sender under
 * the same index.
 */
#include "testing/fake_worker.hpp"

#include <utility>

namespace mirvok::testing {

std::vector<core::WorkerRequestKind> FakeWorkerRecord::kinds() const {
    std::vector<core::WorkerRequestKind> out;
    for (const SubmittedRequest& s : submitted) {
        out.push_back(s.kind);
    }
    return out;
}

std::vector<core::WorkerRequestKind> FakeWorkerRecord::accepted_kinds() const {
    std::vector<core::WorkerRequestKind> out;
    for (const SubmittedRequest& s : submitted) {
        if (s.accepted) {
            out.push_back(s.kind);
        }
    }
    return out;
}

FakeWorker::FakeWorker(std::shared_ptr<FakeWorkerRecord> record) : record_(std::move(record)) {}

bool FakeWorker::submit(core::RequestPtr request) {
    FakeWorkerScript& script = record_->script;
    // Read before the request is moved into the record.
    const core::WorkerRequestKind kind = request->kind();
    bool accepted = !script.refuse_all && !script.refused_kinds.contains(kind);
    // Only a submit that would otherwise pass uses up the count: with `refuse_next` 1 and kind A
    // refused, submitting A and then B refuses both.
    if (accepted && script.refuse_next > 0) {
        --script.refuse_next;
        accepted = false;
    }
    record_->submitted.push_back({kind, std::move(request), accepted});
    return accepted;
}

expected<void, std::string> FakeWorker::save_drafts(const core::ConversationDrafts& drafts) {
    record_->saved_drafts.push_back(drafts);
    if (record_->script.save_drafts_error) {
        return unexpected(*record_->script.save_drafts_error);
    }
    return {};
}

bool FakeWorker::release_tracked_attachment(std::uint64_t attachment_id) {
    record_->released_attachments.push_back(attachment_id);
    return record_->script.release_answer;
}

void FakeWorker::shutdown() {
    ++record_->shutdowns;
}

core::StartedWorker FakeWorkerFactory::operator()() {
    auto record = std::make_shared<FakeWorkerRecord>();
    record->script = next_script;
    auto [sender, receiver] = core::unbounded<core::EventPtr>();
    // Copied here because the handle takes the local pointer by move below.
    workers_.push_back(record);
    senders_.push_back(std::move(sender));
    return core::StartedWorker{std::make_unique<FakeWorker>(std::move(record)), std::move(receiver),
                               nullptr};
}

}  // namespace mirvok::testing
