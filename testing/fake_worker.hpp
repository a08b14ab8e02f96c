// A scripted `WorkerHandle` and a factory of them, for tests of the window without worker threads.
//
// Every submit is recorded with its kind and the request itself, accepted or not; a script
// refuses the submits of chosen kinds, the next N submits, or all of them. save_drafts records
// each drafts map and answers ok or the scripted error; shutdown and release_tracked_attachment
// are counted. Each worker's record outlives its handle, so a test can read it after the window
// dropped the handle. The factory makes one handle per call with a fresh unbounded event queue
// whose sending end the test holds. UI-thread use only, except the event senders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mirvok-core/worker/worker.hpp"

namespace mirvok::testing {

struct FakeWorkerScript {
    std::set<core::WorkerRequestKind> refused_kinds;
    std::size_t refuse_next = 0;
    bool refuse_all = false;
    std::optional<std::string> save_drafts_error;
    bool release_answer = true;
};

struct SubmittedRequest {
    core::WorkerRequestKind kind;
    core::RequestPtr request;
    bool accepted = false;
};

struct FakeWorkerRecord {
    FakeWorkerScript script;
    std::vector<SubmittedRequest> submitted;
    std::vector<core::ConversationDrafts> saved_drafts;
    std::vector<std::uint64_t> released_attachments;
    std::size_t shutdowns = 0;

    std::vector<core::WorkerRequestKind> kinds() const;
    std::vector<core::WorkerRequestKind> accepted_kinds() const;
    // The requests of one kind, in submit order.
    template <class R>
    std::vector<const R*> requests() const {
        std::vector<const R*> found;
        for (const SubmittedRequest& s : submitted) {
            if (s.kind == R::kKind) {
                found.push_back(static_cast<const R*>(s.request.get()));
            }
        }
        return found;
    }
    void clear() { submitted.clear(); }
};

class FakeWorker final : public core::WorkerHandle {
  public:
    explicit FakeWorker(std::shared_ptr<FakeWorkerRecord> record);

    bool submit(core::RequestPtr request) override;
    expected<void, std::string> save_drafts(const core::ConversationDrafts& drafts) override;
    bool release_tracked_attachment(std::uint64_t attachment_id) override;
    void shutdown() override;

  private:
    std::shared_ptr<FakeWorkerRecord> record_;
};

class FakeWorkerFactory {
  public:
    // The script every later worker starts with.
    FakeWorkerScript next_script;

    core::StartedWorker operator()();

    std::size_t calls() const { return workers_.size(); }
    FakeWorkerRecord& worker(std::size_t index) { return *workers_.at(index); }
    FakeWorkerRecord& last() { return *workers_.back(); }
    core::EventSender& events(std::size_t index) { return senders_.at(index); }
    core::EventSender& last_events() { return senders_.back(); }

  private:
    std::vector<std::shared_ptr<FakeWorkerRecord>> workers_;
    std::vector<core::EventSender> senders_;
};

}  // namespace mirvok::testing
