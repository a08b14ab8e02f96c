// One page of a group's member list as the member pages and their pager show it, and the lowered
// member search text it is cut by.
//
// `filter_member_page` walks the list once: the members that match the query and are not
// blacklisted, then (only when `include_blacklisted`, for the group's owner and admins) the
// matching blacklisted ones, each part in list order; 64 make a page; the page shown is the one
// asked for, clamped to the last (0 when nothing is listed); the index asked for is not changed.
// Pure; UI thread.
#pragma once

#include <QString>

#include <cstddef>
#include <span>
#include <vector>

#include "mirvok-core/records/directory.hpp"

class QLineEdit;

namespace mirvok::window {

inline constexpr std::size_t kMembersPerPage = 64;

struct MemberPage {
    std::vector<const core::DirectoryEntry*> members;  // into the list, in page order
    std::size_t normal = 0;                            // matching members not blacklisted
    std::size_t blacklisted = 0;  // matching blacklisted members listed (0 unless included)
    std::size_t page = 0;         // the page shown
    std::size_t pages = 0;        // ceil((normal + blacklisted) / 64)
    std::size_t page_start() const { return page * kMembersPerPage; }
};

MemberPage filter_member_page(std::span<const core::DirectoryEntry> members,
                              const QString& lowered_query, bool include_blacklisted,
                              std::size_t requested_page);

// The member search input's text trimmed of white space and lower-cased.
QString member_query(const QLineEdit* input);

}  // namespace mirvok::window
