# Run by CTest before the tests that start Windows programs under Wine
# (QELD_LAUNCHER): the end-to-end tests of the Windows build, and the unit
# tests when they are Windows programs themselves.
# - Wine's first start makes its prefix and says so on standard error; doing
#   that here keeps it out of the programs' output (below);
# - Wine's server quits a few seconds after its last program, and a program
#   that starts just then fails ("recvmsg: Connection reset by peer"); a
#   server that stays a minute after its last program outlives the test run.
if("$ENV{QELD_LAUNCHER}" STREQUAL "")
  return()
endif()

# Wine's server and helpers outlive these commands: their output goes to a
# file, not to a pipe that CTest would wait on until they end.
set(quiet OUTPUT_FILE /dev/null ERROR_FILE /dev/null)

function(run_wineboot)
  execute_process(COMMAND "$ENV{QELD_LAUNCHER}" wineboot --init RESULT_VARIABLE result ${quiet})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "$ENV{QELD_LAUNCHER} wineboot --init failed: ${result}")
  endif()
endfunction()

# Make or update the prefix first: the server cannot start without it.
run_wineboot()

find_program(wineserver NAMES wineserver wineserver64 PATHS /usr/lib/wine REQUIRED)
execute_process(COMMAND ${wineserver} -k ${quiet})
execute_process(COMMAND ${wineserver} -w ${quiet})
execute_process(COMMAND ${wineserver} -p60 RESULT_VARIABLE result ${quiet})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${wineserver} -p60 failed: ${result}")
endif()

# The first program of a session starts Wine's own services, which keep the
# standard streams they were given until the server quits: they get them
# from here, not from a test whose output CTest would wait on for a minute.
run_wineboot()
