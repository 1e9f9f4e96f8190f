# cmake -P packaging/cmake/list_packages.cmake
# Prints the builds that a release packs, as CMakePresets.json's package
# presets name them: one configure preset a line, then the CPack generators
# that pack its build ("release DEB RPM"). The presets are the one list of
# packages; the package checks read it here.
cmake_minimum_required(VERSION 3.25)
file(READ ${CMAKE_CURRENT_LIST_DIR}/../../CMakePresets.json presets)
string(JSON count LENGTH "${presets}" packagePresets)
math(EXPR last "${count} - 1")
set(builds "")
foreach(index RANGE ${last})
  string(JSON build GET "${presets}" packagePresets ${index} configurePreset)
  string(JSON generator_count LENGTH "${presets}" packagePresets ${index} generators)
  math(EXPR last_generator "${generator_count} - 1")
  string(MAKE_C_IDENTIFIER "${build}" key)
  if(NOT build IN_LIST builds)
    list(APPEND builds ${build})
  endif()
  foreach(generator_index RANGE ${last_generator})
    string(JSON generator GET "${presets}" packagePresets ${index} generators ${generator_index})
    string(APPEND generators_${key} " ${generator}")
  endforeach()
endforeach()
foreach(build IN LISTS builds)
  string(MAKE_C_IDENTIFIER "${build}" key)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${build}${generators_${key}}")
endforeach()
