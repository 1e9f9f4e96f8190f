# CPack runs this after it has made a package (CPACK_POST_BUILD_SCRIPTS). Its
# archive generators list the entries in the order the file system returns
# them, and its .zip holds local times and each file's access and change
# times, so that another disk, time zone or moment would give other bytes.
# The tarball and the .zip are therefore made again from CPack's staged files
# (which packaging/cmake/package_times.cmake gave the commit's time): entries in byte
# order, each with the modes the install gave it and the commit's time
# (SOURCE_DATE_EPOCH), taken as UTC; the .zip by Info-ZIP's zip without extra
# attributes (-X), so that it holds no other time.
if(NOT CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$")
  return()
endif()
set(name ${CPACK_PACKAGE_FILE_NAME})
file(GLOB_RECURSE staged LIST_DIRECTORIES false ${CPACK_TEMPORARY_DIRECTORY}/*)
set(entries "")
foreach(file IN LISTS staged)
  if(NOT file MATCHES "^(.*)/(${name}/.*)$")
    message(FATAL_ERROR "${file} is staged outside the folder ${name}")
  endif()
  set(root ${CMAKE_MATCH_1})
  list(APPEND entries ${CMAKE_MATCH_2})
endforeach()
list(SORT entries)
# The .zip's times are local times, which are UTC here.
set(ENV{TZ} UTC)
string(TIMESTAMP time "%Y-%m-%d %H:%M:%S UTC" UTC)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(CPACK_GENERATOR STREQUAL "ZIP")
    find_program(ZIP zip REQUIRED)
    file(REMOVE ${package})  # zip adds to an archive that is there
    execute_process(COMMAND ${ZIP} -X -D -9 -q ${package} ${entries}
      WORKING_DIRECTORY ${root} COMMAND_ERROR_IS_FATAL ANY)
  else()
    # gzip with no name or time in its header.
    find_program(GZIP gzip REQUIRED)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${package}.tar --format=gnutar
      --mtime=${time} ${entries} WORKING_DIRECTORY ${root} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${GZIP} -9 -n -f ${package}.tar COMMAND_ERROR_IS_FATAL ANY)
    file(RENAME ${package}.tar.gz ${package})
  endif()
endforeach()
