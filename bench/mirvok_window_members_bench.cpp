// A 10,000-member group (CJK and Latin names, a tenth of them managers, fifty blacklisted), part
// of mirvok-window-bench: one member search keystroke as the "群成员" window makes it (the page
// cut of the whole list and its 64 rows bound again) against a raw scan that lower-cases every
// name and looks for the same text in it.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/groups/member_pages.hpp"
#include "mirvok-window/groups/member_rows.hpp"
#include "mirvok-window/main_window.hpp"
#include "testing/fake_worker.hpp"

namespace {

// A shared rig holds the member records and a row widget, and its keystroke method runs the whole
// path: a page is cut from the records for a query, then the rows are synced from that page. The
// search benchmark times that path, while the baseline only reads the records and leaves the
// widget alone. The records stay fixed once the rig is built; the rows change with each query, so
// the search benchmark ends by clearing its own.
constexpr std::size_t kMemberPageBenchMembers = 10'000;
constexpr std::size_t kBlacklistedEvery = 200;
const QString kMemberQuery = QStringLiteral("王");

struct MembersRig {
    std::shared_ptr<mirvok::testing::FakeWorkerFactory> fake =
        std::make_shared<mirvok::testing::FakeWorkerFactory>();
    mirvok::window::MainWindow window;
    std::vector<mirvok::core::DirectoryEntry> members;
    std::unique_ptr<mirvok::window::GroupMemberRows> rows;

    MembersRig() {
        auto factory =
            std::make_shared<const mirvok::window::WorkerFactory>([f = fake] { return (*f)(); });
        window.install_chat(std::make_unique<mirvok::window::ChatWindow>(window, factory, false));
        static const char* const kNames[] = {"张伟",  "Abby Chen", "李娜",    "Gabriel", "王芳",
                                             "Émile", "刘洋",      "bob lee", "陈静",    "Nina"};
        for (std::size_t i = 0; i < kMemberPageBenchMembers; ++i) {
            mirvok::core::DirectoryEntry member;
            member.key = ConversationKey{"u" + std::to_string(i), mirvok::kPersonConversation};
            // 7919 shares no factor with 10,000, so each number from 0 to 9999 appears once, in
            // scattered order: i = 4 gives 31,676 % 10,000, hence "王芳 1676". Only names with i %
            // 10 == 4 hold the query's character, 1,000 in all.
            member.name = std::string(kNames[i % 10]) + " " + std::to_string(i * 7919 % 10'000);
            member.role = i == 0        ? mirvok::core::kGroupRoleOwner
                          : i % 10 == 1 ? mirvok::core::kGroupRoleAdministrator
                                        : mirvok::core::kGroupRoleMember;
            // Picks i = 7, 207 and so on up to 9807: 50 members, each with "bob lee" in the name,
            // so the query matches none of their names.
            member.suspended = i % kBlacklistedEvery == 7;
            member.mute_until = i % 17 == 0 ? 1'800'000'000 : 0;
            members.push_back(std::move(member));
        }
        rows = std::make_unique<mirvok::window::GroupMemberRows>(window.chat()->avatars(), nullptr);
        rows->resize(360, 4000);
        rows->show();
        keystroke(QString());
        QCoreApplication::processEvents();
    }
    std::size_t keystroke(const QString& query) {
        const mirvok::window::MemberPage page =
            mirvok::window::filter_member_page(members, query, true, 0);
        rows->sync(page.members, page.page_start(), page.normal, 1'700'000'000);
        return page.normal + page.blacklisted;
    }
};

MembersRig& members_rig() {
    // Built on the first call, from inside a benchmark, because Qt widgets need a QApplication
    // first. It is never deleted, so no widget is destroyed at exit after the application.
    static MembersRig* shared = new MembersRig();
    return *shared;
}

void BM_MemberSearchKeystroke(benchmark::State& state) {
    MembersRig& r = members_rig();
    std::size_t listed = 0;
    for (auto _ : state) {
        listed = r.keystroke(kMemberQuery);
        benchmark::DoNotOptimize(listed);
    }
    state.counters["listed"] = static_cast<double>(listed);
    // Read before the query is cleared below, or it would count the rows of the unfiltered list.
    state.counters["rows"] = static_cast<double>(r.rows->shown());
    r.keystroke(QString());
}
BENCHMARK(BM_MemberSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every name lower-cased and searched for the same text.
void BM_MemberNamesScanBaseline(benchmark::State& state) {
    MembersRig& r = members_rig();
    for (auto _ : state) {
        std::size_t found = 0;
        for (const mirvok::core::DirectoryEntry& member : r.members) {
            found += QString::fromStdString(member.name).toLower().contains(kMemberQuery) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_MemberNamesScanBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
