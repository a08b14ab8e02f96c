# mirvok_gtest_suites(<program> [PROPERTIES <name> <value>...] [DISCOVERY_TIMEOUT <seconds>]
#                     [ALONE <suite>...])
# Registers the GoogleTest suites of <program> as tests of up to MIRVOK_SUITES_PER_TEST suites
# each, named <program>:<suite>+<suite>... (so `ctest -R <suite>` finds a suite's test), that run
# their suites' tests in one process (--gtest_filter=<suite>.*:<suite>.*...). A test process of a
# sanitized program costs a third of a CPU-second before its first test (loading two hundred
# libraries, the sanitizer's start and its leak check at exit), which one test each paid
# thousands of times over, and one suite each seven hundred times. GoogleTest's output names every
# test it runs and each failing one. The suites are listed when ctest starts, as the program is
# then: listed beside parallel links under a sanitizer, a program can overrun the listing's time
# limit. The properties apply to each test; a TIMEOUT among them, or the test presets' 300 s, is
# per test of GoogleTest: a test of suites gets it once for each. When the program is not built,
# the placeholder <program>_NOT_BUILT stands for it.
# Of a threaded program (mirvok_threaded_tests), each test is labelled tsan too, but those of
# suites declared free of threads (cmake/thread_free_suites.cmake), which share a process only with
# one another and whose test process checks that it starts none.
#
# A suite named under ALONE has a test process of its own: it fixes state that a process keeps
# once set (the portable data directory), which the suites after it would find.
#
# Tests that skip themselves report it in the output; a test of suites passes when none fails.
set(MIRVOK_SUITES_PER_TEST 8)

function(mirvok_gtest_suites program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DISCOVERY_TIMEOUT" "PROPERTIES;ALONE")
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
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"${MIRVOK_GTEST_SUITES_SCRIPT}\")\n"
    "    include(\"${MIRVOK_GTEST_SUITES_SCRIPT}\")\n"
    "    mirvok_write_gtest_suites(\n"
    "      PROGRAM [==[$<TARGET_FILE:${program}>]==]\n"
    "      NAME [==[${program}]==]\n"
    "      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      PROPERTIES [==[${arg_PROPERTIES}]==]\n"
    "      THREADED $<BOOL:$<TARGET_PROPERTY:${program},MIRVOK_THREADED>>\n"
    "      THREAD_FREE [==[${thread_free}]==]\n"
    "      ALONE [==[${arg_ALONE}]==]\n"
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
    "PROPERTIES;THREAD_FREE;ALONE" ${ARGN})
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
  set(unknown ${arg_ALONE})
  if(unknown AND suites)
    list(REMOVE_ITEM unknown ${suites})
  endif()
  if(unknown)
    message(FATAL_ERROR "${arg_NAME} has no suites ${unknown} to run alone")
  endif()

  # Suites of one kind (declared free of threads or not) share a test process, up to
  # MIRVOK_SUITES_PER_TEST of them in their listed order.
  set(free_suites "")
  set(other_suites "")
  foreach(suite IN LISTS suites)
    list(FIND arg_THREAD_FREE "${suite}" declared)
    if(declared GREATER_EQUAL 0)
      list(APPEND free_suites "${suite}")
    else()
      list(APPEND other_suites "${suite}")
    endif()
  endforeach()
  set(script "")
  foreach(is_free IN ITEMS OFF ON)
    set(members ${other_suites})
    if(is_free)
      set(members ${free_suites})
    endif()
    set(group "")
    foreach(suite IN LISTS members)
      list(FIND arg_ALONE "${suite}" alone)
      if(alone GREATER_EQUAL 0)
        mirvok_add_suites_test(script "${suite}" ${is_free})
        continue()
      endif()
      list(APPEND group "${suite}")
      list(LENGTH group size)
      if(size EQUAL MIRVOK_SUITES_PER_TEST)
        mirvok_add_suites_test(script "${group}" ${is_free})
        set(group "")
      endif()
    endforeach()
    if(group)
      mirvok_add_suites_test(script "${group}" ${is_free})
    endif()
  endforeach()
  file(WRITE "${arg_OUTPUT}" "${script}")
endfunction()

# Appends to the script named <script_var> the test of the suites <group> (a list) in one process,
# named <program>:<suite>+<suite>..., with the caller's program, properties and time per test.
function(mirvok_add_suites_test script_var group free)
  set(timeout 0)
  set(filter "")
  foreach(member IN LISTS group)
    math(EXPR timeout "${timeout} + ${per_test_timeout} * ${count_${member}}")
    list(APPEND filter "${member}.*")
  endforeach()
  list(JOIN filter ":" filter)
  string(REPLACE ";" "+" joined "${group}")
  set(name "${arg_NAME}:${joined}")
  set(suite_labels ${labels})
  set(suite_environment ${environment})
  if(free)
    list(APPEND suite_environment "MIRVOK_THREAD_FREE=set:${joined}")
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
  string(APPEND ${script_var}
    "add_test([==[${name}]==] [==[${arg_PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==]"
    " TIMEOUT ${timeout}${quoted_properties}${suite_properties})\n")
  set(${script_var} "${${script_var}}" PARENT_SCOPE)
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
