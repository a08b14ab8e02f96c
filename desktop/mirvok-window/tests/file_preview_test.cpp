// The preview record's content, set once: the byte count, the full-image notice, and the plain
// text preview with its 16 KB cut; and its failure, taken only while it waits for its bytes.
#include "mirvok-window/media/file_preview.hpp"

#include <gtest/gtest.h>

#include <string>
#include "media_messages.hpp"

namespace mirvok::window::test {
namespace {

// The bytes sit behind a shared pointer to const, so comparing two SharedBytes compares addresses:
// a test can prove that the record kept this very buffer and not an equal copy.
SharedBytes bytes_of(const std::string& text) {
    return std::make_shared<const Bytes>(text.begin(), text.end());
}

// Builds a record in the waiting state: content, image and render token stay unset, and the status
// holds the download text that a refused failure must leave alone.
FilePreview preview(std::uint16_t type, std::string name) {
    FilePreview p;
    p.media_key = "key";
    p.file_name = std::move(name);
    p.content_type = type;
    p.status = "正在下载…";
    return p;
}

TEST(FilePreviewContent, TextPreviewAndStatusByCase) {
    const std::string three_byte = "中";  // three bytes
    // 16,383 bytes and the first byte of a three-byte character in the cut.
    const std::string split = std::string(16'382, 'a') + three_byte;
    struct Case {
        const char* name;
        std::uint16_t type;
        std::string file_name;
        std::string content;
        std::optional<std::string> text;
        std::string status;
    };
    const std::string full(16'384, 'a');
    // The status counts the whole content, the text only what survives the cut. The row cut inside
    // a character has 16,382 + 3 + 4 = 16,389 bytes; its first 16,384 end two bytes into the
    // character, so these two are dropped and 16,382 letters remain.
    const std::vector<Case> cases = {
        {"exactly 16 KB", 8, "a.txt", full, full, "16384 字节"},
        {"one byte more", 8, "a.txt", full + "b", full, "16385 字节 · 显示前 16 KB"},
        {"cut inside a character", 8, "a.txt", split + "tail", std::string(16'382, 'a'),
         "16389 字节 · 显示前 16 KB"},
        {"tab, line feed, carriage return", 8, "a.txt", "a\tb\nc\r\n中文", "a\tb\nc\r\n中文",
         "13 字节"},
        {"NUL", 8, "a.txt", std::string("a\0b", 3), std::nullopt, "3 字节"},
        {"DEL", 8, "a.txt", "a\x7f", std::nullopt, "2 字节"},
        {"C1 control", 8, "a.txt", "a\xc2\x85", std::nullopt, "3 字节"},
        {"invalid byte", 8, "a.txt", "a\xff", std::nullopt, "2 字节"},
        // A partial character at the very end of the whole content is no cut: not text.
        {"content ends inside a character", 8, "a.txt", "ab\xe4\xb8", std::nullopt, "4 字节"},
        {"legacy Word name", 8, "report.DOC", "plain words", std::nullopt, "11 字节"},
        {"docx is no legacy name", 8, "report.docx", "plain words", "plain words", "11 字节"},
        {"voice", 4, "a.txt", "words", std::nullopt, "5 字节"},
        {"video", 5, "a.txt", "words", std::nullopt, "5 字节"},
        {"sticker", 12, "a.txt", "words", std::nullopt, "5 字节"},
        {"undecodable original", 2, "photo.png", "words", std::nullopt,
         "5 字节 · 原图无法显示，可另存原件"},
        {"undecodable animated original", 3, "a.gif", "words", std::nullopt,
         "5 字节 · 原图无法显示，可另存原件"},
    };
    for (const Case& c : cases) {
        FilePreview p = preview(c.type, c.file_name);
        // Raised beforehand, so the check below proves that set_content clears the flag.
        p.download_failed = true;
        const SharedBytes content = bytes_of(c.content);
        // The null image means that no decoded original came with the bytes. For types 2 and 3
        // this adds the notice to the byte count; the other types get no such notice.
        p.set_content(content, nullptr);
        EXPECT_EQ(p.text, c.text) << c.name;
        EXPECT_EQ(p.status, c.status) << c.name;
        EXPECT_EQ(p.content, content) << c.name;
        EXPECT_FALSE(p.download_failed) << c.name;
        EXPECT_FALSE(p.has_full_image) << c.name;
    }
}

TEST(FilePreviewContent, ImagesAndTheOneTimeRule) {
    FilePreview p = preview(2, "photo.png");
    const EncodedImageRef image = some_image();
    p.set_content(bytes_of("pixels"), image);
    EXPECT_EQ(p.image, image);
    EXPECT_TRUE(p.has_full_image);
    EXPECT_EQ(p.status, "6 字节");
    // Later deliveries to the same record change nothing.
    const SharedBytes first = p.content;
    // This call differs in both arguments, so a write of either would show: another buffer, or the
    // image lost to null.
    p.set_content(bytes_of("other bytes"), nullptr);
    EXPECT_EQ(p.content, first);
    EXPECT_EQ(p.image, image);
    EXPECT_TRUE(p.has_full_image);

    // A card thumbnail already shown suppresses the text preview of a file.
    FilePreview file = preview(8, "a.txt");
    // The image is assigned directly and the content is still unset, so the one-time rule does not
    // stop the next call; the image alone keeps the text away.
    file.image = some_image();
    file.set_content(bytes_of("words"), nullptr);
    EXPECT_FALSE(file.text);
}

// A failure needs three things at once: the record's own key, no content and no render token. Each
// row after the first breaks exactly one of them.
TEST(FilePreviewFailure, TakenOnlyWhileWaitingForItsKey) {
    struct Case {
        const char* name;
        std::string key;
        bool content;
        bool render_token;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"waiting", "key", false, false, true},
        {"another key", "other", false, false, false},
        {"content stored", "key", true, false, false},
        {"a decode runs", "key", false, true, false},
    };
    for (const Case& c : cases) {
        FilePreview p = preview(2, "photo.png");
        if (c.content) {
            p.content = bytes_of("x");
        }
        if (c.render_token) {
            // A token without any setup is enough, since a non-null pointer already marks the
            // decode as running.
            p.render_token = std::make_shared<const MediaToken>();
        }
        p.mark_failed(c.key, "原图内容无效，请重试下载");
        EXPECT_EQ(p.download_failed, c.taken) << c.name;
        EXPECT_EQ(p.status, c.taken ? "原图内容无效，请重试下载" : "正在下载…") << c.name;
    }
}

// Letter case is ignored, but the extension must match as a whole and needs its dot: "a.docx" and
// a bare "doc" both give no notice.
TEST(LegacyOfficeNotice, ThreeLetterExtensionsOnly) {
    EXPECT_EQ(legacy_office_notice("a.doc"), "旧版 Word 文档，请另存后打开");
    EXPECT_EQ(legacy_office_notice("a.XLS"), "旧版 Excel 工作簿，请另存后打开");
    EXPECT_EQ(legacy_office_notice("a.Ppt"), "旧版 PowerPoint 演示文稿，请另存后打开");
    EXPECT_EQ(legacy_office_notice("a.docx"), std::nullopt);
    EXPECT_EQ(legacy_office_notice("doc"), std::nullopt);
    EXPECT_EQ(legacy_office_notice("a.txt"), std::nullopt);
}

}  // namespace
}  // namespace mirvok::window::test
