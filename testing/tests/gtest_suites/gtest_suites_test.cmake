# The suite registration of cmake/gtest_suites.cmake over a GoogleTest listing with plain,
# value-parameterised and typed suites: one test per suite, each filtering its own suite, with a
# time limit of the per-test limit times its tests and the other properties as given; of a
# threaded program, every suite labelled tsan but those declared free of threads, which are told
# so through their environment; and a declared suite the program lacks refused.
# Run as: cmake -D WORK=<folder> -P gtest_suites_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/gtest_suites.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(program "${WORK}/listing.sh")
file(WRITE "${program}" [=[#!/bin/sh
[ "$1" = --gtest_list_tests ] || exit 2
cat <<'LIST'
Running main() from ./googletest/src/gtest_main.cc
Plain.
  One
  Two
  Three
Modes/Conversations.
  AFailedSnapshot/Plain  # GetParam() = false
  AFailedSnapshot/Protected  # GetParam() = true
Typed/0.  # TypeParam = int
  Works
Typed/1.  # TypeParam = std::pair<int; long>
  Works
LIST
]=])
file(CHMOD "${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# Every case registers the same commands, one test per suite that filters its own suite; what
# each case expects is the properties of those tests.
set(commands [=[
add prog:Plain W/listing.sh --gtest_filter=Plain.*
add prog:Modes/Conversations W/listing.sh --gtest_filter=Modes/Conversations.*
add prog:Typed/0 W/listing.sh --gtest_filter=Typed/0.*
add prog:Typed/1 W/listing.sh --gtest_filter=Typed/1.*
]=])
function(expect_suites properties threaded thread_free expected)
  mirvok_write_gtest_suites(PROGRAM "${program}" NAME prog WORKING_DIRECTORY "${WORK}"
    PROPERTIES "${properties}" THREADED ${threaded} THREAD_FREE "${thread_free}"
    DISCOVERY_TIMEOUT 5 OUTPUT "${WORK}/tests.cmake")
  # The written file, run with add_test and set_tests_properties recording what they are given.
  set(added "")
  set(seen "")
  function(add_test name)
    list(JOIN ARGN " " joined)
    set(added "${added}add ${name} ${joined}\n" PARENT_SCOPE)
  endfunction()
  function(set_tests_properties name)
    list(JOIN ARGN " " joined)
    set(seen "${seen}set ${name} ${joined}\n" PARENT_SCOPE)
  endfunction()
  include("${WORK}/tests.cmake")
  string(REPLACE "${WORK}" "W" added "${added}")
  string(REPLACE "${WORK}" "W" seen "${seen}")
  if(NOT added STREQUAL commands OR NOT seen STREQUAL expected)
    message(FATAL_ERROR "registered:\n${added}${seen}\nexpected:\n${commands}${expected}")
  endif()
endfunction()

expect_suites("LABELS;unit;TIMEOUT;7;ENVIRONMENT;A=1" OFF "" [=[
set prog:Plain PROPERTIES WORKING_DIRECTORY W TIMEOUT 21 ENVIRONMENT A=1 LABELS unit
set prog:Modes/Conversations PROPERTIES WORKING_DIRECTORY W TIMEOUT 14 ENVIRONMENT A=1 LABELS unit
set prog:Typed/0 PROPERTIES WORKING_DIRECTORY W TIMEOUT 7 ENVIRONMENT A=1 LABELS unit
set prog:Typed/1 PROPERTIES WORKING_DIRECTORY W TIMEOUT 7 ENVIRONMENT A=1 LABELS unit
]=])
# A threaded program's suites: the declared ones keep the given labels and add to the given
# environment changes; with no labels given, a declared suite has none.
expect_suites("LABELS;unit;ENVIRONMENT_MODIFICATION;B=set:2" ON "Typed/0;Modes/Conversations" [=[
set prog:Plain PROPERTIES WORKING_DIRECTORY W TIMEOUT 900 LABELS unit tsan ENVIRONMENT_MODIFICATION B=set:2
set prog:Modes/Conversations PROPERTIES WORKING_DIRECTORY W TIMEOUT 600 LABELS unit ENVIRONMENT_MODIFICATION B=set:2 MIRVOK_THREAD_FREE=set:Modes/Conversations
set prog:Typed/0 PROPERTIES WORKING_DIRECTORY W TIMEOUT 300 LABELS unit ENVIRONMENT_MODIFICATION B=set:2 MIRVOK_THREAD_FREE=set:Typed/0
set prog:Typed/1 PROPERTIES WORKING_DIRECTORY W TIMEOUT 300 LABELS unit tsan ENVIRONMENT_MODIFICATION B=set:2
]=])
expect_suites("" ON "Plain" [=[
set prog:Plain PROPERTIES WORKING_DIRECTORY W TIMEOUT 900 ENVIRONMENT_MODIFICATION MIRVOK_THREAD_FREE=set:Plain
set prog:Modes/Conversations PROPERTIES WORKING_DIRECTORY W TIMEOUT 600 LABELS tsan
set prog:Typed/0 PROPERTIES WORKING_DIRECTORY W TIMEOUT 300 LABELS tsan
set prog:Typed/1 PROPERTIES WORKING_DIRECTORY W TIMEOUT 300 LABELS tsan
]=])

# A declared suite the program lacks (renamed, say) stops the listing with its name, among
# suites it has.
file(WRITE "${WORK}/unknown.cmake" "
include([==[${CMAKE_CURRENT_LIST_DIR}/../../../cmake/gtest_suites.cmake]==])
mirvok_write_gtest_suites(PROGRAM [==[${program}]==] NAME prog WORKING_DIRECTORY [==[${WORK}]==]
  THREADED ON THREAD_FREE [==[Plain;Renamed]==] DISCOVERY_TIMEOUT 5
  OUTPUT [==[${WORK}/unknown_tests.cmake]==])
")
execute_process(COMMAND ${CMAKE_COMMAND} -P "${WORK}/unknown.cmake"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "[ \n]+" " " flat "${output}")
if(result EQUAL 0 OR NOT flat MATCHES "free of threads that it does not have: Renamed Call Stack"
   OR EXISTS "${WORK}/unknown_tests.cmake")
  message(FATAL_ERROR "a declared suite the program lacks was not refused (${result}):\n${output}")
endif()

# Without a TIMEOUT among the properties, the test presets' 300 s is the per-test limit.
expect_suites("LABELS;gui" OFF "" [=[
set prog:Plain PROPERTIES WORKING_DIRECTORY W TIMEOUT 900 LABELS gui
set prog:Modes/Conversations PROPERTIES WORKING_DIRECTORY W TIMEOUT 600 LABELS gui
set prog:Typed/0 PROPERTIES WORKING_DIRECTORY W TIMEOUT 300 LABELS gui
set prog:Typed/1 PROPERTIES WORKING_DIRECTORY W TIMEOUT 300 LABELS gui
]=])
file(REMOVE_RECURSE "${WORK}")
