// The two saves of received files on a shown window with the fake worker and the save prompt
// answered by the test: the preview's save from the pane and the viewer, and the file card's
// download and save, with their texts, guards and flags, into real temporary folders.
#include <gtest/gtest.h>

#include <QMenu>

#include <fstream>

#include "mirvok-components/button.hpp"
#include "mirvok-window/attachments/file_saving_feature.hpp"
#include "mirvok-window/attachments/image_viewer.hpp"
#include "mirvok-window/chat/preview_pane.hpp"
#include "mirvok-window/message_flow/attachment_card.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"
#include "preview_fixture.hpp"
#include "testing/file_bytes.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::window::test {
namespace {

using components::Button;
using mirvok::testing::ScopedEnv;
using mirvok::testing::TempDir;

// One call of the save prompt. The save it belongs to stays running until the reply is called,
// which lets a test change files, preview or account in between.
struct AskedSave {
    std::filesystem::path folder;
    std::string name;
    SavePromptReply reply;
};

using mirvok::testing::file_bytes;

// The bytes are shared and const, so a preview and a running save can hold the same buffer without
// copying it.
SharedBytes shared_text(const std::string& text) {
    return std::make_shared<const Bytes>(text.begin(), text.end());
}

// A signed-in window shown with the peer open, a home with a Downloads folder, and the save
// prompt's calls kept for the test to answer.
struct SaveFixture : PaneFixture {
    // The order of these members matters: home must exist before its path goes into HOME and into
    // downloads. Destruction runs backwards, so the environment is given back before the folder
    // goes. The PaneFixture base is built earlier still, so the window must look up the downloads
    // folder when a save starts, not when it is constructed.
    TempDir home;
    ScopedEnv no_profile{"USERPROFILE", std::nullopt};
    ScopedEnv home_env{"HOME", home.path().string()};
    std::filesystem::path downloads = home / "Downloads";
    // These references point into the window owned by the base, which outlives every member here.
    FileSavingFeature& saving = chat().features().file_saving;
    MediaFeature& media = chat().features().media;
    std::vector<AskedSave> asked;

    SaveFixture() : PaneFixture(kPeer, {900, 600}) {
        std::filesystem::create_directory(downloads);
        media.media_fetch_paused = true;
        // The prompt is replaced by a recorder, so no dialog opens and nothing is answered until
        // the test calls answer().
        saving.save_prompt = [this](const std::filesystem::path& folder, const std::string& name,
                                    SavePromptReply reply) {
            asked.push_back({folder, name, std::move(reply)});
        };
        // This comes last, to drop whatever opening the window submitted. Tests can then take an
        // empty list to mean that the save asked the worker for nothing.
        worker().clear();
    }

    // Puts a preview in place directly, without the opening path. A null content stands for bytes
    // that have not come yet. The status is the same text whatever the content, so a test can tell
    // whether a save has touched it.
    void preview(std::uint16_t type, std::string name, SharedBytes content) {
        FilePreview p;
        // The key is built before the name is moved from on the next line.
        p.media_key = "files/" + name;
        p.file_name = std::move(name);
        p.content_type = type;
        p.content = std::move(content);
        p.status = "3 字节";
        media.file_preview = std::move(p);
        chat().request_render();
        settle();
    }
    const FilePreview& shown() const { return *media.file_preview; }
    // The reply is moved out of its slot before it is called, so each prompt is answered once. A
    // reply that leads to another prompt may then grow the vector without disturbing the callback
    // being run.
    void answer(SavePromptAnswer a) { std::exchange(asked.back().reply, nullptr)(std::move(a)); }
    // Waits on the feature's tasks instead of on the preview, so it also works once the preview
    // has been closed or replaced.
    bool settled() {
        return run_until([&] { return !saving.tasks_running(); });
    }

    // The file card's click on a loaded file message.
    void click_file_card(std::string name = "report.pdf") {
        // The name goes both into the last part of the file key and into the text after the [文件]
        // mark. The feature is called directly, so these tests need no painted card.
        ChatMessage m = attachment_message(9, 8, "file/abc/" + name);
        m.text = "[文件] " + name;
        chat().features().timeline.file_save_clicked(m);
    }
    // Finds the first download handed to the worker, or null when there was none. The kind is
    // checked before the cast, which relies on it to name the request's real type. The pointer
    // stays owned by the worker's list, and tests answer the download through its reply.
    core::WorkerRequest::DownloadFileTo* download() {
        for (auto& s : worker().submitted) {
            if (s.kind == K::DownloadFileTo) {
                return static_cast<core::WorkerRequest::DownloadFileTo*>(s.request.get());
            }
        }
        return nullptr;
    }
    const std::string& status() { return chat().session.status_text; }
};

TEST(PreviewSave, ThePaneButtonSavesTheBytesUnderAFreeName) {
    SaveFixture t;
    // The name is already taken, so the suggestion has to move on to report (1).pdf, and the older
    // file must come through unchanged.
    std::ofstream(t.downloads / "report.pdf") << "older";
    t.preview(8, "report.pdf", shared_text("new bytes"));
    auto* button = t.window->findChild<Button*>(QStringLiteral("save-attachment"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_EQ(t.asked.size(), 1u);
    EXPECT_EQ(t.asked[0].folder, t.downloads);
    EXPECT_EQ(t.asked[0].name, "report (1).pdf");
    // The token is set as soon as the prompt is asked, before any path is known, and stays until
    // the save has ended.
    EXPECT_TRUE(t.shown().save_token);
    t.settle();
    // The button is looked up again because the render may have built the pane anew.
    button = t.window->findChild<Button*>(QStringLiteral("save-attachment"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->label(), "正在另存…");
    EXPECT_FALSE(button->isEnabled());

    t.answer(t.downloads / "report (1).pdf");
    // The write ends some time after the answer, so its text is waited for.
    ASSERT_TRUE(run_until([&] { return t.shown().status == "已保存"; }));
    EXPECT_FALSE(t.shown().save_token);
    EXPECT_EQ(file_bytes(t.downloads / "report (1).pdf"), "new bytes");
    EXPECT_EQ(file_bytes(t.downloads / "report.pdf"), "older");
    EXPECT_EQ(t.download(), nullptr) << "the preview's bytes need no download";
}

TEST(PreviewSave, TheViewerMenuOffersSaveWhileNoneRuns) {
    SaveFixture t;
    const ChatMessage m = attachment_message(7, 2, "media/photo");
    t.chat().session.stored_messages[kPeer] = {m};
    PreviewOpening& opening = t.chat().features().preview_opening;
    // Here the preview is opened the way the window does it, since the test needs a real viewer to
    // build the menu.
    opening.open_attachment_preview(
        AttachmentRef{2, "media/photo", "photo.png", PreviewedMessage{kPeer, 7}, {}, nullptr});
    ASSERT_TRUE(run_until([&] { return opening.image_viewer() != nullptr; }));
    const Bytes png = encoded_bytes(20, 20, "png");
    // Stands in for the worker's answer. Its key equals that of the attachment opened above, which
    // is how the bytes find their preview.
    t.apply(std::make_unique<WorkerEvent::MediaReady>("media/photo", png));
    ASSERT_TRUE(run_until([&] { return t.media.file_preview->content != nullptr; }));
    // The menu is that of what the viewer draws: the render after the bytes came draws them.
    t.chat().request_render();
    t.settle();

    QMenu* menu = opening.image_viewer()->build_image_viewer_menu(QPoint(5, 5));
    ASSERT_NE(menu, nullptr);
    QAction* save = menu->findChild<QAction*>(QStringLiteral("viewer-save-as"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), "另存为…");
    save->trigger();
    ASSERT_EQ(t.asked.size(), 1u);
    EXPECT_EQ(t.asked[0].name, "photo.png");
    t.chat().request_render();
    t.settle();
    // The menu reflects the state at the time it is built, so a new one is needed to see the save
    // entry gone while the prompt is unanswered.
    QMenu* saving = opening.image_viewer()->build_image_viewer_menu(QPoint(5, 5));
    EXPECT_EQ(saving->findChild<QAction*>(QStringLiteral("viewer-save-as")), nullptr)
        << "offered while a save runs";

    // The chosen path differs from the suggestion in both folder and name: the prompt's answer
    // decides where the file goes.
    const std::filesystem::path typed = t.home / "chosen.png";
    t.answer(typed);
    ASSERT_TRUE(run_until([&] { return t.shown().status == "已保存"; }));
    const std::string written = file_bytes(typed);
    // The file must equal the received PNG byte for byte, so the image is not encoded again on the
    // way.
    EXPECT_EQ(Bytes(written.begin(), written.end()), png);
}

TEST(PreviewSave, AnswersOfThePromptAndTheWrite) {
    struct Case {
        const char* label;
        // The answer is made from the fixture because its folders differ per case. It runs after
        // the prompt was asked, so it can also change the disk between the suggestion and the
        // write.
        std::function<SavePromptAnswer(SaveFixture&)> answer;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"cancelled", [](SaveFixture&) { return SavePromptAnswer(SavePromptCancelled{}); },
         "3 字节"},
        {"the prompt failed", [](SaveFixture&) { return SavePromptAnswer(SavePromptFailed{}); },
         "无法打开另存对话框"},
        {"the name was taken meanwhile",
         [](SaveFixture& t) {
             // a.txt was free when it was suggested and is taken only now. The write itself must
             // notice this and refuse instead of replacing the file.
             std::ofstream(t.downloads / "a.txt") << "x";
             return SavePromptAnswer(t.downloads / "a.txt");
         },
         "同名文件已存在，请换一个文件名另存"},
        {"the folder is gone",
         [](SaveFixture& t) { return SavePromptAnswer(t.home / "gone" / "a.txt"); },
         "保存位置已不存在，请重新选择"},
    };
    for (const Case& c : cases) {
        SaveFixture t;
        t.preview(8, "a.txt", shared_text("abc"));
        t.media.save_previewed_file();
        ASSERT_EQ(t.asked.size(), 1u) << c.label;
        t.answer(c.answer(t));
        // The token is waited for, not the text: after a cancel the status is still 3 字节, so
        // waiting for that text would succeed before anything had ended.
        ASSERT_TRUE(run_until([&] { return !t.shown().save_token; })) << c.label;
        EXPECT_EQ(t.shown().status, c.status) << c.label;
        // The next save may start at once.
        t.media.save_previewed_file();
        EXPECT_EQ(t.asked.size(), 2u) << c.label;
    }
}

TEST(PreviewSave, StartsOnlyWithBytesAndNoSaveRunning) {
    SaveFixture t;
    t.media.save_previewed_file();
    EXPECT_TRUE(t.asked.empty()) << "no preview";
    t.preview(8, "a.txt", nullptr);
    t.media.save_previewed_file();
    EXPECT_TRUE(t.asked.empty()) << "no bytes yet";
    // The same preview now gets its bytes, which shows that the refused attempts above left
    // nothing behind that blocks a save.
    t.media.file_preview->content = shared_text("abc");
    t.media.save_previewed_file();
    // The first prompt is still unanswered, so the guard has to hold from the moment of asking,
    // not just during the write.
    t.media.save_previewed_file();
    EXPECT_EQ(t.asked.size(), 1u) << "a second save while one runs";
}

// Separators, tabs and colons each become an underscore, so ../../etc/passwd turns into one flat
// name. CON is a reserved device name on Windows even with an extension, hence the underscore in
// front. Nothing usable is left of two dots, so the general name attachment takes their place.
TEST(PreviewSave, AMessageNameIsCleanedBeforeItIsSuggested) {
    struct Case {
        std::string name;
        std::string suggested;
    };
    for (const Case& c : std::vector<Case>{{"../../etc/passwd", ".._.._etc_passwd"},
                                           {"con.txt", "_con.txt"},
                                           {"..", "attachment"},
                                           {"a\tb:c.txt", "a_b_c.txt"}}) {
        SaveFixture t;
        t.preview(8, c.name, shared_text("abc"));
        // preview() has put the case's name into the key. This key ends in two dots instead, so
        // its last part offers no usable name either.
        t.media.file_preview->media_key = "files/k/..";
        t.media.save_previewed_file();
        ASSERT_EQ(t.asked.size(), 1u);
        EXPECT_EQ(t.asked[0].name, c.suggested) << c.name;
    }
}

// Once the path is chosen, the save goes on without its preview: the file is written either way,
// but its result must not appear on a preview that did not start it.
TEST(PreviewSave, AClosedOrReplacedPreviewStillGetsTheFileButNoText) {
    for (const bool replace : {false, true}) {
        SaveFixture t;
        t.preview(8, "a.txt", shared_text("abc"));
        t.media.save_previewed_file();
        ASSERT_EQ(t.asked.size(), 1u);
        t.answer(t.downloads / "a.txt");
        // The preview changes before the end of the write can reach the window, because nothing
        // has run the event loop since the answer.
        if (replace) {
            t.preview(8, "b.txt", shared_text("other"));
        } else {
            t.media.file_preview.reset();
        }
        ASSERT_TRUE(t.settled());
        EXPECT_EQ(file_bytes(t.downloads / "a.txt"), "abc") << replace;
        if (replace) {
            EXPECT_EQ(t.shown().status, "3 字节");
            // The new preview has no token of its own, so the earlier save neither blocks it nor
            // writes a status into it.
            EXPECT_FALSE(t.shown().save_token);
        } else {
            EXPECT_FALSE(t.media.file_preview);
        }
    }
}

TEST(FileMessageSave, DownloadsThenSavesAndReportsIt) {
    SaveFixture t;
    std::ofstream(t.downloads / "报告.pdf") << "older";
    t.click_file_card("报告.pdf");
    ASSERT_EQ(t.asked.size(), 1u);
    EXPECT_EQ(t.asked[0].folder, t.downloads);
    EXPECT_EQ(t.asked[0].name, "报告 (1).pdf");
    // The flag goes up with the click, before there is a path or a request, and comes down only
    // when the whole chain of prompt, download and write has ended.
    EXPECT_TRUE(t.saving.file_save_running);
    EXPECT_TRUE(t.worker().submitted.empty()) << "asked before the path was chosen";

    t.answer(t.downloads / "报告 (1).pdf");
    auto* request = t.download();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->file_key, "file/abc/报告.pdf");
    EXPECT_EQ(t.status(), "正在下载文件…");
    // try_send succeeds only while the window still holds the receiving end, so this also shows
    // that the download is being waited for.
    ASSERT_TRUE(request->reply.try_send(Bytes{'p', 'd', 'f'}));
    ASSERT_TRUE(run_until([&] { return t.status() == "文件已保存"; }));
    EXPECT_FALSE(t.saving.file_save_running);
    EXPECT_EQ(file_bytes(t.downloads / "报告 (1).pdf"), "pdf");
    EXPECT_EQ(file_bytes(t.downloads / "报告.pdf"), "older");
}

TEST(FileMessageSave, EndingsOfTheDownload) {
    struct Case {
        const char* label;
        // Answers the reply slot (or closes it) and may change the window meanwhile.
        std::function<void(SaveFixture&, core::DownloadReply&)> reply;
        std::string status;
        // Tells whether a.bin exists at the end. It is true only in the last case, where the test
        // itself creates the file to make the write fail.
        bool written = false;
    };
    const std::vector<Case> cases = {
        {"the worker's failure text",
         [](SaveFixture&, core::DownloadReply& r) {
             // An ASSERT inside this lambda leaves just the lambda when it fails; the loop below
             // goes on with the case.
             ASSERT_TRUE(r.try_send(unexpected(std::string("请先登录"))));
         },
         "请先登录"},
        {"closed without a value clears the downloading text",
         [](SaveFixture&, core::DownloadReply& r) { r.close(); }, ""},
        {"closed without a value leaves another text",
         [](SaveFixture& t, core::DownloadReply& r) {
             // The closed download may clear only its own text. A status that replaced it
             // meanwhile has to stay.
             t.chat().show_status("网络已断开");
             r.close();
         },
         "网络已断开"},
        {"signed out meanwhile: nothing written, the status left",
         [](SaveFixture& t, core::DownloadReply& r) {
             // The bytes arrive for an account that is gone, so they are dropped without a word
             // and the downloading text stays as it was.
             t.chat().session.own_user_id.clear();
             ASSERT_TRUE(r.try_send(Bytes{1}));
         },
         "正在下载文件…"},
        {"another account meanwhile",
         [](SaveFixture& t, core::DownloadReply& r) {
             // Someone is signed in here, so the check has to compare the account with the one
             // that started the save, not just look for an empty id.
             t.chat().session.own_user_id = "someone-else";
             ASSERT_TRUE(r.try_send(Bytes{1}));
         },
         "正在下载文件…"},
        {"the write fails",
         [](SaveFixture& t, core::DownloadReply& r) {
             std::ofstream(t.downloads / "a.bin") << "x";
             ASSERT_TRUE(r.try_send(Bytes{1}));
         },
         "同名文件已存在，请换一个文件名另存", true},
    };
    for (const Case& c : cases) {
        SaveFixture t;
        t.click_file_card("a.bin");
        t.answer(t.downloads / "a.bin");
        auto* request = t.download();
        ASSERT_NE(request, nullptr) << c.label;
        c.reply(t, request->reply);
        // Several cases end with the status they had before, so the flag is the one sign of the
        // end that all of them share.
        ASSERT_TRUE(run_until([&] { return !t.saving.file_save_running; })) << c.label;
        EXPECT_EQ(t.status(), c.status) << c.label;
        EXPECT_EQ(std::filesystem::exists(t.downloads / "a.bin"), c.written) << c.label;
    }
}

// These cases end inside the call to answer(), so the flag and text are read at once, without
// running the loop.
TEST(FileMessageSave, EndsBeforeTheDownload) {
    struct Case {
        const char* label;
        std::function<SavePromptAnswer(SaveFixture&)> answer;
        std::string status;
        // Tells whether a request reached the worker's list. A refused one is recorded there too,
        // so it counts as posted although nothing is downloaded.
        bool posted = false;
    };
    const std::vector<Case> cases = {
        {"the prompt failed", [](SaveFixture&) { return SavePromptAnswer(SavePromptFailed{}); },
         "无法打开另存对话框"},
        {"cancelled", [](SaveFixture&) { return SavePromptAnswer(SavePromptCancelled{}); },
         "旧的文字"},
        {"signed out before the path came",
         [](SaveFixture& t) {
             t.chat().session.own_user_id.clear();
             return SavePromptAnswer(t.downloads / "a.bin");
         },
         "旧的文字"},
        {"the queue refused it",
         [](SaveFixture& t) {
             t.worker().script.refused_kinds = {K::DownloadFileTo};
             return SavePromptAnswer(t.downloads / "a.bin");
         },
         "后台任务繁忙，请稍后重试", true},
    };
    for (const Case& c : cases) {
        SaveFixture t;
        // An older text is put up first, so that a status left alone can be told from one that was
        // cleared.
        t.chat().show_status("旧的文字");
        t.click_file_card("a.bin");
        ASSERT_EQ(t.asked.size(), 1u) << c.label;
        t.answer(c.answer(t));
        EXPECT_FALSE(t.saving.file_save_running) << c.label;
        EXPECT_EQ(t.status(), c.status) << c.label;
        EXPECT_EQ(t.download() != nullptr, c.posted) << c.label;
        EXPECT_FALSE(std::filesystem::exists(t.downloads / "a.bin")) << c.label;
    }
}

TEST(FileMessageSave, OneAtATimeAndOnlySignedIn) {
    SaveFixture t;
    t.click_file_card();
    t.click_file_card();
    EXPECT_EQ(t.asked.size(), 1u) << "a second click while one runs";
    // Cancelling must lower the flag, or no later click would ever ask again.
    t.answer(SavePromptCancelled{});
    t.click_file_card();
    EXPECT_EQ(t.asked.size(), 2u) << "the flag was not cleared";
    t.answer(SavePromptCancelled{});

    t.chat().session.own_user_id.clear();
    t.click_file_card();
    EXPECT_EQ(t.asked.size(), 2u) << "signed out";
    // A click refused for lack of an account must not leave the flag raised.
    EXPECT_FALSE(t.saving.file_save_running);
}

TEST(FileMessageSave, TheCardButtonStartsIt) {
    SaveFixture t;
    ChatMessage m = attachment_message(9, 8, "file/abc/x.pdf");
    // The name in the text differs from the key's x.pdf, so the suggestion shows which of the two
    // is used. Its colon becomes an underscore.
    m.text = "[文件] 季度:报告.pdf";
    t.chat().session.stored_messages[kPeer] = {m};
    ++t.chat().session.revision;
    t.chat().request_render();
    t.settle();
    t.click(QString::fromStdString(attachment_base_id(9, std::nullopt)));
    ASSERT_EQ(t.asked.size(), 1u);
    EXPECT_EQ(t.asked[0].name, "季度_报告.pdf");
    EXPECT_FALSE(t.media.file_preview) << "a file's card opens no preview";
    // The prompt is answered so that no save is left running when the fixture is torn down.
    t.answer(SavePromptCancelled{});
}

}  // namespace
}  // namespace mirvok::window::test
