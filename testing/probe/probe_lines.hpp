// The probe's two line forms. `read_request_line` turns one input line,
// {"request": NAME, "args": [...]}, into a request of that kind with its fields read in the
// kind's order, or into the probe's own "Shutdown"; anything else gives the text of the line's
// error. `event_line` writes one event as {"event": NAME, "kind": NUMBER, "fields": [...]},
// secret fields as "<secret>". Both walk the kinds' field lists: no kind has code of its own.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "std_compat/expected.hpp"
#include "testing/probe/read_arena.hpp"

// Declared only: the kinds and their field lists cost every source that parses them, and only
// the lines' own code needs them.
namespace mirvok::core {
class WorkerEvent;
class WorkerRequest;
}  // namespace mirvok::core

namespace mirvok::probe {

inline constexpr std::string_view kShutdownName = "Shutdown";

// A request to submit, or none for "Shutdown".
using ReadLine = expected<std::unique_ptr<core::WorkerRequest>, std::string>;

ReadLine read_request_line(std::string_view line, ReadArena& arena);

std::string event_line(const core::WorkerEvent& event);

// {"error": TEXT, "line": NUMBER}
std::string error_line(std::string_view text, std::size_t line_number);

}  // namespace mirvok::probe
