// The file message's save task with the download answered from a thread of its own, as the
// worker's media thread does: the reply is awaited off the UI thread, the write and the end come
// back to it, and a task whose owner went meanwhile does nothing when the answer comes.
#include "mirvok-window/attachments/save_tasks.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <thread>

#include "../window_fixture.hpp"
#include "testing/file_bytes.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::window::test {
namespace {

// Answers the reply slot from its own thread once started, and is joined when it goes.
class AnsweringThread {
  public:
    using Answer = std::function<void(core::DownloadReply&)>;
    explicit AnsweringThread(Answer answer) : answer_(std::move(answer)) {}
    ~AnsweringThread() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    bool take(core::DownloadReply reply) {
        thread_ =
            std::thread([answer = answer_, reply = std::move(reply)]() mutable { answer(reply); });
        return true;
    }

  private:
    Answer answer_;
    std::thread thread_;
};

using mirvok::testing::file_bytes;

TEST(FileMessageSaveThreads, TheAnswerFromAnotherThreadEndsTheTaskOnTheUiThread) {
    struct Case {
        const char* label;
        AnsweringThread::Answer answer;
        SaveOutcome outcome;
        std::string written;
    };
    // Qt's pool hands a task to a thread it still runs under its own uninstrumented lock, which
    // this run cannot see: each case starts on threads of its own (the pool emptied before it),
    // and the bytes' write, a second task that may land on the running thread, is left to the
    // window's offscreen tests.
    const std::vector<Case> cases = {
        {"a failure text",
         [](core::DownloadReply& r) { (void)r.try_send(unexpected(std::string("下载失败"))); },
         std::string("下载失败"), ""},
        {"the slot dropped", [](core::DownloadReply&) {}, std::nullopt, ""},
        {"an answer after the slot was closed",
         [](core::DownloadReply& r) {
             r.close();
             (void)r.try_send(Bytes{1});
         },
         std::nullopt, ""},
    };
    for (const Case& c : cases) {
        QThreadPool::globalInstance()->waitForDone();
        mirvok::testing::TempDir dir;
        QObject owner;
        AnsweringThread worker(c.answer);
        std::optional<SaveOutcome> ended;
        QThread* ended_on = nullptr;
        FileMessageSaveSteps steps;
        steps.is_same_account = [] { return true; };
        steps.request_download = [&](core::DownloadReply reply) {
            return worker.take(std::move(reply));
        };
        steps.finish = [&](SaveOutcome text) {
            ended_on = QThread::currentThread();
            ended = std::move(text);
        };
        file_message_save_task(owner, std::move(steps))(dir / "a.bin");
        ASSERT_TRUE(run_until([&] { return ended.has_value(); })) << c.label;
        EXPECT_EQ(*ended, c.outcome) << c.label;
        EXPECT_EQ(ended_on, QCoreApplication::instance()->thread()) << c.label;
        EXPECT_EQ(file_bytes(dir / "a.bin"), c.written) << c.label;
    }
}

TEST(FileMessageSaveThreads, AnOwnerGoneWhileWaitingIgnoresTheLateAnswer) {
    QThreadPool::globalInstance()->waitForDone();
    mirvok::testing::TempDir dir;
    auto owner = std::make_unique<QObject>();
    core::DownloadReply held;
    bool ended = false;
    FileMessageSaveSteps steps;
    steps.is_same_account = [] { return true; };
    steps.request_download = [&](core::DownloadReply reply) {
        held = std::move(reply);
        return true;
    };
    steps.finish = [&](SaveOutcome) { ended = true; };
    file_message_save_task(*owner, std::move(steps))(dir / "late.bin");
    owner.reset();
    std::thread late([reply = std::move(held)]() mutable { (void)reply.try_send(Bytes{1}); });
    late.join();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ended);
    EXPECT_FALSE(std::filesystem::exists(dir / "late.bin"));
}

}  // namespace
}  // namespace mirvok::window::test
