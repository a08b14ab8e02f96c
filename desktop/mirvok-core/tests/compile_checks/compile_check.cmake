# Compiles one source file and checks the outcome: FORGOTTEN empty means the build must
# succeed; otherwise it must fail with DIAGNOSTIC, by default because a switch leaves out the
# enumerator FORGOTTEN.
#   cmake -DCOMPILER=... -DSOURCE=... -DFLAGS="a;b" -DFORGOTTEN=Name [-DDIAGNOSTIC=text]
#     -P compile_check.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${COMPILER} ${FLAGS} -fsyntax-only ${SOURCE}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT FORGOTTEN)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "expected the build to succeed:\n${output}")
  endif()
else()
  set(diagnostic "enumeration value '${FORGOTTEN}' not handled in switch")
  if(DIAGNOSTIC)
    set(diagnostic "${DIAGNOSTIC}")
  endif()
  if(result EQUAL 0)
    message(FATAL_ERROR "expected the build to fail with \"${diagnostic}\", but it succeeded")
  endif()
  string(FIND "${output}" "${diagnostic}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the build failed, but not with \"${diagnostic}\":\n${output}")
  endif()
endif()
