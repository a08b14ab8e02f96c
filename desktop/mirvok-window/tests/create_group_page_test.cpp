// The contacts pane's group creation page on a shown window with the fake worker: the button's
// rule, the candidates (persons only, no headings), picks marked and counted, the request's name
// and ids, a refusal, the answer, and a directory without persons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include "mirvok-components/display/text.hpp"
#include "mirvok-window/directory/create_group_page.hpp"
#include "mirvok-window/directory/directory_list.hpp"
#include "mirvok-window/window_features.hpp"
#include "testing/workspace_pane.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

// Opens the contacts pane on its creation page with a given directory. The steps depend on each
// other: the session needs its entries before the pane is drawn, and the pane has to be drawn
// before its button can be found and pressed.
struct CreateGroupFixture : WindowFixture {
    // The names tell sort orders apart: by plain bytes "Zed" comes before "amy", because capitals
    // sort first, while a list that ignores case starts with "amy". The group is there to be
    // filtered out.
    explicit CreateGroupFixture(std::vector<core::DirectoryEntry> entries = {
                                    {.key = {"g-1", kGroupConversation}, .name = "项目组"},
                                    {.key = {"u-1", kPersonConversation}, .name = "Zed"},
                                    {.key = {"u-2", kPersonConversation}, .name = "amy"},
                                }) {
        open();
        sign_in({kPeer});
        chat().session.directory_entries = std::move(entries);
        // The entries go straight into the session and not through an event, so the load state is
        // set by hand to match them.
        directory().directory_load_state = directory_load::kLoaded;
        testing::show_message_pane(*window, {640, 480});
        chat().features().workspace.nav_view = 1;
        settle();
        press("directory-create");
        // Forgets what signing in and opening the page submitted, so tests see only their own
        // requests.
        worker().clear();
    }
    DirectoryFeature& directory() { return chat().features().directory; }
    // Asks for a render and turns the event loop several times, since handling one event can post
    // another that only the next turn delivers.
    void settle() {
        chat().request_render();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    template <class W = QWidget>
    W* visible(const char* id) {
        // Several widgets may share an object name, so the first one not hidden within the window
        // is taken. Null means that none is shown, which tests also use to check absence.
        for (W* w : window->findChildren<W*>(QString::fromLatin1(id))) {
            if (w->isVisibleTo(window.get())) {
                return w;
            }
        }
        return nullptr;
    }
    void press(const char* id) {
        auto* button = visible<QAbstractButton>(id);
        // The assertion ends this helper, not the calling test. It keeps a missing button from
        // being dereferenced below.
        ASSERT_TRUE(button) << id;
        button->click();
        settle();
    }
    QAbstractButton& create_button() { return *visible<QAbstractButton>("create-group"); }
    DirectoryList& list() { return *visible<DirectoryList>("directory-list"); }
    // Picking toggles: a second click on the same person takes the pick back. The row is looked up
    // on every call and not kept, because settle() lets the list update in between.
    void pick(const char* uid) {
        DirectoryRow* row = list().find_row(QStringLiteral("directory-entry-row-1:") + uid);
        ASSERT_TRUE(row) << uid;
        QTest::mouseClick(row, Qt::LeftButton);
        settle();
    }
    QString count() { return visible<components::TextBlock>("create-group-count")->text(); }
};

// One pick is enough, and the name needs at least one character that is not white space. The
// ideographic space U+3000 counts as white space, while spaces around a real name, as in " 周末 ",
// do no harm.
TEST(CreateGroupPage, TheButtonNeedsAPickAndANameThatIsNotOnlySpace) {
    struct Case {
        std::size_t picked;
        const char* name;
        bool enabled;
    };
    for (const Case& c :
         {Case{0, "周末", false}, Case{1, "", false}, Case{1, "   ", false},
          Case{1, "\u3000\t", false}, Case{1, " 周末 ", true}, Case{3, "a", true}}) {
        EXPECT_EQ(create_group_enabled(c.picked, QString::fromUtf8(c.name)), c.enabled)
            << c.picked << " '" << c.name << "'";
    }
}

TEST(CreateGroupPage, PersonsArePickedAndCountedAndTheRequestHoldsTheTrimmedNameAndTheIds) {
    CreateGroupFixture x;
    ASSERT_TRUE(x.visible<QWidget>("create-group-form"));
    ASSERT_EQ(x.list().shown()->size(), 2u) << "the two persons, no group and no headings";
    EXPECT_EQ((*x.list().shown())[0].key.channel_id, "u-2") << "amy before Zed";
    EXPECT_EQ(x.count(), "已选 0 人");
    EXPECT_FALSE(x.visible<QWidget>("create-group-empty"));
    EXPECT_FALSE(x.create_button().isEnabled());

    x.pick("u-2");
    x.pick("u-1");
    EXPECT_EQ(x.count(), "已选 2 人");
    // The selection is an ordered set: u-2 was picked first, yet u-1 comes first here and in the
    // request's member_uids.
    EXPECT_EQ(x.directory().new_group_selection, (std::set<std::string>{"u-1", "u-2"}));
    EXPECT_EQ(x.chat().session.open_conversation, (std::optional<ConversationKey>{}))
        << "a pick opens no chat";
    EXPECT_FALSE(x.create_button().isEnabled()) << "no name yet";
    x.directory().group_name_input()->setText(QStringLiteral("   "));
    x.settle();
    EXPECT_FALSE(x.create_button().isEnabled());
    x.directory().group_name_input()->setText(QStringLiteral("  周末小队 "));
    x.settle();
    // Clicking a disabled button does nothing, so without this check a failure would show up only
    // as a missing request.
    ASSERT_TRUE(x.create_button().isEnabled());

    // An old status is planted to show that an accepted request clears it.
    x.chat().session.status_text = "旧的";
    x.press("create-group");
    const auto posted = x.worker().requests<WorkerRequest::CreateGroup>();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->name, "周末小队");
    EXPECT_EQ(posted[0]->member_uids, (std::vector<std::string>{"u-1", "u-2"}))
        << "in the selection's order";
    EXPECT_EQ(x.chat().session.status_text, "");

    // Unpicking one: the count follows and the request no longer names it.
    x.pick("u-2");
    EXPECT_EQ(x.count(), "已选 1 人");
    // The second attempt is refused. The page has to keep the pick and the name exactly as typed,
    // outer spaces included, so the user can press again; trimming applies to the request alone.
    x.worker().script.refused_kinds = {K::CreateGroup};
    x.press("create-group");
    EXPECT_EQ(x.chat().session.status_text, "后台任务繁忙，请稍后重试");
    EXPECT_EQ(x.directory().new_group_selection, std::set<std::string>{"u-1"});
    EXPECT_EQ(x.directory().group_name_input()->text(), "  周末小队 ") << "name and picks stay";
}

// The event is applied without pressing the button first, so emptying the picks and leaving the
// page must hang on the GroupCreated answer and not on the request.
TEST(CreateGroupPage, TheAnswerEmptiesThePicksAndReturnsToTheContacts) {
    CreateGroupFixture x;
    x.pick("u-1");
    x.directory().group_name_input()->setText(QStringLiteral("周末"));
    x.apply(std::make_unique<WorkerEvent::GroupCreated>(
        core::DirectoryEntry{.key = {"g-new", kGroupConversation}, .name = "周末"}));
    x.settle();
    EXPECT_TRUE(x.directory().new_group_selection.empty());
    EXPECT_EQ(x.directory().directory_page, directory_pages::kContacts);
    EXPECT_FALSE(x.visible<QWidget>("create-group-form"));
}

// The directory is loaded and not empty, but its one entry is a group. The note therefore has to
// depend on the filtered candidates and not on the number of entries.
TEST(CreateGroupPage, ADirectoryWithoutPersonsSaysSo) {
    CreateGroupFixture x({{.key = {"g-1", kGroupConversation}, .name = "项目组"}});
    EXPECT_EQ(x.visible<components::TextBlock>("create-group-empty")->text(), "暂无可添加的联系人");
    EXPECT_EQ(x.list().shown()->size(), 0u) << "groups are never candidates";
}

}  // namespace
}  // namespace mirvok::window::test
