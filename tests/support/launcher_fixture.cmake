# The CTest fixture around the tests that start programs through a launcher
# (QELD_LAUNCHER: tests/support/wine_launcher.sh for the Windows build,
# qemu_launcher.sh for the ARM ones). Every launcher takes these two steps:
#   cmake -DSTEP=--prepare -P launcher_fixture.cmake   before the first test
#   cmake -DSTEP=--stop -P launcher_fixture.cmake      after the last one
# Before the first test, the programs that an e2e preset names
# (QELD_CFGEDIT, ...) must be there: without them every test would fail on
# its own with a launcher's complaint. One message names the preset that
# builds them, the folder they lie in under build/.
if(STEP STREQUAL "--prepare")
  foreach(variable QELD_CFGEDIT QELD_MAPRESET QELD_MAKE_DEMO_GAME)
    set(program "$ENV{${variable}}")
    if(NOT program STREQUAL "" AND NOT EXISTS "${program}")
      get_filename_component(folder "${program}" DIRECTORY)
      get_filename_component(folder "${folder}" DIRECTORY)
      get_filename_component(preset "${folder}" NAME)
      message(FATAL_ERROR "The programs to test are not built (no ${program}). "
        "Build them first: cmake --workflow --preset ${preset}")
    endif()
  endforeach()
endif()

# Without a launcher there is nothing more to do.
if("$ENV{QELD_LAUNCHER}" STREQUAL "")
  return()
endif()
execute_process(COMMAND "$ENV{QELD_LAUNCHER}" ${STEP} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "$ENV{QELD_LAUNCHER} ${STEP} failed: ${result}")
endif()
