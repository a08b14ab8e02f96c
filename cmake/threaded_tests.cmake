# Test programs that start threads also run under ThreadSanitizer: the tsan tree builds the one
# target mirvok-tsan-tests, and the tsan test preset runs the tests labelled tsan.
add_custom_target(mirvok-tsan-tests)

# mirvok_threaded_tests(<program> [TESTS <test>...])
# Adds the program to mirvok-tsan-tests and labels tsan the tests named, or without TESTS every
# test of the calling folder: discovery keeps only the first label given to gtest_discover_tests,
# so the folder's label carries it. Another program of that folder, unbuilt under tsan, registers
# a placeholder <program>_NOT_BUILT, which the tsan test preset leaves out by name.
function(mirvok_threaded_tests program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" TESTS)
  add_dependencies(mirvok-tsan-tests ${program})
  if(arg_TESTS)
    set_property(TEST ${arg_TESTS} APPEND PROPERTY LABELS tsan)
  else()
    set_property(DIRECTORY PROPERTY LABELS tsan)
  endif()
endfunction()
