# The suite registration of cmake/gtest_suites.cmake over a GoogleTest listing with plain,
# value-parameterised and typed suites: one test per suite, each filtering its own suite, with a
# time limit of the per-test limit times its tests and the other properties as given.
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

function(expect_suites properties expected)
  mirvok_write_gtest_suites(PROGRAM "${program}" NAME prog WORKING_DIRECTORY "${WORK}"
    PROPERTIES "${properties}" DISCOVERY_TIMEOUT 5 OUTPUT "${WORK}/tests.cmake")
  # The written file, run with add_test and set_tests_properties recording what they are given.
  set(seen "")
  function(add_test name)
    list(JOIN ARGN " " joined)
    set(seen "${seen}add ${name} ${joined}\n" PARENT_SCOPE)
  endfunction()
  function(set_tests_properties name)
    list(JOIN ARGN " " joined)
    set(seen "${seen}set ${name} ${joined}\n" PARENT_SCOPE)
  endfunction()
  include("${WORK}/tests.cmake")
  string(REPLACE "${WORK}" "W" seen "${seen}")
  if(NOT seen STREQUAL expected)
    message(FATAL_ERROR "registered:\n${seen}\nexpected:\n${expected}")
  endif()
endfunction()

expect_suites("LABELS;unit;TIMEOUT;7;ENVIRONMENT;A=1" [=[
add prog:Plain W/listing.sh --gtest_filter=Plain.*
set prog:Plain PROPERTIES WORKING_DIRECTORY W TIMEOUT 21 LABELS unit ENVIRONMENT A=1
add prog:Modes/Conversations W/listing.sh --gtest_filter=Modes/Conversations.*
set prog:Modes/Conversations PROPERTIES WORKING_DIRECTORY W TIMEOUT 14 LABELS unit ENVIRONMENT A=1
add prog:Typed/0 W/listing.sh --gtest_filter=Typed/0.*
set prog:Typed/0 PROPERTIES WORKING_DIRECTORY W TIMEOUT 7 LABELS unit ENVIRONMENT A=1
add prog:Typed/1 W/listing.sh --gtest_filter=Typed/1.*
set prog:Typed/1 PROPERTIES WORKING_DIRECTORY W TIMEOUT 7 LABELS unit ENVIRONMENT A=1
]=])
# Without a TIMEOUT among the properties, the test presets' 300 s is the per-test limit.
expect_suites("LABELS;gui" [=[
add prog:Plain W/listing.sh --gtest_filter=Plain.*
set prog:Plain PROPERTIES WORKING_DIRECTORY W TIMEOUT 900 LABELS gui
add prog:Modes/Conversations W/listing.sh --gtest_filter=Modes/Conversations.*
set prog:Modes/Conversations PROPERTIES WORKING_DIRECTORY W TIMEOUT 600 LABELS gui
add prog:Typed/0 W/listing.sh --gtest_filter=Typed/0.*
set prog:Typed/0 PROPERTIES WORKING_DIRECTORY W TIMEOUT 300 LABELS gui
add prog:Typed/1 W/listing.sh --gtest_filter=Typed/1.*
set prog:Typed/1 PROPERTIES WORKING_DIRECTORY W TIMEOUT 300 LABELS gui
]=])
file(REMOVE_RECURSE "${WORK}")
