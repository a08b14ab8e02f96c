// Turning a picture file into a stored background, on real files and real encoded pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QImageReader>

#include <fstream>

#include "mirvok-window/chat_background/background_import.hpp"
#include "mirvok-window/chat_background/chat_background_feature.hpp"
#include "mirvok-window/window_features.hpp"
#include "sign_in_fixture.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_images.hpp"

namespace mirvok::window::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Generated images are encoded to PNG in memory, written to a temporary directory and passed to
// the import, whose result is decoded again or whose error text is compared. The later tests drive
// the whole feature instead: image_prompt is replaced by a hook that keeps the reply callback, so
// the test itself plays the file chooser. Answering with a file starts an import that ends later,
// so these tests run the event loop until choosing_chat_background clears before they look at the
// outcome.
Bytes encoded(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "png"));
    return Bytes(out.begin(), out.end());
}

QImage solid(int width, int height, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(QColor(40, 120, 200));
    return image;
}

// The stream is a temporary, closed at the end of the statement, so the bytes have reached the
// file before a caller imports the path.
void put(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(BackgroundImport, FilesAndTheirOutcomes) {
    mirvok::testing::TempDir dir;
    const Bytes small = encoded(solid(100, 50));
    // The longer side becomes 1600 and the other follows, rounded: 4000 * 1600 / 6000 = 1066.7
    // gives 1067, and 2 * 1600 / 3000 = 1.07 gives 1. Both limits are inclusive: 10,485,760 bytes
    // and 6000 * 4000 = 24,000,000 pixels pass. The 6000 × 4001 file has no pixel data, yet it
    // reports the pixel limit and not a decoding error, so the size has to be judged from the
    // header first.
    const struct {
        const char* name;
        std::optional<Bytes> content;  // none: nothing at the path
        std::variant<QSize, std::string> outcome;
    } rows[] = {
        {"10 MiB exactly", mirvok::testing::padded_png(small, 10'485'760), QSize(1600, 800)},
        {"a byte more", mirvok::testing::padded_png(small, 10'485'761), "图片不能超过 10 MB"},
        {"6000 × 4000", encoded(solid(6000, 4000)), QSize(1600, 1067)},
        {"6000 × 4001", mirvok::testing::png_header_only(6000, 4001), "图片像素不能超过 2400 万"},
        {"tall and thin", encoded(solid(2, 3000)), QSize(1, 1600)},
        {"text named .png", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "无法识别图片格式"},
        {"no pixels behind the header", mirvok::testing::png_header_only(10, 10), "无法解码此图片"},
        {"missing", std::nullopt, "No such file or directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto path = dir.path() / "picture.png";
        // The rows share one path, so the previous row's file has to go or the missing row would
        // import it.
        std::filesystem::remove(path);
        if (row.content) {
            put(path, *row.content);
        }
        const auto imported = import_chat_background_image(path);
        if (const auto* size = std::get_if<QSize>(&row.outcome)) {
            ASSERT_TRUE(imported) << imported.error();
            EXPECT_EQ(QImage::fromData(*imported).size(), *size);
        } else {
            ASSERT_FALSE(imported);
            EXPECT_EQ(imported.error(), std::get<std::string>(row.outcome));
        }
    }
}

TEST(BackgroundImport, SixteenBitsAreStoredAsEight) {
    mirvok::testing::TempDir dir;
    const auto path = dir.path() / "deep.png";
    put(path, encoded(solid(40, 30, QImage::Format_RGBA64)));
    // Makes sure the source really holds 16 bits per channel; otherwise the depth check below
    // could pass on a file that was 8-bit from the start.
    ASSERT_EQ(QImageReader(QString::fromStdString(path.string())).imageFormat(),
              QImage::Format_RGBA64);
    const auto imported = import_chat_background_image(path);
    ASSERT_TRUE(imported);
    QBuffer buffer;
    buffer.setData(*imported);
    QImageReader back(&buffer);
    const QImage stored = back.read();
    EXPECT_EQ(stored.size(), QSize(1600, 1200));
    EXPECT_EQ(stored.depth(), 32);
    // And it reads back as a record's picture.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(imported->constData());
    EXPECT_TRUE(parse_chat_background_choice({bytes, static_cast<std::size_t>(imported->size())}));
}

TEST(BackgroundImport, AFifoIsRefusedAtOnce) {
    mirvok::testing::TempDir dir;
    const auto fifo = dir.path() / "fifo.png";
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so an
    // import that simply opened the path would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(import_chat_background_image(fifo).error(), "Invalid argument");
}

TEST(BackgroundImport, FittedSizes) {
    // {1, 5000} shows the lower bound: 1 * 1600 / 5000 = 0.32 would round to 0, but a side stays
    // at least 1. Pictures smaller than 1600 are enlarged.
    const struct {
        QSize source, stored;
    } rows[] = {
        {{6000, 4000}, {1600, 1067}}, {{100, 50}, {1600, 800}}, {{1600, 1600}, {1600, 1600}},
        {{1, 1}, {1600, 1600}},       {{1, 5000}, {1, 1600}},   {{3, 2}, {1600, 1067}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(fitted_background_size(row.source), row.stored) << row.source.width();
    }
}

struct ChoosingBackground : SignInFixture, ::testing::Test {
    std::optional<FilePromptReply> reply;
    int prompts = 0;
    mirvok::testing::TempDir files;

    ChoosingBackground() {
        open();
        sign_in({kPeer, kGroup});
        feature().image_prompt = [this](const QString& title, FilePromptReply r) {
            EXPECT_EQ(title, "选择聊天背景图片");
            ++prompts;
            reply = std::move(r);
        };
        chat().select_conversation(kPeer, false, true);
        // The tests dereference chat_display, so the constructor runs the event loop until the
        // opened conversation's display is there.
        EXPECT_TRUE(run_until([&] { return feature().chat_display.has_value(); }));
    }
    ChatBackgroundFeature& feature() { return chat().features().chat_background; }
    void answer(FilePromptAnswer a) {
        ASSERT_TRUE(reply);
        // The callback is moved out and the slot emptied before the call, so a prompt opened from
        // inside the callback would keep its own reply.
        auto r = std::move(*reply);
        reply.reset();
        r(std::move(a));
    }
    std::filesystem::path picture() {
        const auto path = files.path() / "mine.png";
        put(path, encoded(solid(100, 50)));
        return path;
    }
};

TEST_F(ChoosingBackground, APictureBecomesTheBackground) {
    feature().choose_chat_background_image(kMe, kPeer);
    // A second click while choosing opens nothing.
    feature().choose_chat_background_image(kMe, kPeer);
    EXPECT_EQ(prompts, 1);
    answer(std::vector<std::filesystem::path>{picture()});
    ASSERT_TRUE(run_until([&] { return !feature().choosing_chat_background; }));
    const auto* image =
        std::get_if<ImageBackground>(&feature().chat_display->settings.background_choice);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->picture.size(), QSize(1600, 800));
    const auto stored = read_chat_background_record(*chat_background_path(data_dir(), kMe, kPeer));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->fit_mode, BackgroundFitMode::Fill);
    EXPECT_EQ(stored->opacity, 20);
}

TEST_F(ChoosingBackground, OutcomesThatChangeNothing) {
    const auto record = *chat_background_path(data_dir(), kMe, kPeer);
    // Cancelled.
    feature().choose_chat_background_image(kMe, kPeer);
    answer(std::vector<std::filesystem::path>{});
    // Checked without running the event loop: a cancelled chooser has to end the choosing inside
    // the callback itself.
    EXPECT_FALSE(feature().choosing_chat_background);
    // The chooser failed.
    feature().choose_chat_background_image(kMe, kPeer);
    answer(FilePromptFailed{});
    EXPECT_EQ(chat().session.status_text, "无法打开图片选择器");
    // A failing import shows its text.
    chat().session.status_text.clear();
    // answer() needs a pending reply, so this round also shows that the failed chooser did not
    // leave the feature stuck in choosing.
    feature().choose_chat_background_image(kMe, kPeer);
    answer(std::vector<std::filesystem::path>{files.path() / "missing.png"});
    ASSERT_TRUE(run_until([&] { return !feature().choosing_chat_background; }));
    EXPECT_EQ(chat().session.status_text, "No such file or directory");
    // Switched away before the import ended: neither conversation changes, no text.
    chat().session.status_text.clear();
    feature().choose_chat_background_image(kMe, kPeer);
    answer(std::vector<std::filesystem::path>{picture()});
    // The test does not run the event loop between the answer and this switch, so the import's
    // result meets kGroup as the open conversation.
    chat().select_conversation(kGroup, false, true);
    ASSERT_TRUE(run_until([&] { return !feature().choosing_chat_background; }));
    // The checks below are for things that must not happen, so a late write or message gets time
    // to show up first.
    run_briefly();
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_FALSE(std::filesystem::exists(*chat_background_path(data_dir(), kMe, kGroup)));
    EXPECT_EQ(chat().session.status_text, "");
}

}  // namespace
}  // namespace mirvok::window::test
