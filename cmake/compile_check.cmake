# Compiles one source file and checks the outcome: DIAGNOSTIC empty means the build must succeed;
# otherwise it must fail with DIAGNOSTIC among its messages.
#   cmake -DCOMPILER=... -DSOURCE=... -DFLAGS="a;b" -DDIAGNOSTIC="text" -P compile_check.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${COMPILER} ${FLAGS} -fsyntax-only ${SOURCE}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT DIAGNOSTIC)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "expected the build to succeed:\n${output}")
  endif()
else()
  if(result EQUAL 0)
    message(FATAL_ERROR "expected the build to fail with \"${DIAGNOSTIC}\", but it succeeded")
  endif()
  string(FIND "${output}" "${DIAGNOSTIC}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the build failed, but not with \"${DIAGNOSTIC}\":\n${output}")
  endif()
endif()
