// Walking every row of a cache query: the history mirror reads id lists, pending conversations
// and import rows this way. `each` takes a Row and returns expected<void, E>; the first
// failure (of the query or of `each`) stops the walk, and the statement is reset at the end.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/cache/value.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::core::sdk_migration {

template <class Each>
expected<void, cache::Error> for_each_row(cache::Statement& statement,
                                          std::initializer_list<cache::Value> values, Each&& each) {
    if (auto bound = statement.bind(values); !bound) {
        return unexpected(std::move(bound.error()));
    }
    while (true) {
        auto more = statement.step();
        if (!more) {
            statement.reset();
            return unexpected(std::move(more.error()));
        }
        if (!*more) {
            statement.reset();
            return {};
        }
        if (auto done = each(statement.row()); !done) {
            statement.reset();
            return done;
        }
    }
}

// The first column of every row as a text.
inline expected<std::vector<std::string>, cache::Error> text_column(
    cache::Statement& statement, std::initializer_list<cache::Value> values) {
    std::vector<std::string> texts;
    auto walked =
        for_each_row(statement, values, [&](const cache::Row& row) -> expected<void, cache::Error> {
            auto text = row.get<std::string>(0);
            if (!text) {
                return unexpected(std::move(text.error()));
            }
            texts.push_back(std::move(*text));
            return {};
        });
    if (!walked) {
        return unexpected(std::move(walked.error()));
    }
    return texts;
}

// The conversation of a row whose first two columns are channel and kind.
inline expected<ConversationKey, cache::Error> conversation_columns(const cache::Row& row) {
    auto channel = row.get<std::string>(0);
    if (!channel) {
        return unexpected(std::move(channel.error()));
    }
    auto kind = row.get<std::uint8_t>(1);
    if (!kind) {
        return unexpected(std::move(kind.error()));
    }
    return ConversationKey{std::move(*channel), *kind};
}

// The conversation and the third column of such a row.
template <class T>
expected<std::pair<ConversationKey, T>, cache::Error> conversation_row(const cache::Row& row) {
    auto key = conversation_columns(row);
    if (!key) {
        return unexpected(std::move(key.error()));
    }
    auto third = row.get<T>(2);
    if (!third) {
        return unexpected(std::move(third.error()));
    }
    return std::pair<ConversationKey, T>(std::move(*key), std::move(*third));
}

}  // namespace mirvok::core::sdk_migration
