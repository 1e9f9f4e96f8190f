# GoogleTest, and one way to register a unit test for the native and the
# Windows builds alike.
# An installed GoogleTest, as Fedora, Arch and Debian's libgtest-dev install
# it; else its sources, as Debian's googletest package installs them. The
# host's libraries cannot link into Windows or ARM programs: cross builds
# always build it from the sources.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest QUIET)
endif()
if(NOT GTest_FOUND)
  set(QELD_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
  if(NOT EXISTS ${QELD_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest installed, and no sources in ${QELD_GOOGLETEST_SOURCE} "
      "(Debian's packages for the tests are listed in .ci/packages; Fedora's are gtest-devel "
      "and gmock-devel; or configure with -DBUILD_TESTING=OFF)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its targets come with the GTest:: names that find_package gives.
  add_subdirectory(${QELD_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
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
