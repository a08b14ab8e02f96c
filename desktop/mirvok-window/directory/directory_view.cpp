/*
 * Holds the contacts list's rules apart from any widget: filtering, ordering, sectioning and the
 * wording of presence and load state. `match_directory` reduces the entries to sorted positions
 * plus a count per section, and `directory_items` turns these into rows with headers. Both need
 * the same entries, since positions are indexes into them, and the headers rely on the sort
 * putting persons before groups.
 */
#include "mirvok-window/directory/directory_view.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "mirvok-window/chat/conversation_list.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {
namespace {

// Lowers through `QString` so that letters beyond ASCII are covered too. `match_directory`
// compares bytes, so its query has to be in the same lowered form.
std::string lowered_display_name(std::string_view name) {
    const QByteArray bytes = qtext(name).toLower().toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

std::string directory_query(const QString& input) {
    const QByteArray bytes = conversation_filter_text(input).toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Compares kind, then known before unknown presence, online before offline, latest `last_offline`,
// name and finally position. Among persons, online "zoe", "bob" offline since 200, "al" offline
// since 100 and "abe" without a record sort in just that order.
bool directory_key_before(const DirectorySortKey& a, const DirectorySortKey& b) {
    if (a.kind != b.kind) {
        return a.kind < b.kind;
    }
    if (a.presence.has_value() != b.presence.has_value()) {
        return a.presence.has_value();
    }
    if (a.presence) {
        if (a.presence->online != b.presence->online) {
            return a.presence->online;
        }
        // The offline time counts only when both are offline; two online persons go on to the
        // name.
        if (!a.presence->online && a.presence->last_offline != b.presence->last_offline) {
            return a.presence->last_offline > b.presence->last_offline;
        }
    }
    // char_traits<char> compares as unsigned bytes, a prefix first: UTF-8 byte order.
    if (const int names = a.name.compare(b.name); names != 0) {
        return names < 0;
    }
    // Positions differ between entries, so equal names still get a fixed order.
    return a.position < b.position;
}

DirectoryMatches match_directory(
    std::span<const core::DirectoryEntry> entries,
    const std::unordered_map<std::string, core::ContactPresence>& presence,
    const MatchRules& rules) {
    const bool contacts_page = rules.page == directory_pages::kContacts;
    // With no presence data at all the keys carry none, and the order falls back to the name.
    const bool by_presence = contacts_page && rules.last_online_sort && !presence.empty();
    std::vector<DirectorySortKey> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const core::DirectoryEntry& entry = entries[i];
        const bool person = entry.key.kind == kPersonConversation;
        // Pages other than contacts list persons only.
        if (!contacts_page && !person) {
            continue;
        }
        std::string name = lowered_display_name(entry.name);
        // Matches the query anywhere in the name; an empty query keeps every entry.
        if (!rules.query.empty() && name.find(rules.query) == std::string::npos) {
            continue;
        }
        DirectorySortKey key{.kind = entry.key.kind,
                             .presence = std::nullopt,
                             .name = std::move(name),
                             .position = static_cast<std::uint32_t>(i)};
        if (by_presence && person) {
            if (const auto found = presence.find(entry.key.channel_id); found != presence.end()) {
                key.presence = PresenceKey{found->second.online, found->second.last_offline};
            }
        }
        keys.push_back(std::move(key));
    }
    if (keys.size() > 1) {
        std::ranges::stable_sort(keys, directory_key_before);
    }
    DirectoryMatches out;
    out.positions.reserve(keys.size());
    for (const DirectorySortKey& key : keys) {
        out.positions.push_back(key.position);
        (key.kind == kPersonConversation ? out.person_count : out.group_count) += 1;
    }
    return out;
}

// Headers go before the first row and where the persons end. Two persons and one group give
// header, person, person, header, group. Without persons both tests hold at row 0 and add a single
// group header; without groups the second position is never reached.
std::vector<DirectoryItem> directory_items(std::span<const core::DirectoryEntry> entries,
                                           const DirectoryMatches& matches, bool compact) {
    std::vector<DirectoryItem> items;
    items.reserve(matches.positions.size() + (compact ? 0 : 2));
    for (std::size_t n = 0; n < matches.positions.size(); ++n) {
        const std::uint32_t position = matches.positions[n];
        if (!compact && (n == 0 || n == matches.person_count)) {
            const bool person = entries[position].key.kind == kPersonConversation;
            items.push_back(
                DirectoryItem{.header = true,
                              .kind = person ? kPersonConversation : kGroupConversation,
                              .count = person ? matches.person_count : matches.group_count});
        }
        items.push_back(DirectoryItem{.position = position});
    }
    return items;
}

// A person without a record gets a text only while sorting by last online, and a time that can't
// be converted gives none.
std::optional<std::string> presence_text(const core::ContactPresence* presence,
                                         bool last_online_sort) {
    if (!presence) {
        return last_online_sort ? std::optional<std::string>(kNoPresenceText) : std::nullopt;
    }
    if (presence->online) {
        return std::string(kOnlineText);
    }
    const std::optional<std::tm> local = local_time(presence->last_offline);
    if (!local) {
        return std::nullopt;
    }
    // `tm_year` counts from 1900 and `tm_mon` from 0, so 100 and 0 print as "2000/01".
    return fmt::format("{}{:04}/{:02}/{:02} {:02}:{:02}", kLastOnlinePrefix, local->tm_year + 1900,
                       local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min);
}

// Existing rows suppress the loading and empty lines, but state 3 reports failure even above rows.
// State 2 without a match gives `NoEntries` for an empty query and `NoMatch` otherwise.
DirectoryStateLine directory_state_line(std::uint8_t load_state, bool any_match, bool query_empty,
                                        bool compact) {
    if (compact) {
        return DirectoryStateLine::None;
    }
    switch (load_state) {
        case 2:
            return any_match     ? DirectoryStateLine::None
                   : query_empty ? DirectoryStateLine::NoEntries
                                 : DirectoryStateLine::NoMatch;
        case 1:
            return any_match ? DirectoryStateLine::None : DirectoryStateLine::Loading;
        case 3:
            return DirectoryStateLine::Failed;
        default:
            return DirectoryStateLine::None;
    }
}

// The kind comes first, so a person and a group with the same channel id get different texts.
QString directory_key_text(const ConversationKey& key) {
    return QString::number(key.kind) + QLatin1Char(':') + qtext(key.channel_id);
}

}  // namespace mirvok::window
