# Run by ctest after a program's discovered tests are added: gives each of them the labels in
# LABELS. (gtest_discover_tests hands its properties over a command line, which splits a list of
# labels into separate arguments.) Expects TESTS_FILE and LABELS.
file(READ "${TESTS_FILE}" content)
string(REGEX MATCHALL "add_test\\(\\[=\\[[^]]*\\]=\\]" added "${content}")
foreach(entry IN LISTS added)
  string(REGEX REPLACE "^add_test\\(\\[=\\[(.*)\\]=\\]$" "\\1" name "${entry}")
  set_tests_properties("${name}" PROPERTIES LABELS "${LABELS}")
endforeach()
