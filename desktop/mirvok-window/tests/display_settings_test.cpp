// The background records byte for byte, their file names and their whole-file writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "mirvok-core/digest.hpp"
#include "mirvok-window/chat_background/display_settings.hpp"
#include "mirvok/atomic_file.hpp"
#include "testing/file_bytes.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_images.hpp"

namespace mirvok::window {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The length comes from the string_view, so a literal passed here ends at its first NUL byte.
// Cases with a zero inside go through record() or give a length themselves.
Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Puts the raw head bytes and the background text together as they lie in the file. The head is a
// byte list because it holds zeros, such as opacity 0, at which a C string would end.
Bytes record(std::initializer_list<std::uint8_t> head, std::string_view background) {
    Bytes out(head);
    out.insert(out.end(), background.begin(), background.end());
    return out;
}

using mirvok::testing::file_bytes;

// Makes the parent folders first, since a record path lies below folders that a new temporary
// directory does not have. The stream is a temporary, closed at the end of the statement, so the
// bytes are in the file before the next line of a test reads it. Empty bytes leave an empty file.
void put_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Looks at the folder's direct children and not below them. The iterator throws if the folder does
// not exist, so call this after something has created it.
bool has_temporary(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".tmp")) {
            return true;
        }
    }
    return false;
}

// These must stay constexpr: a char inside the braces of a std::uint8_t list compiles when it is a
// constant that fits, and is a narrowing error otherwise.
constexpr auto Q = 'Q', V = 'V', B = 'B', G = 'G';

// Three layouts are read. Version 2 has an eight-byte head: QVBG, version, fit, opacity, and a
// byte that is 0 or 1; the background starts at byte 8. Version 1 lacks that last byte, so its
// background starts at byte 7. A legacy file is the background text alone. For example, 2, 1, 55,
// 0 and "#2B2F3A" give Fit, opacity 55 and a second member of 0.
TEST(BackgroundRecord, ReadsEveryLayout) {
    // The version 1 head has no byte for the second member, so it is expected as 1. Fit byte 3 is
    // Tile; 0, 1 and 2 are Fill, Fit and Stretch.
    const ChatDisplaySettings none_tile{NoBackground{}, 1, BackgroundFitMode::Tile, 100};
    // A nullopt in read means the bytes are rejected as a whole; a value out of range is not
    // clamped. Opacity 100 is the last accepted value and 101 fails, as does fit 4. Legacy colours
    // take 1, Fill and 20 for what the text cannot say, and a plus sign may stand before the hex
    // digits while a minus sign may not.
    const struct {
        const char* name;
        Bytes bytes;
        std::optional<ChatDisplaySettings> read;
    } rows[] = {
        {"v2 colour", record({Q, V, B, G, 2, 1, 55, 0}, "#2B2F3A"),
         ChatDisplaySettings{ColorBackground{0x2B2F3A}, 0, BackgroundFitMode::Fit, 55}},
        {"v2 preset", record({Q, V, B, G, 2, 3, 0, 1}, "preset"),
         ChatDisplaySettings{PresetBackground{}, 1, BackgroundFitMode::Tile, 0}},
        {"v2 default", record({Q, V, B, G, 2, 0, 20, 1}, "default"),
         initial_chat_display_settings()},
        {"v2 of 8 bytes: empty background", record({Q, V, B, G, 2, 0, 20, 1}, ""), std::nullopt},
        {"v2 fit 4", record({Q, V, B, G, 2, 4, 20, 1}, "none"), std::nullopt},
        {"v2 opacity 101", record({Q, V, B, G, 2, 0, 101, 1}, "none"), std::nullopt},
        {"v2 opacity 100", record({Q, V, B, G, 2, 0, 100, 1}, "none"),
         ChatDisplaySettings{NoBackground{}, 1, BackgroundFitMode::Fill, 100}},
        {"v2 byte 7 = 2 reads as legacy", record({Q, V, B, G, 2, 0, 20, 2}, "none"), std::nullopt},
        {"v1 none", record({Q, V, B, G, 1, 3, 100}, "none"), none_tile},
        {"v1 fit 4", record({Q, V, B, G, 1, 4, 100}, "none"), std::nullopt},
        {"v1 opacity 101", record({Q, V, B, G, 1, 0, 101}, "none"), std::nullopt},
        {"v1 empty background", record({Q, V, B, G, 1, 0, 20}, ""), std::nullopt},
        {"unknown version", record({Q, V, B, G, 3, 0, 20, 1}, "none"), std::nullopt},
        {"legacy lower-case colour", bytes_of("#2b2f3a"),
         ChatDisplaySettings{ColorBackground{0x2B2F3A}, 1, BackgroundFitMode::Fill, 20}},
        {"legacy none", bytes_of("none"), absent_default_chat_display_settings()},
        {"legacy plus sign", bytes_of("#+0000F"),
         ChatDisplaySettings{ColorBackground{0xF}, 1, BackgroundFitMode::Fill, 20}},
        {"legacy minus sign", bytes_of("#-0000F"), std::nullopt},
        {"legacy bare plus", bytes_of("#+"), std::nullopt},
        {"legacy not hex", bytes_of("#2b2f3g"), std::nullopt},
        {"legacy non-ASCII",
         bytes_of("#\xE4\xB8\xAD"
                  "abc"),
         std::nullopt},
        {"legacy five bytes", bytes_of("nones"), std::nullopt},
        {"legacy three bytes", bytes_of("non"), std::nullopt},
        {"empty file", Bytes{}, std::nullopt},
        {"magic alone", bytes_of("QVBG"), std::nullopt},
        {"PNG signature, no picture", bytes_of("\x89PNG\r\n\x1A\nbroken"), std::nullopt},
    };
    for (const auto& row : rows) {
        // The comparison below is shared by the whole table, so the trace is what names the
        // failing row.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decode_chat_background_record(row.bytes), row.read);
    }
}

// Whatever layout settings were read from, they are written with the eight-byte head. Colours come
// out as six upper-case digits with leading zeros kept: 0x0A0B0C becomes "#0A0B0C".
TEST(BackgroundRecord, WritesVersionTwo) {
    const struct {
        ChatDisplaySettings settings;
        Bytes bytes;
    } rows[] = {
        {initial_chat_display_settings(), record({Q, V, B, G, 2, 0, 20, 1}, "default")},
        {{NoBackground{}, 0, BackgroundFitMode::Stretch, 0},
         record({Q, V, B, G, 2, 2, 0, 0}, "none")},
        {{PresetBackground{}, 1, BackgroundFitMode::Tile, 100},
         record({Q, V, B, G, 2, 3, 100, 1}, "preset")},
        {{ColorBackground{0x0A0B0C}, 1, BackgroundFitMode::Fit, 40},
         record({Q, V, B, G, 2, 1, 40, 1}, "#0A0B0C")},
        {{ColorBackground{0xEAF0F6}, 1, BackgroundFitMode::Fill, 20},
         record({Q, V, B, G, 2, 0, 20, 1}, "#EAF0F6")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(encode_chat_background_record(row.settings), row.bytes);
        // The same rows are read back, so a change to the byte order on one side alone fails here.
        EXPECT_EQ(decode_chat_background_record(row.bytes), row.settings);
    }
}

TEST(BackgroundRecord, PicturesKeepTheirBytes) {
    // Three bytes for a pixel, so a 3 by 2 picture needs 18.
    const Bytes png = mirvok::testing::png_rgb(3, 2, Bytes(3 * 2 * 3, 0x40));
    // Built from the iterators because PNG data contains zero bytes, at which a C string would
    // stop.
    const std::string png_text(png.begin(), png.end());
    const Bytes stored = record({Q, V, B, G, 2, 3, 60, 1}, png_text);
    const auto read = decode_chat_background_record(stored);
    ASSERT_TRUE(read);
    // The pointer leads into read, which has to outlive it. It is null if the decoder chose
    // another kind of background, hence the assertion before it is used.
    const auto* image = std::get_if<ImageBackground>(&read->background_choice);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->picture.size(), QSize(3, 2));
    // The file's own PNG bytes are kept beside the decoded picture. Encoding the picture anew
    // could give other bytes, and the byte-for-byte comparison below would then fail.
    EXPECT_EQ(image->png.toStdString(), png_text);
    EXPECT_EQ(encode_chat_background_record(*read), stored);

    // A header with nothing decodable behind it makes the record invalid.
    const Bytes hollow = mirvok::testing::png_header_only(3, 2);
    // The eight-byte head is valid here and equals the one above, so the rejection can come from
    // the picture alone.
    EXPECT_FALSE(decode_chat_background_record(
        record({Q, V, B, G, 2, 3, 60, 1}, std::string(hollow.begin(), hollow.end()))));
}

TEST(BackgroundRecord, FileNames) {
    const std::filesystem::path data = "/data";
    const ConversationKey person{"42", 1};
    const ConversationKey group{"42", 2};
    // The hashed input is the user's length as eight little-endian bytes, the user, the kind as
    // one byte, then the conversation's id: 8 + 1 + 1 + 2 = 12. The length is given because of the
    // zeros. The literal is split because "\x01" directly followed by 42 would be read as one
    // longer hex escape.
    std::string input(
        "\x01\0\0\0\0\0\0\0"
        "u"
        "\x01"
        "42",
        12);
    EXPECT_EQ(chat_background_path(data, "u", person),
              data / "chat-backgrounds" / core::sha256_hex(input));
    // The account default hashes the bare user, with no length or kind, and lies in its own
    // subfolder.
    EXPECT_EQ(default_chat_background_path(data, "u"),
              data / "chat-backgrounds" / "defaults" / core::sha256_hex("u"));

    // Two accounts by two kinds: four files, and the length keeps "u1"+"2…" apart from "u"+"12…".
    std::set<std::filesystem::path> names;
    for (const char* user : {"u1", "u2"}) {
        for (const auto& key : {person, group}) {
            names.insert(*chat_background_path(data, user, key));
        }
    }
    EXPECT_EQ(names.size(), 4u);
    EXPECT_NE(chat_background_path(data, "u", {"1", 1}), chat_background_path(data, "", {"u1", 1}));

    // Without a data folder there is no path, so a caller has to test the result before
    // dereferencing it.
    EXPECT_FALSE(chat_background_path(std::nullopt, "u", person));
    EXPECT_FALSE(default_chat_background_path(std::nullopt, "u"));
}

// The limit is inclusive: a file of exactly kMaxBackgroundFileBytes is read, and one more byte
// gives the error text.
TEST(BackgroundFiles, ReadsUpToTenMebibytes) {
    mirvok::testing::TempDir dir;
    const auto path = dir.path() / "record";
    put_file(path, Bytes(kMaxBackgroundFileBytes, 'x'));
    EXPECT_EQ(read_background_file(path)->size(), kMaxBackgroundFileBytes);
    put_file(path, Bytes(kMaxBackgroundFileBytes + 1, 'x'));
    EXPECT_EQ(read_background_file(path).error(), "图片不能超过 10 MB");

    // Missing, a folder and a FIFO fail at once with the system's texts; none of them is a record.
    EXPECT_EQ(read_background_file(dir.path() / "missing").error(), "No such file or directory");
    // For a folder the wording is left open; it must just not be empty.
    EXPECT_FALSE(read_background_file(dir.path()).error().empty());
    const auto fifo = dir.path() / "fifo";
    // Opening a FIFO for reading normally blocks until a writer comes. None comes here, so a
    // reader that waited would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read_background_file(fifo).error(), "Invalid argument");
    // Reading a record folds the failures into an empty result without a text. At this point path
    // still holds the file that is one byte too long.
    EXPECT_FALSE(read_chat_background_record(fifo));
    EXPECT_FALSE(read_chat_background_record(path));
    EXPECT_FALSE(read_chat_background_record(dir.path() / "missing"));
}

TEST(BackgroundFiles, LegacyColourWrittenBackAsVersionTwo) {
    mirvok::testing::TempDir dir;
    const auto path = *chat_background_path(dir.path(), "u", {"g", 2});
    put_file(path, bytes_of("#2b2f3a"));
    const auto read = read_chat_background_record(path);
    ASSERT_TRUE(read);
    ASSERT_TRUE(save_chat_background_record(path, *read));
    // Eight head bytes and seven of colour make 15. The length is needed because the fit byte is 0
    // and would end the string. \x14 is opacity 20, which the legacy text did not hold and the
    // reader filled in.
    EXPECT_EQ(file_bytes(path), std::string("QVBG\x02\x00\x14\x01#2B2F3A", 15));
    EXPECT_FALSE(has_temporary(path.parent_path()));
}

TEST(BackgroundFiles, FailedWritesKeepTheOldRecord) {
    mirvok::testing::TempDir dir;
    const auto path = *default_chat_background_path(dir.path(), "u");
    const ChatDisplaySettings old{ColorBackground{0xE3F0E6}, 1, BackgroundFitMode::Fill, 20};
    ASSERT_TRUE(save_chat_background_record(path, old));
    // One pass for each listed step of the atomic write. The settings being written differ from
    // old, so a write that got through would show in the read below.
    for (const auto step : {AtomicFileStep::Create, AtomicFileStep::Write, AtomicFileStep::Sync,
                            AtomicFileStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        // Declared inside the loop, so it is destroyed at the end of its pass and the next step
        // starts with its own fault.
        const AtomicFileFault fault(step);
        const auto saved =
            save_chat_background_record(path, absent_default_chat_display_settings());
        ASSERT_FALSE(saved);
        EXPECT_FALSE(saved.error().empty());
        EXPECT_EQ(read_chat_background_record(path), old);
        EXPECT_FALSE(has_temporary(path.parent_path()));
    }
    // A bare file name has an empty parent path, so there is no folder to write into.
    EXPECT_EQ(write_chat_background_file("record", {}).error(), "设置目录不可用");
    // A plain file where the folder should be.
    put_file(dir.path() / "plain", {});
    EXPECT_FALSE(write_chat_background_file(dir.path() / "plain" / "record", {}));
}

// A chat with its own background keeps its settings whole. One that follows the default takes
// background, fit and opacity from it but keeps its own second member: a stored 0, Tile, 70 with a
// default of 1, Fit, 35 gives 0, Fit, 35. With no default it gets no background, Fill and 20,
// again with its own 0.
TEST(EffectiveSettings, FollowTheDefault) {
    const ChatDisplaySettings own{ColorBackground{0xE3F0E6}, 0, BackgroundFitMode::Tile, 70};
    const ChatDisplaySettings following{DefaultBackground{}, 0, BackgroundFitMode::Tile, 70};
    const ChatDisplaySettings account_default{PresetBackground{}, 1, BackgroundFitMode::Fit, 35};
    const struct {
        const char* name;
        ChatDisplaySettings stored;
        std::optional<ChatDisplaySettings> account_default;
        ChatDisplaySettings effective;
    } rows[] = {
        {"own background", own, account_default, own},
        {"follows a default",
         following,
         account_default,
         {PresetBackground{}, 0, BackgroundFitMode::Fit, 35}},
        {"follows none", following, std::nullopt, {NoBackground{}, 0, BackgroundFitMode::Fill, 20}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(effective_chat_display_settings(row.stored, row.account_default), row.effective);
    }
}

// Darkness of a colour is not judged by brightness: 0x2B2F3A is dark while 0x2B2F3B, one step of
// blue away, is not. A picture counts as dark even when the choice holds no image data.
TEST(EffectiveSettings, DarkBackgrounds) {
    const struct {
        ChatBackgroundChoice choice;
        bool dark;
    } rows[] = {
        {DefaultBackground{}, false},       {NoBackground{}, false},
        {PresetBackground{}, true},         {ImageBackground{}, true},
        {ColorBackground{0x2B2F3A}, true},  {ColorBackground{0xEAF0F6}, false},
        {ColorBackground{0x2B2F3B}, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(chat_background_is_dark({row.choice, 1, BackgroundFitMode::Fill, 20}), row.dark)
            << stored_background_form(row.choice).toStdString();
    }
}

}  // namespace
}  // namespace mirvok::window
