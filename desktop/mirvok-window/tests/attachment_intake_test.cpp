// Files dropped on the open conversation, Ctrl+V in the composer and the checks' completions:
// what reaches the slot, what the status line says and what is dropped without a word.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "intake_fixture.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/groups/speak_rule.hpp"

namespace mirvok::window::test {
namespace {

using Action = std::function<void(IntakeFixture&)>;

// One row: setup may be left empty, act may not, since calling an empty function throws. status is
// compared on every row, so an empty string demands an empty status line. Without staged the peer
// must have no entry at all.
struct IntakeCase {
    const char* name;
    Action setup;
    Action act;
    std::string status;
    std::optional<std::string> staged;  // the file name of the peer's Ready entry
    bool dialog = false;
    std::string composer;
};

// Gives an empty path when the peer has no entry or its source is not a file. The caller's
// comparison of file names then fails without a null pointer being followed.
std::filesystem::path staged_path(const IntakeFixture& t) {
    const PendingAttachment* e = t.entry(kPeer);
    const auto* file = e ? std::get_if<sources::File>(&e->source) : nullptr;
    return file ? file->path : std::filesystem::path();
}

// A dialog of the window's own kind over it, as a confirmation would be.
std::unique_ptr<QDialog> kit_dialog(IntakeFixture& t) {
    // The dialog has two owners, the returned pointer and the window as its Qt parent. The pointer
    // must be reset before the window goes, or the dialog would be deleted twice.
    auto dialog = std::make_unique<QDialog>(t.f.window.get());
    dialog->show();
    return dialog;
}

TEST(AttachmentIntake, DropsAndPastesByWhatTheyCarry) {
    // Lives outside the rows because their actions fill it by reference: the dialog has to stay
    // open after act returns, while the checks deliver their results.
    std::unique_ptr<QDialog> open_dialog;
    // Offers the files together with a plain text. The rows using it expect an empty composer, so
    // that text must not be pasted beside the files.
    const auto text_and = [](QByteArray uris) {
        return std::vector<std::pair<QString, QByteArray>>{{"text/uri-list", uris},
                                                           {"text/plain", "/some/path"}};
    };
    const std::vector<IntakeCase> cases = {
        {"one file dropped is staged",
         {},
         [](IntakeFixture& t) { t.drop({t.file("a.txt")}); },
         "",
         "a.txt",
         false,
         ""},
        {"two files dropped",
         {},
         [](IntakeFixture& t) {
             // Two files are refused as a whole; the first one is not staged either.
             t.drop({t.file("a.txt"), t.file("b.txt")});
         },
         "请一次添加一个图片或文件",
         std::nullopt,
         false,
         ""},
        {"a drop while another conversation uploads",
         [](IntakeFixture& t) { t.uploading(kGroup, 7); },
         [](IntakeFixture& t) { t.drop({t.file("a.txt")}); }, "请先处理待发送的附件", std::nullopt,
         false, ""},
        {"a folder dropped",
         {},
         [](IntakeFixture& t) { t.drop({t.dir.path()}); },
         "请选择单个文件，文件夹无法作为附件发送",
         std::nullopt,
         false,
         ""},
        {"a sound file dropped under a window dialog is dropped silently",
         {},
         [&](IntakeFixture& t) {
             // The file is good and the drop comes first. The dialog opens before settle_checks
             // lets the result in, so it is the finished check that finds the window covered and
             // gives up quietly.
             t.drop({t.file("a.txt")});
             open_dialog = kit_dialog(t);
         },
         "",
         std::nullopt,
         false,
         ""},
        {"a missing file dropped under a window dialog still says so",
         {},
         [&](IntakeFixture& t) {
             // Same order as the row above, but the check ends in a refusal, and that text reaches
             // the status line despite the dialog.
             t.drop({t.dir / "gone.txt"});
             open_dialog = kit_dialog(t);
         },
         "找不到所选文件，请重新选择",
         std::nullopt,
         false,
         ""},
        {"a drop in a muted group does nothing",
         [](IntakeFixture& t) {
             // The mute runs for another hour, far longer than the test. Two files are dropped
             // because they would otherwise bring up the one-at-a-time message: an empty status
             // shows that the mute is looked at before the number of files.
             t.chat.session.open_conversation = kGroup;
             t.chat.session.own_mute_until[kGroup] =
                 unix_seconds(std::chrono::system_clock::now()) + 3600;
         },
         [](IntakeFixture& t) {
             t.drop({t.file("a.txt"), t.file("b.txt")});
         },
         "", std::nullopt, false, ""},
        {"text alone is pasted by the input",
         [](IntakeFixture& t) {
             t.clipboard({{"text/plain", "你好"}});
         },
         [](IntakeFixture& t) { t.press_paste(); }, "", std::nullopt, false, "你好"},
        {"copied files behave like a drop",
         [&](IntakeFixture& t) { t.clipboard(text_and(t.uri_list({t.file("c.txt")}))); },
         [](IntakeFixture& t) { t.press_paste(); }, "", "c.txt", false, ""},
        {"two copied files",
         [&](IntakeFixture& t) {
             t.clipboard(text_and(t.uri_list({t.file("c.txt"), t.file("d.txt")})));
         },
         [](IntakeFixture& t) { t.press_paste(); }, "请一次添加一个图片或文件", std::nullopt, false,
         ""},
        {"an image with files takes the image",
         [](IntakeFixture& t) {
             // Both kinds are on the clipboard and the picture wins: its dialog opens and c.txt is
             // not staged.
             t.clipboard({{"text/uri-list", t.uri_list({t.file("c.txt")})},
                          {"image/png", png_bytes(Qt::red)}});
         },
         [](IntakeFixture& t) { t.press_paste(); }, "", std::nullopt, true, ""},
        {"the composer unfocused: nothing special",
         [](IntakeFixture& t) {
             // The same kind of picture opens the dialog in the row above; here the missing focus
             // alone keeps it shut.
             t.clipboard({{"image/png", png_bytes(Qt::red)}});
             t.input().clearFocus();
         },
         [](IntakeFixture& t) { t.press_paste(); }, "", std::nullopt, false, ""},
        {"Ctrl+Shift+V is no attachment paste",
         [](IntakeFixture& t) {
             t.clipboard({{"image/png", png_bytes(Qt::red)}});
         },
         [](IntakeFixture& t) { t.press_paste(Qt::ShiftModifier); }, "", std::nullopt, false, ""},
        {"an SVG image is refused",
         [](IntakeFixture& t) {
             t.clipboard({{"image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"}});
         },
         [](IntakeFixture& t) { t.press_paste(); }, "剪贴板图片格式不受支持", std::nullopt, false,
         ""},
        {"a refused image under a window dialog says nothing",
         [](IntakeFixture& t) {
             // Unlike the missing file dropped under a dialog, a refused clipboard picture stays
             // silent when a dialog covers the window by the time the result arrives.
             t.clipboard({{"image/svg+xml", "<svg/>"}});
         },
         [&](IntakeFixture& t) {
             t.press_paste();
             open_dialog = kit_dialog(t);
         },
         "", std::nullopt, false, ""},
        {"an image while the conversation holds a file",
         [](IntakeFixture& t) {
             // The entry goes straight into the map, with no drop or check before it. It must
             // still be there afterwards, so the paste may not replace it.
             t.attachments.pending_attachments.insert_or_assign(kPeer, picked_file("/tmp/x.txt"));
             t.clipboard({{"image/png", png_bytes(Qt::red)}});
         },
         [](IntakeFixture& t) { t.press_paste(); }, "请先处理待发送的附件", "x.txt", false, ""},
        {"a switch of conversation during the check",
         [](IntakeFixture& t) {
             // A status text set beforehand tells an untouched line from one that was cleared,
             // which an empty status could not show.
             t.chat.session.status_text = "之前的状态";
             t.clipboard({{"image/png", png_bytes(Qt::red)}});
         },
         [](IntakeFixture& t) {
             t.press_paste();
             // The switch comes after the paste and before its result, which belongs to a
             // conversation no longer open and must open no dialog.
             t.chat.session.open_conversation = kGroup;
         },
         "之前的状态", std::nullopt, false, ""},
    };
    for (const IntakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row, so entries, clipboard and status do not carry over.
        IntakeFixture t;
        if (c.setup) {
            c.setup(t);
        }
        c.act(t);
        // Lets the checks started by act finish. Whatever act did after its drop or paste is
        // therefore in place before the results are judged.
        EXPECT_TRUE(t.settle_checks());
        EXPECT_EQ(t.status(), c.status);
        if (c.staged) {
            EXPECT_TRUE(t.ready(kPeer));
            EXPECT_EQ(staged_path(t).filename(), *c.staged);
        } else {
            // Looks at the peer's slot alone. In the row with an upload elsewhere, the group's own
            // entry is expected and does not count.
            EXPECT_EQ(t.entry(kPeer), nullptr);
        }
        // The fixture's state and the widget itself must agree. Rows that open a plain window
        // dialog expect false here, as that is not the clipboard picture's dialog.
        EXPECT_EQ(t.dialog_open(), c.dialog);
        EXPECT_EQ(t.find("clipboard-image-dialog") != nullptr, c.dialog);
        EXPECT_EQ(t.input().toPlainText().toStdString(), c.composer);
        // Must come before the fixture leaves scope at the end of the iteration, because the
        // fixture's window is the dialog's parent.
        open_dialog.reset();
    }
}

// The two pictures differ in colour and size, so their encoded bytes tell which paste reached the
// dialog. Had the first result been let through, the dialog would hold the red picture.
TEST(AttachmentIntake, ASecondPasteStopsTheFirst) {
    IntakeFixture t;
    const QByteArray first = png_bytes(Qt::red);
    const QByteArray second = png_bytes(Qt::green, 20, 10);
    t.clipboard({{"image/png", first}});
    t.press_paste();
    // Before the first check can deliver: its result must never open the dialog.
    t.clipboard({{"image/png", second}});
    t.press_paste();
    // ASSERT here and on the next line, because the expectations after them follow
    // clipboard_image.
    ASSERT_TRUE(run_until([&] { return t.dialog_open(); }));
    ASSERT_TRUE(t.attachments.clipboard_image);
    EXPECT_EQ(t.attachments.clipboard_image->image->bytes(), second);
    EXPECT_EQ(t.attachments.clipboard_image->extension, "png");
}

TEST(AttachmentIntake, RemovingTheEntryStopsTheCheckAndClosesTheDialog) {
    IntakeFixture t;
    t.chat.session.open_conversation = kGroup;
    t.clipboard({{"image/png", png_bytes(Qt::red)}});
    t.focus_input();
    t.press_paste();
    // The group has no staged entry yet, just a check under way. Removal has to cancel that too,
    // and at once: the task is expected gone before any event is processed.
    t.attachments.remove_pending_attachment(kGroup);
    EXPECT_FALSE(t.attachments.clipboard_image_task);
    // Only the next paste's picture can open the dialog.
    const QByteArray next = png_bytes(Qt::green, 20, 10);
    t.clipboard({{"image/png", next}});
    t.press_paste();
    ASSERT_TRUE(run_until([&] { return t.dialog_open(); }));
    // The bytes must be those of the green picture; the red one here would mean that the cancelled
    // check still delivered.
    EXPECT_EQ(t.attachments.clipboard_image->image->bytes(), next);
    // The second removal meets an open dialog instead of a running check, the other state a pasted
    // picture can be in.
    t.attachments.remove_pending_attachment(kGroup);
    // The removal changes the state, and the render brings the window in line with it before the
    // dialog is looked for.
    t.render();
    EXPECT_FALSE(t.dialog_open());
    EXPECT_FALSE(t.attachments.clipboard_image);
    EXPECT_FALSE(t.find("clipboard-image-dialog"));
}

}  // namespace
}  // namespace mirvok::window::test
