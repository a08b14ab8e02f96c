// Where this clone and its build tree lie, for tests that run the tree's programs, read the clone's
// files or leave pictures. The paths live in one small object of their own, compiled from a file
// the configure step writes, so that no other object holds a path of the clone and a compiler
// cache serves a clone at another path.
#pragma once

#include <filesystem>

namespace mirvok::testing {

// The clone's root folder.
std::filesystem::path source_dir();
// The build tree's root folder.
std::filesystem::path binary_dir();

// The tree's programs and libraries.
inline std::filesystem::path bin_dir() {
    return binary_dir() / "bin";
}

// The pictures and logs tests leave for a reader, beside the tree's programs.
inline std::filesystem::path artifacts_dir() {
    return binary_dir() / "artifacts";
}

// The widget gallery's pictures.
inline std::filesystem::path gallery_dir() {
    return binary_dir() / "gallery";
}

}  // namespace mirvok::testing
