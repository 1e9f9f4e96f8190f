# GoogleTest, and one way to register a unit test for the native and the
# Windows builds alike.
if(CMAKE_CROSSCOMPILING)
  # The host's GoogleTest libraries cannot link into Windows programs: build
  # it from the sources Debian's googletest package installs.
  set(QELD_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
  if(NOT EXISTS ${QELD_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${QELD_GOOGLETEST_SOURCE} "
      "(Debian: apt-get install googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its targets come with the GTest:: names that find_package gives.
  add_subdirectory(${QELD_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# A GoogleTest program beside the code it tests. Cross-built test programs are
# listed when CTest runs, through the emulator (Wine), whose first start in a
# fresh prefix takes a while.
function(qeld_unit_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE qeld_test_support qeld_warnings
    GTest::gmock GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
      PROPERTIES FIXTURES_REQUIRED launcher)
  else()
    gtest_discover_tests(${name})
  endif()
endfunction()
