// The timeline row of the selected conversation's pending attachment: none while it is ready,
// the cancel button of an upload, the retry or re-pick button of a failure with its tooltip,
// label and mark, and the picture's width limited by the viewport and the side pane.
#include "mirvok-window/attachments/pending_row.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "attachments_fixture.hpp"
#include "testing/encoded_images.hpp"

namespace mirvok::window::test {
namespace {

// The tests that use it look at the size or at whether a picture is present, so one flat colour is
// enough.
EncodedImageRef picture_of(int width, int height) {
    return std::make_shared<const EncodedImage>(
        ImageFormat::Png,
        mirvok::testing::encode_image(mirvok::testing::filled(width, height, Qt::red), "png"));
}

// With a rem of 16, 6 rem is 96, 13.5 rem is 216 and 16.5 rem is 264. At 400 the width is 0.82 ×
// 304 = 249.28 and the height three quarters of it, 186.96. The pairs 539/540 and 879/880 sit on
// both sides of a step: from 539 to 540 the width falls from 363.26 to 186.96.
TEST(PendingRow, ImageWidthFollowsTheViewportAndTheSidePane) {
    const EncodedImageRef wide = picture_of(800, 600);  // 376 × 282 as a card
    struct WidthCase {
        double viewport;
        // The width before the card's own limit, which the check applies: at 879 the formula gives
        // 464.94 and 376 is expected.
        float width;
    };
    const std::vector<WidthCase> cases = {
        {100, 32},                        // never below 32
        {400, 0.82F * (400 - 96)},        // no side pane below 540
        {539, 0.82F * (539 - 96)},        //
        {540, 0.82F * (540 - 96 - 216)},  // 13.5 rem from 540
        {879, 0.82F * (879 - 96 - 216)},  //
        {880, 376},                       // 16.5 rem from 880: the card's own width
        {700, 0.82F * (700 - 96 - 216)},  //
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.viewport);
        const CardSize size = pending_row_image_size(*wide, c.viewport, 16);
        EXPECT_NEAR(size.width, std::min(c.width, 376.0F), 0.01);
        // Uses the returned width, so this checks the proportions apart from the width rule.
        EXPECT_NEAR(size.height, size.width * 282.0F / 376.0F, 0.01);
    }
}

// Checks the row's description without a window, at a fixed viewport of 1000 and a rem of 16. Only
// an upload or a failure in kPeer's conversation gives a row.
TEST(PendingRow, RowByStateAndSource) {
    struct RowCase {
        const char* name;
        std::function<void(AttachmentsFixture&)> setup;
        // When false, the fields after it are not compared.
        bool row;
        std::string button_id;
        // The text inside the button. A picture leaves it empty and sets badge instead, so the
        // failure mark is shown one way or the other.
        std::string content;
        bool badge;
        std::string tooltip;
        std::string label;
        std::string card_name;
    };
    // One case's lambda refers to this string, so it must outlive the list.
    const std::string changed(kAttachmentChangedText);
    const std::vector<RowCase> cases = {
        {"no entry", [](AttachmentsFixture&) {}, false, "", "", false, "", "", ""},
        {"ready", [](AttachmentsFixture& t) { t.stage(kPeer, picked_file("/tmp/r.txt")); }, false,
         "", "", false, "", "", ""},
        {"another conversation's upload", [](AttachmentsFixture& t) { t.uploading(kGroup, 2); },
         false, "", "", false, "", "", ""},
        {"uploading", [](AttachmentsFixture& t) { t.uploading(kPeer, 2); }, true,
         "cancel-uploading-attachment", "", false, "取消发送附件", "取消发送附件", "running.png"},
        {"a changed file",
         [&](AttachmentsFixture& t) { t.failed(kPeer, changed, "/tmp/报告.pdf"); }, true,
         "retry-selected-attachment", "重新选择", false, changed + " · 重新选择附件",
         "重新选择附件", "报告.pdf"},
        {"a failure without a picture",
         [](AttachmentsFixture& t) { t.failed(kPeer, "上传失败", "/tmp/a.txt"); }, true,
         "retry-selected-attachment", "!", false, "上传失败 · 重试发送", "重试发送", "a.txt"},
        {"a failure with a picture",
         [](AttachmentsFixture& t) {
             t.failed(kPeer, "上传失败", "/tmp/a.png");
             // The entry must exist already, as at() throws without one. Adding the preview is
             // what moves this case from a named card to a picture.
             t.attachments.pending_attachments.at(kPeer).preview = picture_of(40, 30);
         },
         true, "retry-selected-attachment", "", true, "上传失败 · 重试发送", "重试发送，上传失败",
         ""},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        AttachmentsFixture t;
        c.setup(t);
        const auto look = render_pending_attachment(t.attachments, t.chat.session, 1000, 16);
        // Fatal on a mismatch, so the fields below are read only from a row that was expected.
        ASSERT_EQ(look.has_value(), c.row);
        if (!look) {
            continue;
        }
        EXPECT_EQ(look->conversation, kPeer);
        EXPECT_EQ(look->button.id, c.button_id);
        EXPECT_EQ(look->button.content, c.content);
        EXPECT_EQ(look->button.badge, c.badge);
        EXPECT_EQ(look->button.tooltip, c.tooltip);
        EXPECT_EQ(look->button.label, c.label);
        EXPECT_EQ(look->name, c.card_name);
        // A row shows either a picture or a card with the file's name, so an image is present
        // exactly when the name is empty.
        EXPECT_EQ(look->image.has_value(), c.card_name.empty());
    }
}

}  // namespace
}  // namespace mirvok::window::test
