# The check of a test process declared free of threads, over the fixture's suites: declared, a
# suite that starts nothing passes, and one that starts a thread or a child (waited for or left
# running) fails naming its suite and what it started; undeclared, the same suites pass.
# Run as: cmake -D PROGRAM=<the fixture program> -P thread_free_check_test.cmake
cmake_minimum_required(VERSION 3.25)
set(failures "")
foreach(case IN ITEMS
    "StartsNothing;declared;"
    "StartsAThread;declared;StartsAThread started a thread, but is declared free of threads"
    "StartsAChild;declared;StartsAChild started a child process, but is declared free of threads"
    "LeavesAChild;declared;LeavesAChild started a child process, but is declared free of threads"
    "StartsAThread;undeclared;"
    "StartsAChild;undeclared;"
    "LeavesAChild;undeclared;")
  list(GET case 0 suite)
  list(GET case 1 declared)
  list(GET case 2 expected)
  set(environment --unset=MIRVOK_THREAD_FREE)
  if(declared STREQUAL "declared")
    set(environment MIRVOK_THREAD_FREE=${suite})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${environment} ${PROGRAM} --gtest_filter=${suite}.*
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # Each case runs its suite's one test, so a filter that matched nothing does not pass.
  if(NOT output MATCHES "\\[  PASSED  \\] 1 test|\\[  FAILED  \\]")
    string(APPEND failures "${suite} (${declared}) ran no test:\n${output}\n")
  elseif(expected AND (result EQUAL 0 OR NOT output MATCHES "${expected}"))
    string(APPEND failures "${suite} (${declared}) was expected to fail with \"${expected}\":\n${output}\n")
  elseif(NOT expected AND NOT result EQUAL 0)
    string(APPEND failures "${suite} (${declared}) was expected to pass:\n${output}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
