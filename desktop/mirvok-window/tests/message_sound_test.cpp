// The message sound on a fake player port with the clock in the test's hand: the settings file's
// readings, the checks of a chosen file (a FIFO among them, which must not block), the save's
// failures leaving memory and file as they were, the chime rewritten when damaged, the throttle
// and the fallback to the chime, and the chooser's outcome.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fake_sound_player.hpp"
#include "mirvok-window/message_sound.hpp"
#include "mirvok/atomic_file.hpp"
#include "testing/file_bytes.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::window {
namespace {

using namespace std::chrono_literals;
using std::filesystem::path;

using test::FakeSoundPlayer;
using test::PlayerLog;

using mirvok::testing::file_bytes;

void write(const path& file, std::string_view bytes) {
    // The temporary stream is flushed and closed when the statement ends, so callers can read the
    // file at once. The length comes from the view, so zero bytes inside the data are written too.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A head padded to 16 bytes, and a RIFF head of the given form (its size field zero).
std::string twelve(std::string_view head) {
    std::string bytes(head);
    // Sixteen bytes are more than the twelve the check needs, so a short head such as the two
    // bytes FF 0F is judged by its kind and not refused as incomplete. A head longer than 16 bytes
    // would be cut here.
    bytes.resize(16, '\0');
    return bytes;
}
std::string riff(std::string_view form) {
    // The form decides the length: "WAVE" gives 4 + 4 + 4 = 12 bytes, the shortest head that is
    // accepted, and "WAV" gives 11, one too few.
    return std::string("RIFF") + std::string(4, '\0') + std::string(form);
}

// Every fake player made in a test reports to the one log, so its counts run on over several
// loads. Tests compare against differences or totals with that in mind.
struct MessageSoundTest : ::testing::Test {
    mirvok::testing::TempDir dir;
    PlayerLog log;
    // This name and the chime's must match the ones the code under test uses, as the tests write,
    // read and damage those files directly.
    path settings() const { return dir.path() / "message-sound.json"; }
    path chime() const { return dir.path() / "default-message-sound.wav"; }
    // Each call reads the directory afresh, so a second load in a test acts like a restart and
    // shows what really reached the disk.
    MessageSound load() {
        return MessageSound::load(dir.path(), std::make_unique<FakeSoundPlayer>(log));
    }
    path sound_file(const std::string& name, std::string_view bytes) {
        const path file = dir.path() / name;
        write(file, bytes);
        return file;
    }
};

TEST_F(MessageSoundTest, LoadsTheSettingsFileOrTheDefaults) {
    // A wrong type spoils only its own key: "enabled" as a string gives the default true while the
    // custom path beside it is still used. Text that is not one valid JSON object loses
    // everything, so the row with an x after the brace gets neither its false nor its path.
    const struct {
        const char* name;
        std::optional<std::string> file;
        bool enabled;
        std::optional<path> custom;
    } rows[] = {
        {"no file", std::nullopt, true, std::nullopt},
        {"off, custom", R"({"enabled":false,"custom":"/s/ding.mp3"})", false, "/s/ding.mp3"},
        {"white space around", " \n{\"enabled\": false, \"custom\": null}\n ", false, std::nullopt},
        {"enabled as a string", R"({"enabled":"false","custom":"/s/a.wav"})", true, "/s/a.wav"},
        {"empty custom", R"({"enabled":false,"custom":""})", false, std::nullopt},
        {"custom not a string", R"({"enabled":false,"custom":7})", false, std::nullopt},
        {"text after the brace", R"({"enabled":false,"custom":"/s/a.wav"}x)", true, std::nullopt},
        {"an array", R"([false])", true, std::nullopt},
        {"not JSON", "enabled=false", true, std::nullopt},
        {"invalid UTF-8", "{\"enabled\":false,\"custom\":\"\xff.wav\"}", true, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one directory, so the file of the row before must go, or the row with no
        // file would read it. Removing a file that is not there is no error.
        std::filesystem::remove(settings());
        if (row.file) {
            write(settings(), *row.file);
        }
        const MessageSound sound = load();
        EXPECT_EQ(sound.enabled(), row.enabled);
        EXPECT_EQ(sound.custom(), row.custom);
        // A damaged settings file is passed over silently; falling back to the defaults sets no
        // text for the user.
        EXPECT_FALSE(sound.status_text());
        EXPECT_FALSE(sound.choosing);
    }
    // Without a data directory there is nothing to read, and the defaults apply just as with a
    // missing file.
    const MessageSound nowhere =
        MessageSound::load(std::nullopt, std::make_unique<FakeSoundPlayer>(log));
    EXPECT_TRUE(nowhere.enabled());
    EXPECT_FALSE(nowhere.custom());
}

TEST_F(MessageSoundTest, ChecksTheChosenFile) {
    const std::string id3 = twelve("ID3\x04");
    const std::string wave = twelve(riff("WAVE"));
    // The extension after the last dot picks the expected kind, in any letter case, and the head
    // must agree with it: the same ID3 bytes pass as a.mp3 and fail as g.wav. A frame sync has
    // eleven set bits, so FF FB passes, while 0F lacks the three high bits. Length comes before
    // kind for k.wav, whose 11 bytes are reported as incomplete.
    const struct {
        const char* name;
        std::string file;
        std::optional<std::string> bytes;  // none: not written
        // None means the file is accepted.
        std::optional<std::string_view> error;
    } rows[] = {
        {"mp3 with a tag", "a.mp3", id3, std::nullopt},
        {"capital extension", "b.MP3", id3, std::nullopt},
        {"frame sync FF FB", "c.mp3", twelve("\xFF\xFB\x90"), std::nullopt},
        {"FF 0F is no frame sync", "d.mp3", twelve("\xFF\x0F"), kSoundFileKindText},
        {"wave", "e.wav", wave, std::nullopt},
        {"mixed case wave", "f.WaV", wave, std::nullopt},
        {"mp3 data named .wav", "g.wav", id3, kSoundFileKindText},
        {"wave named .mp3", "h.mp3", wave, kSoundFileKindText},
        {"RIFF but not WAVE", "i.wav", twelve(riff("AVI ")), kSoundFileKindText},
        {"exactly 12 bytes", "j.wav", riff("WAVE"), std::nullopt},
        {"11 bytes", "k.wav", riff("WAV"), kSoundFileIncompleteText},
        {"empty", "l.mp3", std::string(), kSoundFileIncompleteText},
        {"text named .mp3", "notes.mp3", "just some words here", kSoundFileKindText},
        {"other extension", "m.ogg", id3, kSoundFileKindText},
        {"four letters", "n.mp3x", id3, kSoundFileKindText},
        {"only dot first", ".mp3", id3, kSoundFileKindText},
        {"no extension", "mp3", id3, kSoundFileKindText},
        {"last dot counts", "o.wav.mp3", id3, std::nullopt},
        {"missing", "gone.mp3", std::nullopt, kSoundFileUnopenedText},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const path file = dir.path() / row.file;
        if (row.bytes) {
            write(file, *row.bytes);
        }
        const auto checked = validate_sound_file(file);
        if (row.error) {
            // The ASSERT has to stop the test here, because error() may not be read from a result
            // that holds success.
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), *row.error);
        } else {
            EXPECT_TRUE(checked) << checked.error();
        }
    }
}

TEST_F(MessageSoundTest, RefusesWhatIsNoRegularFileWithoutBlocking) {
    // A FIFO with no writer would block a plain open for reading forever.
    const path fifo = dir.path() / "pipe.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const path folder = dir.path() / "folder.wav";
    std::filesystem::create_directory(folder);
    // The pipe and the folder carry accepted extensions, so the name cannot be why they are
    // refused. /dev/zero has no extension and could be read without end, yet it gets the unopened
    // text and not the kind text: what the path is gets tested before its name.
    for (const path& file : {fifo, folder, path("/dev/zero")}) {
        SCOPED_TRACE(file.string());
        const auto checked = validate_sound_file(file);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), kSoundFileUnopenedText);
    }
}

TEST_F(MessageSoundTest, SavesCompactlyAndStopsWhatPlays) {
    MessageSound sound = load();
    // Nothing is saved yet, so this starts the built-in chime and gives the save below something
    // to stop.
    sound.try_out();
    ASSERT_EQ(log.started.size(), 1u);
    // The quotes in the path have to be escaped in the JSON and come back unchanged in memory.
    sound.save(false, path("/sounds/ding \"1\".mp3"));
    // The comparison is byte for byte, so the order of the keys and the absence of white space are
    // part of what is checked.
    EXPECT_EQ(file_bytes(settings()), R"({"enabled":false,"custom":"/sounds/ding \"1\".mp3"})");
    EXPECT_FALSE(sound.enabled());
    EXPECT_EQ(sound.custom(), path("/sounds/ding \"1\".mp3"));
    EXPECT_EQ(log.stops, 1);  // switching off while it plays stops it
    sound.save(true, std::nullopt);
    EXPECT_EQ(file_bytes(settings()), R"({"enabled":true,"custom":null})");
    // A fresh load reads the values back from the file, not from the object that saved them.
    const MessageSound again = load();
    EXPECT_TRUE(again.enabled());
    EXPECT_FALSE(again.custom());
}

TEST_F(MessageSoundTest, FailedSavesKeepMemoryAndFile) {
    const std::string before = R"({"enabled":true,"custom":"/s/kept.wav"})";
    const struct {
        const char* name;
        // The step of the atomic write that is made to fail; none leaves the writing alone.
        std::optional<AtomicFileStep> fault;
        bool no_directory;
        path custom;
        std::string_view text;
    } rows[] = {
        {"path not valid UTF-8", std::nullopt, false, "/s/\xff.mp3", kSoundPathNotSavedText},
        {"no data directory", std::nullopt, true, "/s/new.mp3", kSoundSettingsNotSavedText},
        {"create fails", AtomicFileStep::Create, false, "/s/new.mp3", kSoundSettingsNotSavedText},
        {"write fails", AtomicFileStep::Write, false, "/s/new.mp3", kSoundSettingsNotSavedText},
        {"flush fails", AtomicFileStep::Sync, false, "/s/new.mp3", kSoundSettingsNotSavedText},
        {"move fails", AtomicFileStep::Rename, false, "/s/new.mp3", kSoundSettingsNotSavedText},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the same bytes, so a row that damaged the file could not spoil the
        // next one.
        write(settings(), before);
        MessageSound sound =
            row.no_directory
                ? MessageSound::load(std::nullopt, std::make_unique<FakeSoundPlayer>(log))
                : load();
        // The state is taken from the object and not from the constant, because the row without a
        // directory loads the defaults while the others load /s/kept.wav.
        const bool enabled = sound.enabled();
        const auto custom = sound.custom();
        const int stops = log.stops;
        {
            // The fault lives only inside this inner block, so it covers the save and is gone
            // before the checks and the next row. It sits in an optional because two rows need
            // none.
            std::optional<AtomicFileFault> fault;
            if (row.fault) {
                fault.emplace(*row.fault);
            }
            sound.save(false, row.custom);
        }
        EXPECT_EQ(sound.status_text(), std::string(row.text));
        EXPECT_EQ(sound.enabled(), enabled);
        EXPECT_EQ(sound.custom(), custom);
        // The save asked for off, but as it failed it must not stop the player either.
        EXPECT_EQ(log.stops, stops);
        EXPECT_EQ(file_bytes(settings()), before);
    }
    // The next save that succeeds clears the text.
    MessageSound sound = load();
    sound.save(false, std::nullopt);
    // The byte FF occurs in no valid UTF-8, so this path cannot be put into the settings and the
    // save fails without any injected fault.
    sound.save(true, path("/s/\xff.mp3"));
    ASSERT_TRUE(sound.status_text());
    sound.save(true, std::nullopt);
    EXPECT_FALSE(sound.status_text());
}

TEST_F(MessageSoundTest, WritesTheChimeWhenItsSizeIsWrong) {
    MessageSound sound = load();
    // The directory is empty at first, so playing has to write the chime before it can start it.
    ASSERT_TRUE(sound.play());
    ASSERT_EQ(log.started, std::vector<path>{chime()});
    const std::string chime_bytes = file_bytes(chime());
    ASSERT_EQ(chime_bytes.size(), kDefaultMessageSoundSize);
    EXPECT_EQ(chime_bytes.substr(0, 4), "RIFF");
    EXPECT_TRUE(validate_sound_file(chime()));

    // A file of the right size is used as it is, whatever it holds.
    write(chime(), std::string(kDefaultMessageSoundSize, 'x'));
    ASSERT_TRUE(sound.play());
    EXPECT_EQ(file_bytes(chime()), std::string(kDefaultMessageSoundSize, 'x'));

    // A file cut to 1000 bytes has the wrong size, and the next play must restore exactly the
    // bytes written the first time.
    std::filesystem::resize_file(chime(), 1000);
    ASSERT_TRUE(sound.play());
    EXPECT_EQ(file_bytes(chime()), chime_bytes);

    EXPECT_EQ(default_sound_file(std::nullopt).error(), kNoSoundDirectoryText);
    // The file has to go first, since a directory cannot be created where a file stands. The
    // directory made next is not empty, so the chime can neither replace it nor be written there.
    std::filesystem::remove(chime());
    std::filesystem::create_directories(chime() / "inside");
    EXPECT_EQ(default_sound_file(dir.path()).error(), kDefaultSoundUnwrittenText);
}

TEST_F(MessageSoundTest, ThrottlesOnTheCallersClock) {
    // The first call plays even at the clock's zero point, so "nothing played yet" must not be
    // held as a time of zero.
    const MessageSound::TimePoint zero{};
    MessageSound sound = load();
    sound.play_throttled(zero);
    sound.play_throttled(zero + 300ms);
    // The interval is 700 ms, counted from the last attempt and not from the last call. This call
    // comes 800 ms after the first sound and plays, though only 500 ms have passed since the call
    // that was held back. From here 1499 ms is 699 later and silent, and 1500 ms is 700 later and
    // plays.
    sound.play_throttled(zero + 800ms);
    EXPECT_EQ(log.started.size(), 2u);
    sound.play_throttled(zero + 1499ms);
    EXPECT_EQ(log.started.size(), 2u);
    sound.play_throttled(zero + 1500ms);
    EXPECT_EQ(log.started.size(), 3u);

    // A failed attempt counts: the next one inside the interval tries nothing.
    log.refusal = std::string(kSoundPlaybackFailedText);
    sound.play_throttled(zero + 3s);
    // The player would accept again from here on, so a start that slipped through the throttle
    // would show in the log.
    log.refusal.reset();
    sound.play_throttled(zero + 3s + 699ms);
    EXPECT_EQ(log.started.size(), 3u);
    // A failure on the throttled path leaves no text, unlike one from try_out.
    EXPECT_FALSE(sound.status_text());

    sound.save(false, std::nullopt);
    // Ten seconds is far past the interval, so only the switch being off can keep this silent.
    sound.play_throttled(zero + 10s);
    EXPECT_EQ(log.started.size(), 3u);
}

TEST_F(MessageSoundTest, ADeletedCustomSoundFallsBackOnlyWhenThrottled) {
    const path custom = sound_file("mine.mp3", twelve("ID3\x03"));
    MessageSound sound = load();
    sound.save(true, custom);
    sound.try_out();
    EXPECT_EQ(log.started, std::vector<path>{custom});
    EXPECT_FALSE(sound.status_text());

    std::filesystem::remove(custom);
    sound.try_out();
    EXPECT_EQ(sound.status_text(), std::string(kSoundFileUnopenedText));
    EXPECT_EQ(log.started.size(), 1u);  // the chime is not tried

    // The custom file is still missing, but a message should be heard, so this path goes on to the
    // chime.
    sound.play_throttled(MessageSound::TimePoint{});
    EXPECT_EQ(log.started, (std::vector<path>{custom, chime()}));
    EXPECT_EQ(sound.status_text(), std::string(kSoundFileUnopenedText));  // untouched

    log.refusal = std::string(kSoundPlaybackFailedText);
    // The custom file fails its check before the player is asked, so its text wins over the
    // player's refusal.
    sound.try_out();
    EXPECT_EQ(sound.status_text(), std::string(kSoundFileUnopenedText));
    // With the custom sound cleared the chime passes its check, and the player's refusal is what
    // gets reported.
    sound.save(true, std::nullopt);
    sound.try_out();
    EXPECT_EQ(sound.status_text(), std::string(kSoundPlaybackFailedText));
}

TEST_F(MessageSoundTest, TheChoosersOutcome) {
    using Outcome = std::optional<expected<path, std::string>>;
    const path chosen = sound_file("chosen.wav", twelve(riff("WAVE")));
    // The outer optional is empty when nothing was chosen. Otherwise the inner value is either the
    // accepted path or the text of a refusal, which becomes the status while the custom sound
    // stays as it was.
    const struct {
        const char* name;
        Outcome outcome;
        std::optional<path> custom;
        std::optional<std::string> status;
    } rows[] = {
        {"nothing chosen", Outcome(), std::nullopt, std::nullopt},
        {"refused", Outcome(unexpected(std::string(kSoundFileKindText))), std::nullopt,
         std::string(kSoundFileKindText)},
        {"a file", Outcome(chosen), chosen, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(settings());
        MessageSound sound = load();
        // The sound is switched off first, because the default is on and a choice that turned it
        // on would otherwise go unnoticed.
        sound.save(false, std::nullopt);
        sound.choosing = true;
        sound.apply_chosen_message_sound(row.outcome);
        EXPECT_FALSE(sound.choosing);
        EXPECT_FALSE(sound.enabled());  // the switch is kept
        EXPECT_EQ(sound.custom(), row.custom);
        EXPECT_EQ(sound.status_text(), row.status);
    }
}

}  // namespace
}  // namespace mirvok::window
