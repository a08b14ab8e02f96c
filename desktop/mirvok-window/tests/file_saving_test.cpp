// The save routines against real temporary folders: names, the start folder, the error texts and
// the write that never replaces a file and leaves nothing behind when a step fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mirvok-window/attachments/file_saving.hpp"
#include "testing/file_bytes.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::window {
namespace {

using mirvok::testing::ScopedEnv;
using mirvok::testing::TempDir;

// The stream is a temporary, so the file is flushed and closed when the statement ends, before a
// test looks at it. Binary mode keeps the bytes as given.
void put_file(const std::filesystem::path& path, const std::string& content = "old") {
    std::ofstream(path, std::ios::binary) << content;
}

using mirvok::testing::file_bytes;

// Sorted because the iterator promises no order. Hidden names are listed too, so a leftover
// temporary file would show up in a comparison.
std::vector<std::string> folder_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The span owns nothing and is valid only while the string lives. A literal passed by a test
// becomes a temporary string that lasts to the end of the full statement, which covers the call;
// do not store the result.
std::span<const std::uint8_t> text_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The display name is used if anything is left after trimming; otherwise the last non-empty part
// of the key is taken, and "attachment" when there is none. For example "  con.txt. " is trimmed
// to "con.txt", whose part before the first dot is a device name, so it gets an underscore in
// front.
TEST(SafeFileName, CleansTheDisplayNameOrFallsBackToTheKey) {
    struct Case {
        const char* label;
        std::optional<std::string> display;
        std::string key;
        std::string expected;
    };
    // White space goes at both ends but dots only at the end: "../etc/passwd" keeps its two
    // leading dots and loses just the separators. Device names match in any letter case and only
    // as the whole part before the first dot.
    const std::vector<Case> cases = {
        {"trimmed, then a device name", "  con.txt. ", "f/1", "_con.txt"},
        {"forbidden characters", "a:b?.txt", "f/1", "a_b_.txt"},
        {"all nine forbidden characters", "\"*/:<>?\\|", "f/1", "_________"},
        {"only dots and spaces", ". . ..", "file/abc/photo.png", "photo.png"},
        {"a trailing slash of the key", std::nullopt, "file/abc/report.pdf/", "report.pdf"},
        {"no name, a key without slash", std::nullopt, "plain.bin", "plain.bin"},
        {"no name, no key", std::nullopt, "", "attachment"},
        {"blank name, key of slashes", " \t", "///", "attachment"},
        {"a device name with a digit", "COM1.log", "k", "_COM1.log"},
        {"two digits are no device", "COM10.log", "k", "COM10.log"},
        {"a longer word is no device", "CONSOLE.txt", "k", "CONSOLE.txt"},
        {"lower case devices count", "lpt9", "k", "_lpt9"},
        {"a superscript digit", "COM¹.txt", "k", "_COM¹.txt"},
        {"LPT with superscript three", "lpt³", "k", "_lpt³"},
        {"a superscript four is no device", "COM⁴.txt", "k", "COM⁴.txt"},
        {"COM0 is no device", "COM0", "k", "COM0"},
        {"device test stops at the first dot", "nul.tar.gz", "k", "_nul.tar.gz"},
        {"unicode white space trimmed", "\u3000报告.pdf\u3000", "k", "报告.pdf"},
        {"inner spaces kept", "my file (2).txt", "k", "my file (2).txt"},
        {"a dot alone", ".", "x/y", "y"},
        {"two dots", "..", "", "attachment"},
        {"a separator is replaced", "../etc/passwd", "k", ".._etc_passwd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(safe_file_name(c.display, c.key), c.expected) << c.label;
    }
}

// The unit is the character, not the byte: U+0080 takes two bytes in UTF-8 and still becomes a
// single underscore. A byte that is not valid UTF-8 counts as a character of its own.
TEST(PushTransformedChars, ReplacesOneCharacterByOne) {
    struct Case {
        const char* label;
        std::string text;
        std::string expected;
    };
    // The explicit length 4 keeps the text after the embedded null, where a plain literal would
    // end. The last row splits its literal because a hex escape would otherwise swallow the
    // following "b" as another digit.
    const std::vector<Case> cases = {
        {"a tab", "a\tb", "a_b"},
        {"a null and DEL", std::string("x\0y\x7f", 4), "x_y_"},
        {"C1 controls are one character each", "a\u0080b\u009f", "a_b_"},
        {"the first character past C1 is kept", "\u00a0", "\u00a0"},
        {"CJK, spaces and digits unchanged", "季度 报告 2024", "季度 报告 2024"},
        {"an emoji unchanged", "😀.png", "😀.png"},
        {"a stray byte counts as one",
         "a\xff"
         "b",
         "a_b"},
    };
    for (const Case& c : cases) {
        // The function appends to its output, so text already there must survive.
        std::string out = "keep:";
        push_transformed_chars(c.text, out);
        EXPECT_EQ(out, "keep:" + c.expected) << c.label;
    }
}

TEST(NumberedCandidatePath, NamesTheCounterAndSkipsTakenNames) {
    TempDir dir;
    put_file(dir / "photo (1).jpg");
    put_file(dir / "photo (2).jpg");
    EXPECT_EQ(numbered_candidate_path(dir.path(), "photo", "jpg", 1), std::nullopt);
    EXPECT_EQ(numbered_candidate_path(dir.path(), "photo", "jpg", 2), std::nullopt);
    EXPECT_EQ(numbered_candidate_path(dir.path(), "photo", "jpg", 3), dir / "photo (3).jpg");
    // No extension and an empty extension differ: the first gives a name without a dot, the second
    // keeps the dot at the end. The counter is printed unsigned, up to the largest 32-bit value.
    EXPECT_EQ(numbered_candidate_path(dir.path(), "README", std::nullopt, 1), dir / "README (1)");
    EXPECT_EQ(numbered_candidate_path(dir.path(), "x", "", 4294967295u), dir / "x (4294967295).");
}

// A lookup that fails is treated as a free name. The answer is only a suggestion, since the write
// itself refuses a name that turns out to be taken.
TEST(NumberedCandidatePath, MetadataThatCannotBeReadCountsAsFree) {
    TempDir dir;
    // A file where the folder should be: every lookup below it fails with ENOTDIR.
    put_file(dir / "not-a-folder");
    EXPECT_EQ(numbered_candidate_path(dir / "not-a-folder", "photo", "jpg", 1),
              dir / "not-a-folder" / "photo (1).jpg");
    // Links are followed: one that leads nowhere, or round in a loop, names nothing.
    std::filesystem::create_symlink(dir / "nowhere", dir / "photo (2).jpg");
    // The two links point at each other, so following either never reaches a file. A link may be
    // created before its target exists, which makes this order possible.
    std::filesystem::create_symlink(dir / "photo (3).jpg", dir / "photo (3).jpg.loop");
    std::filesystem::create_symlink(dir / "photo (3).jpg.loop", dir / "photo (3).jpg");
    EXPECT_EQ(numbered_candidate_path(dir.path(), "photo", "jpg", 2), dir / "photo (2).jpg");
    EXPECT_EQ(numbered_candidate_path(dir.path(), "photo", "jpg", 3), dir / "photo (3).jpg");
    // A link to a file that exists is taken.
    put_file(dir / "target");
    std::filesystem::create_symlink(dir / "target", dir / "photo (4).jpg");
    EXPECT_EQ(numbered_candidate_path(dir.path(), "photo", "jpg", 4), std::nullopt);
}

// The plain name is tried first, then the numbers 1 to 20 in order; the first free one wins. When
// all are taken the plain name comes back, and the write then reports the clash. The result is the
// bare name without its folder.
TEST(UniqueDownloadPath, SuggestsTheFirstFreeName) {
    struct Case {
        const char* label;
        std::vector<std::string> present;
        std::string name;
        std::string expected;
    };
    // Holds 21 names in the end, the plain one and the numbers 1 to 20. Dropping the last one
    // below leaves just "report (20).pdf" free.
    std::vector<std::string> twenty = {"report.pdf"};
    for (int n = 1; n <= 20; ++n) {
        twenty.push_back("report (" + std::to_string(n) + ").pdf");
    }
    std::vector<std::string> nineteen(twenty.begin(), twenty.end() - 1);
    // The number goes before the last dot, unless that dot is the first character: "a.tar.gz"
    // splits into "a.tar" and "gz", while ".bashrc" is all stem.
    const std::vector<Case> cases = {
        {"free", {}, "report.pdf", "report.pdf"},
        {"two taken", {"report.pdf", "report (1).pdf"}, "report.pdf", "report (2).pdf"},
        {"a gap is used", {"report.pdf", "report (2).pdf"}, "report.pdf", "report (1).pdf"},
        {"no extension", {"README"}, "README", "README (1)"},
        {"only the last extension", {"a.tar.gz"}, "a.tar.gz", "a.tar (1).gz"},
        {"a dot file is all stem", {".bashrc"}, ".bashrc", ".bashrc (1)"},
        {"a dot file with an extension", {".config.json"}, ".config.json", ".config (1).json"},
        {"a folder takes the name", {"dir/"}, "dir", "dir (1)"},
        {"twenty taken: the plain name", twenty, "report.pdf", "report.pdf"},
        {"nineteen taken: the twentieth", nineteen, "report.pdf", "report (20).pdf"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const std::string& name : c.present) {
            // A trailing slash in the table asks for a folder; it is cut off to get the name.
            if (name.ends_with('/')) {
                std::filesystem::create_directory(dir / name.substr(0, name.size() - 1));
            } else {
                put_file(dir / name);
            }
        }
        EXPECT_EQ(unique_download_path(dir.path(), c.name), c.expected) << c.label;
    }
}

// Nothing can be found in a missing folder, so the first candidate counts as free. The loss of the
// folder is reported by the write, not here.
TEST(UniqueDownloadPath, AFolderThatIsGoneSuggestsThePlainName) {
    TempDir dir;
    EXPECT_EQ(unique_download_path(dir / "missing", "a.txt"), "a.txt");
}

TEST(DescribeSaveError, GivesTheTextOfEachKind) {
    struct Case {
        int code;
        std::string expected;
    };
    // The two permission codes share one text. Any code without its own text, such as EROFS, gets
    // the general prefix followed by the system's message.
    const std::vector<Case> cases = {
        {ENOENT, "保存位置已不存在，请重新选择"},
        {EACCES, "没有写入权限，请选择其他保存位置"},
        {EPERM, "没有写入权限，请选择其他保存位置"},
        {EEXIST, "同名文件已存在，请换一个文件名另存"},
        {ENOSPC, "保存位置的磁盘空间不足"},
        {EIO, "另存失败：" + std::system_category().message(EIO)},
        {EROFS, "另存失败：" + std::system_category().message(EROFS)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe_save_error(system_io_error(c.code)), c.expected) << c.code;
        EXPECT_EQ(format_save_error(system_io_error(c.code)), c.expected) << c.code;
    }
}

// A set USERPROFILE decides alone: when it names no folder the result is empty, even though HOME
// would be usable. Within the chosen folder, Downloads is preferred and the folder itself is the
// fallback.
TEST(DownloadsFolder, PrefersUserProfileThenHome) {
    TempDir profile;
    TempDir home;
    std::filesystem::create_directory(home / "Downloads");
    struct Case {
        const char* label;
        std::optional<std::string> profile;
        std::optional<std::string> home;
        std::filesystem::path expected;
    };
    const std::vector<Case> cases = {
        {"home with Downloads", std::nullopt, home.path().string(), home / "Downloads"},
        {"profile without Downloads", profile.path().string(), home.path().string(),
         profile.path()},
        {"profile names no folder", (profile / "gone").string(), home.path().string(), {}},
        {"home names a file", std::nullopt, (home / "Downloads" / "f").string(), {}},
        {"neither", std::nullopt, std::nullopt, {}},
        {"an empty home", std::nullopt, "", {}},
    };
    // The table above holds only paths, so this file may be made after it, as long as it exists
    // before the loop looks it up.
    put_file(home / "Downloads" / "f");
    for (const Case& c : cases) {
        // Both variables are set for each row, so the environment of the machine running the test
        // cannot decide a result.
        ScopedEnv p("USERPROFILE", c.profile);
        ScopedEnv h("HOME", c.home);
        EXPECT_EQ(downloads_folder(), c.expected) << c.label;
    }
}

// The existence of the name is not enough: Downloads must be a folder, or the home folder itself
// is returned.
TEST(DownloadsFolder, ADownloadsFileIsNoFolder) {
    TempDir home;
    put_file(home / "Downloads");
    ScopedEnv p("USERPROFILE", std::nullopt);
    ScopedEnv h("HOME", home.path().string());
    EXPECT_EQ(downloads_folder(), home.path());
}

TEST(WriteFileAtomically, WritesANewFileWithTheModeOfANewFile) {
    TempDir dir;
    // A new file asks for 0666, and the mask 027 takes away group write and all rights of others:
    // 0666 & ~027 = 0640. A temporary file left at the private mode 0600 would fail the check
    // below. The mask belongs to the whole process, so it is put back before the first assertion
    // can leave the test.
    const mode_t old_mask = ::umask(027);
    const auto written = write_file_atomically(dir / "a.bin", text_bytes("payload"));
    ::umask(old_mask);
    ASSERT_TRUE(written);
    EXPECT_EQ(file_bytes(dir / "a.bin"), "payload");
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"a.bin"});
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(WriteFileAtomically, KeepsAnExistingFile) {
    TempDir dir;
    put_file(dir / "report.pdf", "first");
    const auto written = write_file_atomically(dir / "report.pdf", text_bytes("second"));
    ASSERT_FALSE(written);
    EXPECT_EQ(describe_save_error(written.error()), "同名文件已存在，请换一个文件名另存");
    EXPECT_EQ(file_bytes(dir / "report.pdf"), "first");
    // A single name shows that the refused write also removed its temporary file.
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"report.pdf"});
}

// Makes each step fail in turn. The unrelated file shows that the cleanup takes away only what the
// write itself made.
TEST(WriteFileAtomically, AFailingStepLeavesNothingBehind) {
    for (const AtomicFileStep step : {AtomicFileStep::Create, AtomicFileStep::Write,
                                      AtomicFileStep::Sync, AtomicFileStep::Rename}) {
        TempDir dir;
        put_file(dir / "other.txt");
        {
            // The inner block ends the fault object before the folder is read and before the next
            // step is tried.
            AtomicFileFault fault(step);
            const auto written = write_file_atomically(dir / "a.bin", text_bytes("payload"));
            ASSERT_FALSE(written) << static_cast<int>(step);
            EXPECT_EQ(written.error().code, std::error_code(EIO, std::system_category()));
        }
        EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"other.txt"})
            << static_cast<int>(step);
    }
}

TEST(WriteFileAtomically, AFolderRemovedBeforeTheWriteIsReported) {
    TempDir dir;
    const auto folder = dir / "chosen";
    std::filesystem::create_directory(folder);
    std::filesystem::remove(folder);
    const auto written = write_file_atomically(folder / "a.bin", text_bytes("x"));
    ASSERT_FALSE(written);
    EXPECT_EQ(describe_save_error(written.error()), "保存位置已不存在，请重新选择");
    // The write does not bring the missing folder back.
    EXPECT_TRUE(folder_names(dir.path()).empty());
}

// A bare file name has an empty parent path, so the temporary file's folder has to be taken as the
// current one.
TEST(WriteFileAtomically, ATargetWithoutFolderGoesToTheCurrentFolder) {
    TempDir dir;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const auto written = write_file_atomically("here.txt", text_bytes("x"));
    // The current folder belongs to the whole process. It is restored before the assertion, which
    // would return from the test, and before the temporary folder is removed.
    std::filesystem::current_path(before);
    ASSERT_TRUE(written);
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"here.txt"});
}

// Unlike a rename, making a hard link fails when the name exists, so no separate check is needed
// that another process could slip past.
TEST(PersistByLink, TakesAFreeNameAndRefusesATakenOne) {
    TempDir dir;
    // The temporary file is made beside its target because a hard link cannot cross file systems.
    auto first = create_temp_file_beside(dir / "a.txt");
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->write_all(text_bytes("linked")));
    // The temporary file is handed over by move and must not be used afterwards. On success its
    // own name is gone too and only the target remains.
    ASSERT_TRUE(persist_by_link(std::move(*first), dir / "a.txt"));
    EXPECT_EQ(file_bytes(dir / "a.txt"), "linked");
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"a.txt"});

    auto second = create_temp_file_beside(dir / "a.txt");
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->write_all(text_bytes("other")));
    const auto clash = persist_by_link(std::move(*second), dir / "a.txt");
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().code, std::errc::file_exists);
    EXPECT_EQ(file_bytes(dir / "a.txt"), "linked");
    // The refused temporary file is removed as well, although the caller gave it away and could no
    // longer do so.
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"a.txt"});
}

}  // namespace
}  // namespace mirvok::window
