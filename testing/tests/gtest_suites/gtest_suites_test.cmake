# The suite registration of cmake/gtest_suites.cmake over a GoogleTest listing with plain,
# value-parameterised and typed suites: suites share a test (one process filtering them), up to
# MIRVOK_SUITES_PER_TEST in their listed order, those declared free of threads only with one
# another; a test's time limit is the per-test limit times its tests and the other properties are
# as given; of a threaded program, every test labelled tsan but those of declared suites, which are
# told so through their environment; and a declared suite the program lacks refused.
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

# What a case registers: the tests added (name, program, filter), then their properties.
# An argument after the expected properties names the suites to run alone.
function(expect_suites properties threaded thread_free expected_added expected_seen)
  mirvok_write_gtest_suites(PROGRAM "${program}" NAME prog WORKING_DIRECTORY "${WORK}"
    PROPERTIES "${properties}" THREADED ${threaded} THREAD_FREE "${thread_free}"
    ALONE "${ARGN}" DISCOVERY_TIMEOUT 5 OUTPUT "${WORK}/tests.cmake")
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
  if(NOT added STREQUAL expected_added OR NOT seen STREQUAL expected_seen)
    message(FATAL_ERROR
      "registered:\n${added}${seen}\nexpected:\n${expected_added}${expected_seen}")
  endif()
endfunction()

set(all_four [=[
add prog:Plain+Modes/Conversations+Typed/0+Typed/1 W/listing.sh --gtest_filter=Plain.*:Modes/Conversations.*:Typed/0.*:Typed/1.*
]=])
expect_suites("LABELS;unit;TIMEOUT;7;ENVIRONMENT;A=1" OFF "" "${all_four}" [=[
set prog:Plain+Modes/Conversations+Typed/0+Typed/1 PROPERTIES WORKING_DIRECTORY W TIMEOUT 49 ENVIRONMENT A=1 LABELS unit
]=])
# A threaded program's suites: the declared ones share a test of their own, which keeps the given
# labels and adds to the given environment changes; with no labels given, it has none.
expect_suites("LABELS;unit;ENVIRONMENT_MODIFICATION;B=set:2" ON "Typed/0;Modes/Conversations" [=[
add prog:Plain+Typed/1 W/listing.sh --gtest_filter=Plain.*:Typed/1.*
add prog:Modes/Conversations+Typed/0 W/listing.sh --gtest_filter=Modes/Conversations.*:Typed/0.*
]=] [=[
set prog:Plain+Typed/1 PROPERTIES WORKING_DIRECTORY W TIMEOUT 1200 LABELS unit tsan ENVIRONMENT_MODIFICATION B=set:2
set prog:Modes/Conversations+Typed/0 PROPERTIES WORKING_DIRECTORY W TIMEOUT 900 LABELS unit ENVIRONMENT_MODIFICATION B=set:2 MIRVOK_THREAD_FREE=set:Modes/Conversations+Typed/0
]=])
# Two suites to a test at most.
set(MIRVOK_SUITES_PER_TEST 2)
expect_suites("" ON "Plain" [=[
add prog:Modes/Conversations+Typed/0 W/listing.sh --gtest_filter=Modes/Conversations.*:Typed/0.*
add prog:Typed/1 W/listing.sh --gtest_filter=Typed/1.*
add prog:Plain W/listing.sh --gtest_filter=Plain.*
]=] [=[
set prog:Modes/Conversations+Typed/0 PROPERTIES WORKING_DIRECTORY W TIMEOUT 900 LABELS tsan
set prog:Typed/1 PROPERTIES WORKING_DIRECTORY W TIMEOUT 300 LABELS tsan
set prog:Plain PROPERTIES WORKING_DIRECTORY W TIMEOUT 900 ENVIRONMENT_MODIFICATION MIRVOK_THREAD_FREE=set:Plain
]=])
set(MIRVOK_SUITES_PER_TEST 8)
# A suite run alone has a test of its own; the suites around it still share one.
expect_suites("LABELS;unit" OFF "" [=[
add prog:Modes/Conversations W/listing.sh --gtest_filter=Modes/Conversations.*
add prog:Plain+Typed/0+Typed/1 W/listing.sh --gtest_filter=Plain.*:Typed/0.*:Typed/1.*
]=] [=[
set prog:Modes/Conversations PROPERTIES WORKING_DIRECTORY W TIMEOUT 600 LABELS unit
set prog:Plain+Typed/0+Typed/1 PROPERTIES WORKING_DIRECTORY W TIMEOUT 1500 LABELS unit
]=] Modes/Conversations)

# A declared suite the program lacks (renamed, say) stops the listing with its name, among
# suites it has; so does a suite to run alone that it lacks.
foreach(case IN ITEMS
    "THREAD_FREE [==[Plain;Renamed]==];free of threads that it does not have: Renamed Call Stack"
    "ALONE [==[Plain;Renamed]==];has no suites Renamed to run alone Call Stack")
  list(GET case 0 lacking)
  list(GET case 1 refusal)
  file(WRITE "${WORK}/unknown.cmake" "
include([==[${CMAKE_CURRENT_LIST_DIR}/../../../cmake/gtest_suites.cmake]==])
mirvok_write_gtest_suites(PROGRAM [==[${program}]==] NAME prog WORKING_DIRECTORY [==[${WORK}]==]
  THREADED ON ${lacking} DISCOVERY_TIMEOUT 5
  OUTPUT [==[${WORK}/unknown_tests.cmake]==])
")
  execute_process(COMMAND ${CMAKE_COMMAND} -P "${WORK}/unknown.cmake"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  if(result EQUAL 0 OR NOT flat MATCHES "${refusal}" OR EXISTS "${WORK}/unknown_tests.cmake")
    message(FATAL_ERROR "a suite the program lacks was not refused (${result}):\n${output}")
  endif()
endforeach()

# Without a TIMEOUT among the properties, the test presets' 300 s is the per-test limit.
expect_suites("LABELS;gui" OFF "" "${all_four}" [=[
set prog:Plain+Modes/Conversations+Typed/0+Typed/1 PROPERTIES WORKING_DIRECTORY W TIMEOUT 2100 LABELS gui
]=])
file(REMOVE_RECURSE "${WORK}")
