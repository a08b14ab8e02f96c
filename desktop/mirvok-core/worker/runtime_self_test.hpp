// The "--check-runtime" self-test: binds both libraries beside the program with the worker's own
// binders (libtazu.so, then libtazu-client.so), opens a store on ":memory:" in protected mode
// and closes it, then releases the store library and the real-time library in that order. It
// starts no thread, window or connection and writes no file of its own.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kCheckRuntimeSwitch = "--check-runtime";
inline constexpr std::string_view kRuntimeFailurePrefix = "Unable to load the native SDK: ";

// Success, or the binder's text, the platform's text for the program's own path, or
// "libtazu-client.so: SDK 存储初始化失败 (<code>)" when the store did not open with a handle.
expected<void, std::string> run_runtime_self_test();

// For the program's start, before anything else: when the first argument after the program path
// is "--check-runtime" (no other position counts), runs the test and gives the exit code, 0 or 1,
// having written a failure's line to standard error; otherwise none.
std::optional<int> run_check_runtime_switch(std::span<const char* const> argv);

}  // namespace mirvok::core
