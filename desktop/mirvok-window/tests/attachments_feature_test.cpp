// The pending attachments of a signed-in window on the fake worker: the staging rules, the
// composer's send with an entry in each state, the upload requests and their ids, the worker's
// two answers (with a message of another conversation under the entry's id), cancelling with
// the worker's answer either way, the re-pick of a changed file, removing a failed entry and a
// group left while its upload runs.
#include "mirvok-window/attachments/attachments_feature.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "attachments_fixture.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/groups/speak_rule.hpp"
#include "mirvok/payload_type.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::window::test {
namespace {

// The user and key are those passed to staging and may differ from the signed-in user and the
// selected conversation; that difference is what several cases test.
struct StageCase {
    const char* name;
    std::function<void(AttachmentsFixture&)> setup;
    std::string user;
    ConversationKey key;
    bool staged;
    std::string status;  // the status text afterwards, "before" when unchanged
};

// Staging has three outcomes: the entry is taken, it is refused with the slot-taken text, or it is
// refused silently. The text appears only when something occupies the slot. A wrong account, an
// unselected conversation, a signed-out window or a muted group leaves the status untouched.
TEST(PendingAttachments, StagingRefusesWhatTheSlotCannotTake) {
    const std::string taken(kAttachmentSlotTakenText);
    const std::vector<StageCase> cases = {
        {"an empty map", [](AttachmentsFixture&) {}, kMe, kPeer, true, "before"},
        {"this conversation holds one already",
         [](AttachmentsFixture& t) { t.stage(kPeer, picked_file("/tmp/a.txt")); }, kMe, kPeer,
         false, taken},
        {"another conversation's ready entry beside a free slot",
         [](AttachmentsFixture& t) {
             // Placed directly in the map, since the group is not the selected conversation and
             // staging would refuse it.
             t.attachments.pending_attachments.insert_or_assign(kGroup, picked_file("/tmp/b.txt"));
         },
         kMe, kPeer, true, "before"},
        {"the clipboard-image dialog is open",
         [](AttachmentsFixture& t) { t.attachments.clipboard_image_dialog = kPeer; }, kMe, kPeer,
         false, taken},
        {"another conversation uploads", [](AttachmentsFixture& t) { t.uploading(kGroup, 4); }, kMe,
         kPeer, false, taken},
        {"another account", [](AttachmentsFixture&) {}, kOther, kPeer, false, "before"},
        {"a conversation not selected", [](AttachmentsFixture&) {}, kMe, kGroup, false, "before"},
        {"signed out", [](AttachmentsFixture& t) { t.chat.session.own_user_id.clear(); }, "", kPeer,
         false, "before"},
        {"a muted group",
         [](AttachmentsFixture& t) {
             t.chat.session.open_conversation = kGroup;
             t.chat.session.send_rejections[kGroup] = kMutedRejection;
         },
         kMe, kGroup, false, "before"},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        AttachmentsFixture t;
        c.setup(t);
        // Set after the setup, which may stage an entry of its own and so must not influence the
        // status compared below.
        t.chat.session.status_text = "before";
        const PendingAttachment* earlier = t.entry(c.key);
        // The path is copied out before staging, because the pointer leads into the map that
        // staging may change. A refusal must leave exactly this earlier entry in place.
        const std::optional<std::string> earlier_path =
            earlier ? std::optional(std::get<sources::File>(earlier->source).path.string())
                    : std::nullopt;
        EXPECT_EQ(
            t.attachments.stage_pending_attachment(c.user, c.key, picked_file("/tmp/new.txt")),
            c.staged);
        EXPECT_EQ(t.chat.session.status_text, c.status);
        const PendingAttachment* now = t.entry(c.key);
        if (c.staged) {
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(std::get<sources::File>(now->source).path, "/tmp/new.txt");
        } else if (earlier_path) {
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(std::get<sources::File>(now->source).path.string(), *earlier_path);
        } else {
            EXPECT_EQ(now, nullptr);
        }
    }
}

// Follows one slot through two uploads. The queued report of the first must arrive before the
// second entry can be staged, because an entry under upload blocks staging.
TEST(PendingAttachments, UploadsGetIdsOneAndTwoWithWhatTheWorkerNeeds) {
    AttachmentsFixture t;
    ASSERT_TRUE(t.stage(kPeer, picked_file("/tmp/first.txt", 7)));
    t.type("caption");
    // A ready entry takes precedence over the typed text: this one press starts the upload and
    // sends no text.
    t.chat.features().composer.submit_composer();
    EXPECT_EQ(t.uploading_id(kPeer), 1u);
    EXPECT_EQ(t.composer(), "caption");  // the text waits for the next send
    EXPECT_EQ(t.texts_sent(), 0u);
    const auto files = t.f.worker().requests<WorkerRequest::SendTrackedFile>();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->attachment_id, 1u);
    EXPECT_EQ(files[0]->conversation, kPeer);
    EXPECT_EQ(files[0]->path, "/tmp/first.txt");
    // The helper fills the whole digest with one byte, so the digest staged with 7 must reach the
    // worker unchanged as all sevens.
    core::ContentDigest digest;
    digest.fill(7);
    EXPECT_EQ(files[0]->file_facts, digest);

    // Pressing send again while it uploads uses the send up and posts nothing.
    t.chat.features().composer.submit_composer();
    // Counts requests of every kind, so neither a second upload nor the caption went out.
    EXPECT_EQ(t.f.worker().submitted.size(), 1u);

    // The second argument of the event is the upload's id. It is this id that finds and removes
    // the entry.
    ChatMessage sent = numbered(kPeer, kMe, 6);
    t.f.apply(std::make_unique<WorkerEvent::LocalMessageQueued>(sent, 1));
    EXPECT_EQ(t.entry(kPeer), nullptr);

    // A pasted image goes as 104 with its bytes and extension, under the next id.
    ASSERT_TRUE(t.stage(
        kPeer,
        PendingAttachment{sources::ClipboardImage{"webp"}, {}, states::Ready{}, upload_picture()}));
    // Called without the composer this time; true means the entry took up the send.
    EXPECT_TRUE(t.attachments.send_pending_attachment());
    const auto images = t.f.worker().requests<WorkerRequest::SendTrackedImage>();
    ASSERT_EQ(images.size(), 1u);
    // Files and images draw their ids from one counter, so the image gets 2 although it is the
    // first of its kind.
    EXPECT_EQ(images[0]->attachment_id, 2u);
    // The extension comes from the clipboard source and not from the picture, whose own format is
    // PNG here.
    EXPECT_EQ(images[0]->format_extension, "webp");
    EXPECT_EQ(images[0]->image,
              Bytes(std::string_view("png-bytes").begin(), std::string_view("png-bytes").end()));
    EXPECT_EQ(t.uploading_id(kPeer), 2u);
}

// The typed text goes out only when there is no entry or a failed one. A ready entry holds the
// text back even when its upload cannot start, so a press never sends the text without the
// attachment it was meant to accompany.
TEST(PendingAttachments, SendWithAnEntryInEachState) {
    struct SendCase {
        const char* name;
        std::function<void(AttachmentsFixture&)> setup;
        bool text_sent;
        std::string status;
        std::function<void(const AttachmentsFixture&)> check;
    };
    const std::vector<SendCase> cases = {
        {"another conversation uploads",
         [](AttachmentsFixture& t) {
             // The upload elsewhere is set first and the ready entry then bypasses staging, which
             // would refuse it while that upload runs. The send must leave both as they are.
             t.uploading(kGroup, 3);
             t.attachments.pending_attachments.insert_or_assign(kPeer, picked_file("/tmp/b.txt"));
         },
         false, std::string(kOtherConversationUploadingText),
         [](const AttachmentsFixture& t) {
             EXPECT_TRUE(t.ready(kPeer));
             EXPECT_EQ(t.uploading_id(kGroup), 3u);
         }},
        {"a failed entry", [](AttachmentsFixture& t) { t.failed(kPeer, "上传失败", "/tmp/f.txt"); },
         true, "", [](const AttachmentsFixture& t) { EXPECT_EQ(t.failure(kPeer), "上传失败"); }},
        {"no entry", [](AttachmentsFixture&) {}, true, "", [](const AttachmentsFixture&) {}},
        {"the worker refuses the upload",
         [](AttachmentsFixture& t) {
             t.stage(kPeer, picked_file("/tmp/r.txt"));
             // Staging succeeds and the refusal comes only at the send. The entry turns into a
             // failed one that can be retried, and the status carries a different text from the
             // entry.
             t.refuse({K::SendTrackedFile});
         },
         false, std::string(kBusyText),
         [](const AttachmentsFixture& t) {
             EXPECT_EQ(t.failure(kPeer), std::string(kUploadQueueBusyText));
         }},
        {"a screenshot without its picture",
         [](AttachmentsFixture& t) {
             // An entry with no picture has nothing to upload. It fails with the same text as a
             // refused request, but the status stays empty.
             t.stage(kPeer, PendingAttachment{sources::Screenshot{}, {}, states::Ready{}, nullptr});
         },
         false, "",
         [](const AttachmentsFixture& t) {
             EXPECT_EQ(t.failure(kPeer), std::string(kUploadQueueBusyText));
             // The failure comes before an id is drawn, so the next upload still gets 1.
             EXPECT_EQ(t.attachments.next_attachment_request_id, 1u);
         }},
        {"a muted group",
         [](AttachmentsFixture& t) {
             t.chat.session.open_conversation = kGroup;
             t.attachments.pending_attachments.insert_or_assign(kGroup, picked_file("/tmp/g.txt"));
             // One hour ahead, so the mute is certain to hold for the whole test. The entry stays
             // ready for a send once the mute has ended.
             t.chat.session.own_mute_until[kGroup] =
                 unix_seconds(std::chrono::system_clock::now()) + 3600;
         },
         false, "", [](const AttachmentsFixture& t) { EXPECT_TRUE(t.ready(kGroup)); }},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        AttachmentsFixture t;
        c.setup(t);
        // Cleared after the setup so that the status compared below comes from the send alone.
        t.chat.session.status_text.clear();
        t.type("hello");
        t.chat.features().composer.submit_composer();
        EXPECT_EQ(t.texts_sent(), c.text_sent ? 1u : 0u);
        EXPECT_EQ(t.composer(), "hello");  // only the queued report clears the input
        EXPECT_EQ(t.chat.session.status_text, c.status);
        c.check(t);
    }
}

// Each case starts with upload 5 running for the peer and applies one worker event. The id decides
// whether the entry is touched at all, and the message's conversation and type then decide what
// reaches the media cache.
TEST(PendingAttachments, WorkerAnswersFindTheEntryByItsId) {
    struct AnswerCase {
        const char* name;
        // A failure is repeated in the status text only for an entry without a thumbnail; with
        // one, the text stays on the entry alone.
        bool with_preview;
        // A function, because applying an event consumes it and each case needs its own.
        std::function<core::EventPtr()> event;
        // The id expected to be uploading afterwards; empty means the upload has ended, whether by
        // success or by failure.
        std::optional<std::uint64_t> still_uploading;
        std::optional<std::string> failed;
        std::string status;
        std::optional<std::size_t> cached_state;  // the media cache's state index under "k1"
    };
    // The inner function runs long after this call returned, so it copies the key, type and id.
    // Capturing the key by reference would tie it to an argument that may be gone.
    const auto queued = [](const ConversationKey& key, std::uint16_t type, std::uint64_t id) {
        return [=] {
            ChatMessage m = numbered(key, kMe, 8);
            // The key under which the entry's picture is looked up in the cache below.
            m.attachment = "k1";
            m.content_type = type;
            return std::make_unique<WorkerEvent::LocalMessageQueued>(m, id);
        };
    };
    const std::uint16_t image = type_number(PayloadType::Image);
    const std::uint16_t file = type_number(PayloadType::File);
    // Positions within the cache's state variant. The same thumbnail is stored as the full image
    // for an image message but only as a preview for a file message. Reordering the variant's
    // alternatives means changing these two numbers.
    constexpr std::size_t kPreviewState = 0;
    constexpr std::size_t kFullImageState = 2;
    const std::vector<AnswerCase> cases = {
        {"a failure for nobody's id", false,
         [] { return std::make_unique<WorkerEvent::AttachmentFailed>("失败", 99); }, 5,
         std::nullopt, "", std::nullopt},
        {"a failure without a thumbnail", false,
         [] { return std::make_unique<WorkerEvent::AttachmentFailed>("上传失败", 5); },
         std::nullopt, "上传失败", "上传失败", std::nullopt},
        {"a failure with a thumbnail", true,
         [] { return std::make_unique<WorkerEvent::AttachmentFailed>("上传失败", 5); },
         std::nullopt, "上传失败", "", std::nullopt},
        {"an image queued", true, queued(kPeer, image, 5), std::nullopt, std::nullopt, "",
         kFullImageState},
        {"a file queued", true, queued(kPeer, file, 5), std::nullopt, std::nullopt, "",
         kPreviewState},
        {"a message for nobody's id", true, queued(kPeer, image, 6), 5, std::nullopt, "",
         std::nullopt},
        {"another conversation's message under the id", true, queued(kGroup, image, 5),
         std::nullopt, std::nullopt, "", std::nullopt},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        AttachmentsFixture t;
        t.uploading(kPeer, 5, c.with_preview);
        t.attachments.next_attachment_request_id = 5;
        t.f.apply(c.event());
        EXPECT_EQ(t.uploading_id(kPeer), c.still_uploading);
        EXPECT_EQ(t.failure(kPeer), c.failed);
        EXPECT_EQ(t.chat.session.status_text, c.status);
        const MediaState* cached = t.chat.features().media.cache.state_of("k1");
        // The cache stays empty after a failure, after an unknown id and after a message of
        // another conversation. That last one still ends upload 5, but the peer's picture must not
        // be filed under a message of the group.
        if (c.cached_state) {
            ASSERT_NE(cached, nullptr);
            EXPECT_EQ(cached->index(), *c.cached_state);
            EXPECT_NE(t.chat.features().media.cache.image_for("k1"), nullptr);
        } else {
            EXPECT_EQ(cached, nullptr);
        }
        // The slot is free again whenever the upload ended.
        if (!c.still_uploading) {
            // A failed entry still holds the slot, so it is erased first. Staging then succeeds
            // only if no upload is left on record.
            t.attachments.pending_attachments.erase(kPeer);
            EXPECT_TRUE(t.stage(kPeer, picked_file("/tmp/next.txt")));
        }
    }
}

// Cancelling asks the worker to release the id and follows its answer. If the id was still held,
// the upload ends here. If not, the entry keeps its id, so that the worker's own result can still
// find it.
TEST(PendingAttachments, CancelOnlyWhileTheWorkerStillHoldsTheId) {
    for (const bool in_flight : {true, false}) {
        SCOPED_TRACE(in_flight ? "still in flight" : "already finished");
        AttachmentsFixture t;
        t.f.worker().script.release_answer = in_flight;
        t.uploading(kPeer, 3);
        t.attachments.cancel_attachment_upload(kPeer, 2);  // another id: not even asked
        EXPECT_TRUE(t.f.worker().released_attachments.empty());
        t.attachments.cancel_attachment_upload(kPeer, 3);
        // The worker is asked once in both cases, and the call with the stale id 2 added nothing.
        EXPECT_EQ(t.f.worker().released_attachments, std::vector<std::uint64_t>{3});
        EXPECT_EQ(t.uploading_id(kPeer),
                  in_flight ? std::nullopt : std::optional<std::uint64_t>(3));
    }
}

// The failure text selects the kind of retry: with the changed-file text a retry opens the file
// prompt instead of sending, because the recorded digest no longer describes the file.
TEST(PendingAttachments, RetryOfAChangedFileRepicksAndReplacesOnlyTheSameEntry) {
    const std::string changed(kAttachmentChangedText);
    AttachmentsFixture t;
    std::vector<QString> titles;
    std::vector<FilePromptReply> replies;
    t.attachments.file_prompt = [&](const QString& title, FilePromptReply reply) {
        titles.push_back(title);
        replies.push_back(std::move(reply));
    };
    t.failed(kPeer, changed, "/tmp/dir//photo.png", 4);
    t.attachments.submit_pending_attachment(kPeer);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(titles[0], "选择要发送的图片或文件");
    // Opening the prompt posts nothing to the worker; the new file has to be checked and staged
    // first.
    EXPECT_TRUE(t.f.worker().submitted.empty());

    // Path and digest identify the failed entry for which the prompt was opened. Both must still
    // match when the answer arrives, since the user may have replaced or removed the entry while
    // the prompt was up.
    RepickContext context{"/tmp/dir//photo.png", {}};
    context.digest.fill(4);
    // Another digest: the failed entry was replaced meanwhile, the pick is dropped.
    RepickContext other = context;
    other.digest.fill(5);
    t.attachments.replace_changed_attachment(kMe, kPeer, other, picked_file("/tmp/new.png"));
    EXPECT_EQ(t.failure(kPeer), changed);

    // Staging refused (the dialog opened): the old entry comes back.
    t.attachments.clipboard_image_dialog = kGroup;
    RepickContext same_path = context;
    // Since this path counts as equal, the replacement gets past the identity check and fails at
    // staging, which is the step under test.
    same_path.path = "/tmp/dir/photo.png";  // equal component by component
    t.attachments.replace_changed_attachment(kMe, kPeer, same_path, picked_file("/tmp/new.png"));
    EXPECT_EQ(t.failure(kPeer), changed);
    EXPECT_EQ(std::get<sources::File>(t.entry(kPeer)->source).path, "/tmp/dir//photo.png");
    // Without this the dialog would refuse the prompt's file below as well.
    t.attachments.clipboard_image_dialog.reset();

    // The prompt's file, checked in the background, replaces the failed entry.
    mirvok::testing::TempDir scratch;
    const std::filesystem::path picked = scratch.path() / "again.txt";
    std::ofstream(picked) << "new content";
    // The status shows the failed entry's own text, which has to disappear together with that
    // entry.
    t.chat.session.status_text = changed;
    // This reply dates from the first prompt and still applies, because both attempts above left
    // the same path and digest in the slot.
    replies[0](std::vector<std::filesystem::path>{picked});
    ASSERT_TRUE(run_until([&] { return t.ready(kPeer); }));
    EXPECT_EQ(std::get<sources::File>(t.entry(kPeer)->source).path, picked);
    EXPECT_EQ(t.chat.session.status_text, "");
}

// A failure with any text but the changed-file one is sent again directly, with the same file and
// a new id, and its text leaves the status line.
TEST(PendingAttachments, RetryOfAnotherFailureSendsAgain) {
    AttachmentsFixture t;
    t.failed(kPeer, "网络错误", "/tmp/again.txt");
    t.chat.session.status_text = "网络错误";
    t.attachments.submit_pending_attachment(kPeer);
    EXPECT_EQ(t.uploading_id(kPeer), 1u);
    EXPECT_EQ(t.chat.session.status_text, "");

    // While an upload runs, a failed entry elsewhere waits.
    t.chat.session.open_conversation = kGroup;
    t.failed(kGroup, "网络错误", "/tmp/other.txt");
    t.attachments.submit_pending_attachment(kGroup);
    EXPECT_EQ(t.failure(kGroup), "网络错误");
    EXPECT_EQ(t.chat.session.status_text, std::string(kUploadStillRunningText));
}

// Removing acts on failed entries only, since a running upload has to be cancelled through the
// worker. Leaving a group does both jobs at once: it releases the group's upload and drops its
// entry.
TEST(PendingAttachments, RemovingAFailedEntryAndLeavingAGroup) {
    AttachmentsFixture t;
    t.uploading(kPeer, 2);
    t.attachments.remove_failed_attachment(kPeer);  // only a failed entry goes
    EXPECT_EQ(t.uploading_id(kPeer), 2u);
    // Overwrites the running entry in the map without telling the worker.
    t.failed(kPeer, "上传失败", "/tmp/x.txt");
    t.chat.session.status_text = "上传失败";
    t.attachments.remove_failed_attachment(kPeer);
    EXPECT_EQ(t.entry(kPeer), nullptr);
    EXPECT_EQ(t.chat.session.status_text, "");

    t.uploading(kGroup, 3);
    // The dialog is tied to the group as well; left open, it would go on blocking the slot for
    // every other conversation.
    t.attachments.clipboard_image_dialog = kGroup;
    t.f.apply(std::make_unique<WorkerEvent::GroupLeft>(kGroup, std::nullopt, 0, 0));
    EXPECT_EQ(t.entry(kGroup), nullptr);
    // Only the group's id was released, so removing the failed entry before did not involve the
    // worker.
    EXPECT_EQ(t.f.worker().released_attachments, std::vector<std::uint64_t>{3});
    EXPECT_FALSE(t.attachments.clipboard_image_dialog);
}

// A file is labelled with the last component of its path, which is empty for the root. Paths are
// compared by component: a doubled slash makes no difference, but a relative path never equals an
// absolute one, even with the same names.
TEST(PendingAttachments, LabelsAndPathEquality) {
    EXPECT_EQ(pending_attachment_label(sources::File{"/home/u/报告.pdf"}), "报告.pdf");
    EXPECT_EQ(pending_attachment_label(sources::File{"/"}), "");
    EXPECT_EQ(pending_attachment_label(sources::ClipboardImage{"png"}), "剪贴板图片");
    EXPECT_EQ(pending_attachment_label(sources::Screenshot{}), "屏幕截图");
    EXPECT_TRUE(paths_equal("/a//b", "/a/b"));
    EXPECT_FALSE(paths_equal("/a/b", "/a/c"));
    EXPECT_FALSE(paths_equal("/a/b", "a/b"));
}

}  // namespace
}  // namespace mirvok::window::test
