// A program that starts as mirvok-desktop does, for the self-test's tests: the "--check-runtime"
// switch first, and nothing else.
#include <span>

#include "mirvok-core/worker/runtime_self_test.hpp"

int main(int argc, char** argv) {
    const std::span<const char* const> args(argv, static_cast<std::size_t>(argc));
    if (const auto code = mirvok::core::run_check_runtime_switch(args)) {
        return *code;
    }
    return 0;
}
