# mirvok_gtest_suites(<program> [PROPERTIES <name> <value>...] [DISCOVERY_TIMEOUT <seconds>])
# Registers one test per GoogleTest suite of <program>, named <program>:<suite>, that runs the
# suite's tests in one process (--gtest_filter=<suite>.*). A test process of a sanitized program
# costs a fifth of a CPU-second before its first test (loading a hundred and more libraries,
# the sanitizer's start and its leak check at exit), which one test each paid thousands of times
# over. GoogleTest's output names every test it runs and each failing one. The suites are listed
# when ctest starts, as the program is then: listed beside parallel links under a sanitizer, a
# program can overrun the listing's time limit. The properties apply to each suite; a TIMEOUT
# among them, or the test presets' 300 s, is per test: a suite gets it once for each of its
# tests. When the program is not built, the placeholder <program>_NOT_BUILT stands for it.
# Of a threaded program (mirvok_threaded_tests), each suite is labelled tsan too, but one declared
# free of threads (cmake/thread_free_suites.cmake), whose test process checks that it starts none.
#
# Tests that skip themselves report it in the suite's output; the suite passes when none fails.
function(mirvok_gtest_suites program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DISCOVERY_TIMEOUT" "PROPERTIES")
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 5)
  endif()
  set_property(TARGET ${program} PROPERTY MIRVOK_GTEST_SUITES ON)
  set(thread_free ${MIRVOK_THREAD_FREE_SUITES_${program}})
  if(thread_free)
    target_link_libraries(${program} PRIVATE mirvok-thread-free-check)
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${program}_suites")
  set(tests_file "${base}_tests.cmake")
  string(CONCAT content
    "if(EXISTS \"$<TARGET_FILE:${program}>\")\n"
    "  if(NOT EXISTS \"${tests_file}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${program}>\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include(\"${MIRVOK_GTEST_SUITES_SCRIPT}\")\n"
    "    mirvok_write_gtest_suites(\n"
    "      PROGRAM [==[$<TARGET_FILE:${program}>]==]\n"
    "      NAME [==[${program}]==]\n"
    "      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      PROPERTIES [==[${arg_PROPERTIES}]==]\n"
    "      THREADED $<BOOL:$<TARGET_PROPERTY:${program},MIRVOK_THREADED>>\n"
    "      THREAD_FREE [==[${thread_free}]==]\n"
    "      DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT}\n"
    "      OUTPUT [==[${tests_file}]==])\n"
    "  endif()\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${program}_NOT_BUILT ${program}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
set(MIRVOK_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# Run by ctest: lists the program's suites and writes the tests file that registers them.
function(mirvok_write_gtest_suites)
  # ARGN expanded: the properties, given as one bracketed list, become one argument each.
  cmake_parse_arguments(arg "" "PROGRAM;NAME;WORKING_DIRECTORY;DISCOVERY_TIMEOUT;OUTPUT;THREADED"
    "PROPERTIES;THREAD_FREE" ${ARGN})
  execute_process(COMMAND "${arg_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}"
    TIMEOUT ${arg_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${arg_PROGRAM} --gtest_list_tests failed (${result}):\n${listing}${errors}")
  endif()

  # The per-test time limit, taken out of the properties: a suite's is that times its tests. The
  # labels and environment changes are taken out too: a suite may add its own.
  set(properties ${arg_PROPERTIES})
  mirvok_take_test_property(properties TIMEOUT per_test_timeout)
  if(NOT per_test_timeout)
    set(per_test_timeout 300)
  endif()
  mirvok_take_test_property(properties LABELS labels)
  mirvok_take_test_property(properties ENVIRONMENT_MODIFICATION environment)
  set(quoted_properties)
  foreach(value IN LISTS properties)
    string(APPEND quoted_properties " [==[${value}]==]")
  endforeach()

  # A suite line is "<suite>." (a typed suite adds "  # TypeParam = ..."); each test line below
  # it starts with two spaces.
  set(suites)
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    elseif(line MATCHES "^  [^ ]" AND DEFINED suite)
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endforeach()

  # A suite declared free of threads that the program no longer has would stay on the list unseen.
  set(unknown ${arg_THREAD_FREE})
  if(unknown AND suites)
    list(REMOVE_ITEM unknown ${suites})
  endif()
  if(unknown)
    message(FATAL_ERROR "cmake/thread_free_suites.cmake declares suites of ${arg_NAME} free of "
      "threads that it does not have: ${unknown}")
  endif()

  set(script "")
  foreach(suite IN LISTS suites)
    math(EXPR timeout "${per_test_timeout} * ${count_${suite}}")
    set(name "${arg_NAME}:${suite}")
    set(suite_labels ${labels})
    set(suite_environment ${environment})
    list(FIND arg_THREAD_FREE "${suite}" declared)
    if(declared GREATER_EQUAL 0)
      list(APPEND suite_environment "MIRVOK_THREAD_FREE=set:${suite}")
    elseif(arg_THREADED)
      list(APPEND suite_labels tsan)
    endif()
    set(suite_properties "")
    if(suite_labels)
      string(APPEND suite_properties " LABELS [==[${suite_labels}]==]")
    endif()
    if(suite_environment)
      string(APPEND suite_properties " ENVIRONMENT_MODIFICATION [==[${suite_environment}]==]")
    endif()
    string(APPEND script
      "add_test([==[${name}]==] [==[${arg_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==]"
      " TIMEOUT ${timeout}${quoted_properties}${suite_properties})\n")
  endforeach()
  file(WRITE "${arg_OUTPUT}" "${script}")
endfunction()

# Takes the property <name> and its value out of the list named <list> into <out> (empty when the
# list has none).
function(mirvok_take_test_property list name out)
  set(properties ${${list}})
  set(value "")
  list(FIND properties ${name} at)
  if(at GREATER_EQUAL 0)
    math(EXPR value_at "${at} + 1")
    list(GET properties ${value_at} value)
    list(REMOVE_AT properties ${value_at} ${at})
  endif()
  set(${list} "${properties}" PARENT_SCOPE)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
