// The sanitizers' options of this test process, handed to a program it starts with an
// environment of its own, so that the program reads the same suppressions and fails the same way.
#pragma once

#include <cstdlib>
#include <map>
#include <string>

namespace mirvok::testing {

inline void pass_sanitizer_options(std::map<std::string, std::string>& env) {
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            env[name] = value;
        }
    }
}

}  // namespace mirvok::testing
