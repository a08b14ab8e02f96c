# Test programs that start threads also run under ThreadSanitizer: the tsan tree builds the one
# target mirvok-tsan-tests, and the tsan test preset runs the tests labelled tsan.
add_custom_target(mirvok-tsan-tests)
include(${CMAKE_CURRENT_LIST_DIR}/thread_free_suites.cmake)

# mirvok_threaded_tests(<program> [TESTS <test>...])
# Adds the program to mirvok-tsan-tests and labels tsan the tests named. Without TESTS, a program
# registered by mirvok_gtest_suites has each suite labelled but those declared free of threads
# (cmake/thread_free_suites.cmake); any other program labels every test of the calling folder:
# discovery keeps only the first label given to gtest_discover_tests, so the folder's label
# carries it. Another program of that folder, unbuilt under tsan, registers a placeholder
# <program>_NOT_BUILT, which the tsan test preset leaves out by name.
function(mirvok_threaded_tests program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" TESTS)
  add_dependencies(mirvok-tsan-tests ${program})
  if(arg_TESTS)
    set_property(TEST ${arg_TESTS} APPEND PROPERTY LABELS tsan)
  else()
    set_property(TARGET ${program} PROPERTY MIRVOK_THREADED ON)
    # Decided once the folder is read, whichever of the two calls comes first.
    cmake_language(EVAL CODE
      "cmake_language(DEFER CALL mirvok_label_threaded_folder [==[${program}]==])")
  endif()
endfunction()

function(mirvok_label_threaded_folder program)
  get_property(by_suite TARGET ${program} PROPERTY MIRVOK_GTEST_SUITES)
  if(NOT by_suite)
    set_property(DIRECTORY PROPERTY LABELS tsan)
  endif()
endfunction()
