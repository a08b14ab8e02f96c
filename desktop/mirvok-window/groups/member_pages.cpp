/*
 * Cuts one page out of a member list by collecting positions first and taking pointers only for
 * the page shown.
 */
#include "mirvok-window/groups/member_pages.hpp"

#include <QLineEdit>

#include <algorithm>
#include <cstdint>

#include "mirvok-window/view_collectors.hpp"

namespace mirvok::window {

// The result points into `members`, so that list must stay unchanged while the page is in use.
MemberPage filter_member_page(std::span<const core::DirectoryEntry> members,
                              const QString& lowered_query, bool include_blacklisted,
                              std::size_t requested_page) {
    // Positions of the listed members, normal ones first: each member is matched once.
    std::vector<std::uint32_t> normal;
    std::vector<std::uint32_t> blacklisted;
    for (std::uint32_t i = 0; i < members.size(); ++i) {
        const core::DirectoryEntry& member = members[i];
        if ((!member.suspended || include_blacklisted) &&
            member_matches_filter(member, lowered_query)) {
            (member.suspended ? blacklisted : normal).push_back(i);
        }
    }
    MemberPage page;
    page.normal = normal.size();
    page.blacklisted = blacklisted.size();
    const std::size_t listed = page.normal + page.blacklisted;
    // Rounds up: 135 listed give (135 + 63) / 64 = 3 pages.
    page.pages = (listed + kMembersPerPage - 1) / kMembersPerPage;
    // With no pages, the unsigned `pages - 1` would wrap, hence the 0.
    page.page = std::min(requested_page, page.pages == 0 ? 0 : page.pages - 1);
    const std::size_t end = std::min(listed, page.page_start() + kMembersPerPage);
    for (std::size_t at = page.page_start(); at < end; ++at) {
        // Positions continue from one part into the other: after 130 normal members, position 132
        // is `blacklisted[2]`.
        const std::uint32_t index =
            at < normal.size() ? normal[at] : blacklisted[at - normal.size()];
        page.members.push_back(&members[index]);
    }
    return page;
}

QString member_query(const QLineEdit* input) {
    return input == nullptr ? QString() : input->text().trimmed().toLower();
}

}  // namespace mirvok::window
