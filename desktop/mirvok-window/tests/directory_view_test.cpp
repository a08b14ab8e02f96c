// The contacts list's rules over one fixture directory: which entries match, their order with
// and without the last-online sort, the counted sections, the presence and the state texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvok-window/directory/directory_view.hpp"
#include "window_fixture.hpp"

namespace mirvok::window {
namespace {

using core::ContactPresence;
using core::DirectoryEntry;

// The kind in the key makes the entry a person; it decides the section and whether the entry is
// listed off the contacts page. Ids here start with "u" for persons in the shared fixture, which
// the counting in the first test relies on.
DirectoryEntry directory_person(std::string id, std::string name) {
    return DirectoryEntry{.key = {std::move(id), kPersonConversation}, .name = std::move(name)};
}
DirectoryEntry directory_group(std::string id, std::string name) {
    return DirectoryEntry{.key = {std::move(id), kGroupConversation}, .name = std::move(name)};
}

// Groups listed first and mixed case, so that neither the stored order nor a case-sensitive
// comparison can pass for the rules.
const std::vector<DirectoryEntry> kFixtureDirectory{
    directory_group("g1", "Alpha 群"), directory_person("u1", "zoe"),
    directory_person("u2", "Bob"),     directory_person("u3", "alice"),
    directory_group("g2", "讨论组"),   directory_person("u4", "ALICE2"),
    directory_person("u5", "carol"),   directory_person("u6", "Émile"),
};

// u4 and u6 have no record on purpose, to test where persons without presence go. The map is keyed
// by the same id that each record repeats.
const std::unordered_map<std::string, ContactPresence> kFixturePresence{
    {"u1", {"u1", true, 0}},     // zoe online
    {"u2", {"u2", false, 100}},  // Bob offline at 100
    {"u5", {"u5", false, 200}},  // carol offline at 200
    {"u3", {"u3", true, 0}},     // alice online
    {"g1", {"g1", true, 0}},     // a group never sorts by presence
};

// Turns positions into ids so that failures are readable. The positions are looked up in
// kFixtureDirectory, so only matches made from that directory may be passed.
std::vector<std::string> listed_ids(const DirectoryMatches& matches) {
    std::vector<std::string> out;
    for (const std::uint32_t position : matches.positions) {
        out.push_back(kFixtureDirectory[position].key.channel_id);
    }
    return out;
}

TEST(DirectoryViewTest, MatchesAndOrdersByTheRules) {
    struct Case {
        const char* what;
        std::uint8_t page;
        QString input;
        bool last_online;
        bool with_presence;
        std::vector<std::string> expected;
    };
    // By name, case is ignored but the accent is kept: "émile" comes after "zoe", as é sorts
    // behind z. With the last-online sort, alice and zoe are online and go by name, then carol
    // with 200 and Bob with 100, then ALICE2 and Émile, who have no record. Groups keep their name
    // order behind the persons, although g1 has a record.
    const std::vector<Case> cases{
        {"by name: persons then groups, case and accents folded",
         0,
         "",
         false,
         true,
         {"u3", "u4", "u2", "u5", "u1", "u6", "g1", "g2"}},
        {"last online: online by name, offline 200 before 100, no presence last",
         0,
         "",
         true,
         true,
         {"u3", "u1", "u5", "u2", "u4", "u6", "g1", "g2"}},
        {"last online with an empty map is the name order",
         0,
         "",
         true,
         false,
         {"u3", "u4", "u2", "u5", "u1", "u6", "g1", "g2"}},
        {"only spaces match all",
         0,
         "  \u3000 ",
         false,
         true,
         {"u3", "u4", "u2", "u5", "u1", "u6", "g1", "g2"}},
        {"an upper-case query finds lower-case names, a prefix first",
         0,
         " ALI ",
         false,
         true,
         {"u3", "u4"}},
        {"a query matches inside the name, groups too", 0, "群", false, true, {"g1"}},
        {"full case folding of the query", 0, "ÉMI", false, true, {"u6"}},
        {"the id is not searched", 0, "u1", false, true, {}},
        {"off the contacts page persons only and no presence",
         1,
         "",
         true,
         true,
         {"u3", "u4", "u2", "u5", "u1", "u6"}},
    };
    for (const Case& c : cases) {
        // The raw input is prepared first, as in the pane: outer spaces go, the wide U+3000
        // included, and case is folded, so " ALI " searches for "ali". match_directory() gets the
        // prepared query.
        const std::string query = directory_query(c.input);
        const std::unordered_map<std::string, ContactPresence> none;
        const DirectoryMatches matches = match_directory(
            kFixtureDirectory, c.with_presence ? kFixturePresence : none,
            MatchRules{.page = c.page, .query = query, .last_online_sort = c.last_online});
        EXPECT_EQ(listed_ids(matches), c.expected) << c.what;
        // The expected counts come from the ids: "u" marks a person, the rest are groups. A new
        // fixture entry must keep to these prefixes.
        std::size_t persons = 0;
        for (const std::string& id : c.expected) {
            persons += id.starts_with('u') ? 1 : 0;
        }
        EXPECT_EQ(matches.person_count, persons) << c.what;
        EXPECT_EQ(matches.group_count, c.expected.size() - persons) << c.what;
    }
}

// All three names are equal once case is ignored. The ids are stored as b, a, c, so breaking ties
// by id would give 1, 0, 2 and fail; only a stable order passes.
TEST(DirectoryViewTest, EqualKeysKeepTheStoredOrder) {
    const std::vector<DirectoryEntry> twins{directory_person("b", "same"),
                                            directory_person("a", "Same"),
                                            directory_person("c", "same")};
    const DirectoryMatches matches = match_directory(twins, {}, MatchRules{});
    EXPECT_EQ(matches.positions, (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(DirectoryViewTest, SectionsCarryTheirCountsUnlessCompact) {
    // Runs both steps on one set of entries, since the items refer to entries by position and not
    // by id. The default rules list persons and groups alike; compact matters only in the second
    // step.
    const auto items_for = [](std::vector<DirectoryEntry> entries, bool compact) {
        const DirectoryMatches matches = match_directory(entries, {}, MatchRules{});
        return directory_items(entries, matches, compact);
    };
    using I = DirectoryItem;
    struct Case {
        const char* what;
        std::vector<DirectoryEntry> entries;
        bool compact;
        std::vector<I> expected;
    };
    // For "both kinds" the stored order is g, p, q. Persons come first, so the header counts 2 and
    // is followed by positions 1 and 2, then a header with count 1 and position 0. A kind without
    // entries gets no header. Compact drops the headers but keeps persons before groups.
    const std::vector<Case> cases{
        {"empty", {}, false, {}},
        {"both kinds",
         {directory_group("g", "g"), directory_person("p", "p"), directory_person("q", "q")},
         false,
         {I{.header = true, .kind = 1, .count = 2}, I{.position = 1}, I{.position = 2},
          I{.header = true, .kind = 2, .count = 1}, I{.position = 0}}},
        {"groups only: one header",
         {directory_group("g", "g"), directory_group("h", "h")},
         false,
         {I{.header = true, .kind = 2, .count = 2}, I{.position = 0}, I{.position = 1}}},
        {"persons only: one header",
         {directory_person("p", "p")},
         false,
         {I{.header = true, .kind = 1, .count = 1}, I{.position = 0}}},
        {"compact: rows only",
         {directory_group("g", "g"), directory_person("p", "p")},
         true,
         {I{.position = 1}, I{.position = 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(items_for(c.entries, c.compact), c.expected) << c.what;
    }
}

TEST(DirectoryViewTest, PresenceTextsInLocalTime) {
    // In a POSIX zone string the sign is reversed: "CST-8" is eight hours ahead of UTC. Fixing it
    // keeps the expected texts the same on every machine.
    const window::test::ScopedTimeZone zone("CST-8");
    const ContactPresence online{"u", true, 0};
    const ContactPresence epoch{"u", false, 0};
    const ContactPresence later{"u", false, 1'700'000'000};
    // In seconds this lies beyond the year 14000, and the expected result is no text at all
    // instead of a date.
    const ContactPresence beyond{"u", false, 400'000'000'000};
    struct Case {
        const ContactPresence* presence;
        bool sort;
        std::optional<std::string> expected;
    };
    // Time 0 is a real moment, 08:00 in this zone, and not "unknown". 1'700'000'000 is 22:13:20
    // UTC on 14 November 2023, so local time is already the next day, and the seconds are cut. A
    // missing record gets a text only while the last-online sort is on; otherwise there is none.
    const std::vector<Case> cases{
        {&online, false, "在线"},
        {&epoch, false, "最近上线于 1970/01/01 08:00"},
        {&later, true, "最近上线于 2023/11/15 06:13"},
        {&beyond, false, std::nullopt},
        {nullptr, true, "暂无上线记录"},
        {nullptr, false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(presence_text(c.presence, c.sort), c.expected);
    }
}

TEST(DirectoryViewTest, StateLinesOfTheContactsPage) {
    using L = DirectoryStateLine;
    struct Case {
        std::uint8_t state;
        bool any;
        bool query_empty;
        bool compact;
        L expected;
    };
    // In state 2 an empty list says either that there are no entries or that the query matched
    // none. State 1 shows its line only when there are no rows, so rows stay undisturbed during a
    // reload. State 3 shows its line even above rows, and compact shows no line in either case
    // tested.
    const std::vector<Case> cases{
        {2, false, true, false, L::NoEntries}, {2, false, false, false, L::NoMatch},
        {2, true, true, false, L::None},       {1, false, true, false, L::Loading},
        {1, true, true, false, L::None},       {3, true, true, false, L::Failed},
        {3, false, true, false, L::Failed},    {0, false, true, false, L::None},
        {3, false, true, true, L::None},       {2, false, false, true, L::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(directory_state_line(c.state, c.any, c.query_empty, c.compact), c.expected)
            << int(c.state) << c.any << c.query_empty << c.compact;
    }
}

}  // namespace
}  // namespace mirvok::window
