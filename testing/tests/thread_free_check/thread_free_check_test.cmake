# The check of a test process declared free of threads, over the fixture's suites, one or two
# (<suite>+<suite>) to a process: declared, suites that start nothing pass, and a process where one
# starts a thread or a child (waited for or left running) fails naming its suites and what was
# started; undeclared, the same suites pass.
# Run as: cmake -D PROGRAM=<the fixture program> -P thread_free_check_test.cmake
cmake_minimum_required(VERSION 3.25)
set(declared_text "but these suites are declared free of threads")
set(failures "")
foreach(case IN ITEMS
    "StartsNothing;declared;"
    "StartsAThread;declared;StartsAThread: a test started a thread, ${declared_text}"
    "StartsAChild;declared;StartsAChild: a test started a child process, ${declared_text}"
    "LeavesAChild;declared;LeavesAChild: a test started a child process, ${declared_text}"
    "StartsNothing+StartsAThread;declared;StartsNothing\\+StartsAThread: a test started a thread"
    "StartsAThread;undeclared;"
    "StartsAChild;undeclared;"
    "LeavesAChild;undeclared;")
  list(GET case 0 suites)
  list(GET case 1 declared)
  list(GET case 2 expected)
  set(environment --unset=MIRVOK_THREAD_FREE)
  if(declared STREQUAL "declared")
    set(environment MIRVOK_THREAD_FREE=${suites})
  endif()
  string(REPLACE "+" ".*:" filter "${suites}.*")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${environment} ${PROGRAM} --gtest_filter=${filter}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # Each of the suites has one test, so a filter that matched less does not pass.
  string(REGEX MATCHALL "\\+" plus "${suites}")
  list(LENGTH plus count)
  math(EXPR count "${count} + 1")
  if(NOT output MATCHES "Running ${count} tests? from ${count} test suites?")
    string(APPEND failures "${suites} (${declared}) did not run its suites' ${count} tests:\n${output}\n")
  elseif(expected AND (result EQUAL 0 OR NOT output MATCHES "${expected}"))
    string(APPEND failures "${suites} (${declared}) was expected to fail with \"${expected}\":\n${output}\n")
  elseif(NOT expected AND NOT result EQUAL 0)
    string(APPEND failures "${suites} (${declared}) was expected to pass:\n${output}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
