# Read by ctest after the tests of a test program's second discovery, those named KWin (see
# orvane_test_program): gives each the label "kwin" beside its folder's. gtest_discover_tests
# passes a property on as one word, so it cannot give two labels itself.
# ORVANE_KWIN_TESTS_FILE and ORVANE_KWIN_FOLDER are set by the file that includes this one.
if(EXISTS "${ORVANE_KWIN_TESTS_FILE}")
  file(STRINGS "${ORVANE_KWIN_TESTS_FILE}" lines REGEX "^add_test")
  foreach(line IN LISTS lines)
    if(line MATCHES "^add_test\\(\\[=\\[([^]]*)\\]=\\]")
      set_tests_properties("${CMAKE_MATCH_1}" PROPERTIES LABELS "${ORVANE_KWIN_FOLDER};kwin")
    endif()
  endforeach()
endif()
