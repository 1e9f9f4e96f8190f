# Two facts of the sources that the build, the release scripts and the
# package checks all need, worked out here alone:
#
#   cmake -DFACT=version -P packaging/cmake/release_facts.cmake
#       the version, as project() in CMakeLists.txt sets it (the one place
#       that holds it)
#   cmake -DFACT=commit_time -P packaging/cmake/release_facts.cmake
#       the commit's time, in seconds since 1970, which every time stamp in
#       the source tarball and the packages takes
#
# include()d, it defines qeld_commit_time(<variable>), and
# qeld_format_time(<seconds> <format> <variable>), which formats a time as
# string(TIMESTAMP ... UTC) does.
cmake_minimum_required(VERSION 3.25)
set(qeld_source_root ${CMAKE_CURRENT_LIST_DIR}/../..)

# SOURCE_DATE_EPOCH where it is set; else, in a git checkout of its own, the
# commit's time (a source tarball unpacked inside another repository must not
# take that one's); else, in an unpacked source tarball, the time it gave
# every file, which is the commit's.
function(qeld_commit_time out)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(${out} $ENV{SOURCE_DATE_EPOCH} PARENT_SCOPE)
    return()
  endif()
  set(time "")
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS ${qeld_source_root}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${qeld_source_root}
      OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT time MATCHES "^[0-9]+$")
    file(TIMESTAMP ${qeld_source_root}/CMakeLists.txt time "%s" UTC)
  endif()
  set(${out} ${time} PARENT_SCOPE)
endfunction()

# string(TIMESTAMP) formats the time SOURCE_DATE_EPOCH gives, where it is set.
function(qeld_format_time seconds format out)
  set(had_epoch OFF)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(had_epoch ON)
    set(saved "$ENV{SOURCE_DATE_EPOCH}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${seconds})
  string(TIMESTAMP text "${format}" UTC)
  if(had_epoch)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  else()
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(FACT STREQUAL "version")
    file(STRINGS ${qeld_source_root}/CMakeLists.txt line REGEX "^ *VERSION [0-9.]+$"
      LIMIT_COUNT 1)
    string(STRIP "${line}" line)
    string(REPLACE "VERSION " "" fact "${line}")
  elseif(FACT STREQUAL "commit_time")
    qeld_commit_time(fact)
  else()
    message(FATAL_ERROR "FACT=version or FACT=commit_time")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${fact}")
endif()
