/*
 * Turns a command's number into its name and prints commands by that name alone. The names, the
 * checks and the printers for single structs expand from one list, while the number comes from the
 * variant's index, so the build compares the two orders.
 */
#include "mirvok-core/vocabulary/realtime_command.hpp"

#include <array>
#include <ostream>

namespace mirvok::core {

namespace {

constexpr std::array<std::string_view, kRealtimeCommandCount> kCommandNames{
#define MIRVOK_COMMAND_NAME(number, name) #name,
    MIRVOK_REALTIME_COMMANDS(MIRVOK_COMMAND_NAME)
#undef MIRVOK_COMMAND_NAME
};

static_assert(kRealtimeCommandCount == 21);
// Ties list to variant: entry 3, SwitchLine, must be alternative 3, or commands would print under
// another's name.
#define MIRVOK_COMMAND_CHECK(number, name)                                                     \
    static_assert(std::is_same_v<std::variant_alternative_t<number, RealtimeCommand::Variant>, \
                                 RealtimeCommand::name>,                                       \
                  #name " sits at its number");
MIRVOK_REALTIME_COMMANDS(MIRVOK_COMMAND_CHECK)
#undef MIRVOK_COMMAND_CHECK

}  // namespace

// A number of 21 or more gives "Unknown", as does the index of a variant left valueless by an
// exception.
std::string_view command_name(std::size_t number) {
    return number < kCommandNames.size() ? kCommandNames[number] : std::string_view("Unknown");
}

void PrintTo(const RealtimeCommand& command, std::ostream* os) {
    *os << "RealtimeCommand::" << command_name(command.number());
}

#define MIRVOK_COMMAND_PRINTER(number, name)                       \
    void PrintTo(const RealtimeCommand::name&, std::ostream* os) { \
        *os << "RealtimeCommand::" << command_name(number);        \
    }
MIRVOK_REALTIME_COMMANDS(MIRVOK_COMMAND_PRINTER)
#undef MIRVOK_COMMAND_PRINTER

}  // namespace mirvok::core
