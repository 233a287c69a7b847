find_package(GTest REQUIRED)
include(GoogleTest)

# zelmor_add_test_binary(<name> LABEL <label> SOURCES ... LIBRARIES ...)
# One GoogleTest binary per area; every test in it is registered with CTest under the label.
# Parameterised tests keep the names their generators give: CTest's "pretty values" would append
# a dump of the parameter's bytes.
function(zelmor_add_test_binary name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zelmor_common ${ARG_LIBRARIES} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES LABELS "${ARG_LABEL}")
endfunction()
