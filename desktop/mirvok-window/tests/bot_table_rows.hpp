// Bot table rows the table tests build: `count` rows of `columns` cells named
// "{prefix}{row}/{column}", the first a header row when `header` is set.
#pragma once

#include <string>

#include "mirvok/message_detail.hpp"

namespace mirvok::window::test {

inline TableRows bot_table_rows(std::size_t count, bool header, std::size_t columns,
                                const std::string& prefix) {
    TableRows rows;
    for (std::size_t r = 0; r < count; ++r) {
        TableRow row;
        for (std::size_t c = 0; c < columns; ++c) {
            row.push_back({prefix + std::to_string(r) + "/" + std::to_string(c), header && r == 0});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace mirvok::window::test
