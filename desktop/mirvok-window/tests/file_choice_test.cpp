// The setting choosers' shared task on a replaced prompt: one choice at a time by the busy flag,
// only the first of several paths checked, a cancel and a failed prompt both reaching the
// receiver (which clears the flag), the check's own refusal passed on, and nothing at all once
// the owner is gone before the check ends.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThreadPool>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-window/window_tasks.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

using ChoiceAnswer = expected<std::string, std::string>;

struct SettingChooser {
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    bool busy = false;
    std::vector<QString> titles;
    std::vector<FilePromptReply> replies;
    std::vector<std::optional<ChoiceAnswer>> received;

    FilePrompt prompt() {
        return [this](const QString& title, FilePromptReply reply) {
            titles.push_back(title);
            replies.push_back(std::move(reply));
        };
    }
    void start() {
        start_setting_file_choice(
            *owner, busy, prompt(), "选择聊天背景图片", "无法打开图片选择器",
            [](const std::filesystem::path& path) -> ChoiceAnswer {
                if (path.extension() != ".png") {
                    return unexpected(std::string("无法识别图片格式"));
                }
                return path.filename().string();
            },
            [this](std::optional<ChoiceAnswer> outcome) {
                busy = false;
                received.push_back(std::move(outcome));
            });
    }
};

TEST(SettingFileChoice, OneAtATimeAndEveryAnswerReachesTheReceiver) {
    struct AnswerCase {
        const char* name;
        FilePromptAnswer answer;
        std::optional<ChoiceAnswer> outcome;  // none: nothing chosen
    };
    using Paths = std::vector<std::filesystem::path>;
    const std::vector<AnswerCase> cases = {
        {"several paths: the first", Paths{"/x/first.png", "/x/second.png"},
         ChoiceAnswer("first.png")},
        {"cancelled", Paths{}, std::nullopt},
        {"a failed prompt", FilePromptFailed{}, ChoiceAnswer(unexpected("无法打开图片选择器"))},
        {"refused by the check", Paths{"/x/notes.txt"},
         ChoiceAnswer(unexpected("无法识别图片格式"))},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        SettingChooser chooser;
        chooser.start();
        chooser.start();  // busy: no second prompt
        ASSERT_EQ(chooser.replies.size(), 1u);
        EXPECT_EQ(chooser.titles[0], "选择聊天背景图片");
        EXPECT_TRUE(chooser.busy);
        chooser.replies[0](c.answer);
        ASSERT_TRUE(run_until([&] { return !chooser.received.empty(); }));
        EXPECT_FALSE(chooser.busy);
        EXPECT_EQ(chooser.received[0], c.outcome);
        chooser.start();  // free again
        EXPECT_EQ(chooser.replies.size(), 2u);
    }
}

TEST(SettingFileChoice, NothingOnceTheOwnerIsGone) {
    SettingChooser chooser;
    chooser.start();
    chooser.replies[0](std::vector<std::filesystem::path>{"/x/late.png"});
    chooser.owner.reset();  // the check may still run; its result has nowhere to go
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(2000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(chooser.received.empty());
    EXPECT_TRUE(chooser.busy);

    SettingChooser gone;
    gone.start();
    gone.owner.reset();
    gone.replies[0](FilePromptFailed{});
    EXPECT_TRUE(gone.received.empty());
}

}  // namespace
}  // namespace mirvok::window::test
