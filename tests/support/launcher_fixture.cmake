# The CTest fixture around the tests that start programs through a launcher
# (QELD_LAUNCHER: tests/support/wine_launcher.sh for the Windows build,
# qemu_launcher.sh for the ARM ones). Every launcher takes these two steps:
#   cmake -DSTEP=--prepare -P launcher_fixture.cmake   before the first test
#   cmake -DSTEP=--stop -P launcher_fixture.cmake      after the last one
# Without a launcher there is nothing to do.
if("$ENV{QELD_LAUNCHER}" STREQUAL "")
  return()
endif()
execute_process(COMMAND "$ENV{QELD_LAUNCHER}" ${STEP} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "$ENV{QELD_LAUNCHER} ${STEP} failed: ${result}")
endif()
