# The notices that the archives of statically linked programs (the Linux
# tarballs, the Windows .zip) owe the authors of the libraries linked in:
# NOTICES (NOTICES.txt with Windows line ends in the .zip), made after each
# link from the programs' link maps by packaging/cmake/make_notices.cmake. The .deb and
# the .rpm link against the system's libraries and carry none.
#
# Every build keeps its programs' link maps (build/<preset>/<tool>.map): the
# bill of materials beside each package (packaging/make_sbom.py) reads what
# was compiled in from them, for the .deb and the .rpm too.
set(qeld_maps "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  foreach(tool cfgedit mapreset)
    set(map ${PROJECT_BINARY_DIR}/${tool}.map)
    target_link_options(${tool} PRIVATE "LINKER:-Map=${map}")
    list(APPEND qeld_maps ${map})
  endforeach()
endif()
list(JOIN qeld_maps "|" qeld_maps)
if(NOT (WIN32 OR QELD_STATIC))
  return()
endif()

if(WIN32)
  set(qeld_notices ${PROJECT_BINARY_DIR}/docs/NOTICES.txt)
  set(qeld_notices_crlf ON)
else()
  set(qeld_notices ${PROJECT_BINARY_DIR}/docs/NOTICES)
  set(qeld_notices_crlf OFF)
endif()
add_custom_command(OUTPUT ${qeld_notices}
  COMMAND ${CMAKE_COMMAND} -DMAPS=${qeld_maps} -DOUTPUT=${qeld_notices}
          -DCRLF=${qeld_notices_crlf} -P ${PROJECT_SOURCE_DIR}/packaging/cmake/make_notices.cmake
  DEPENDS cfgedit mapreset ${PROJECT_SOURCE_DIR}/packaging/cmake/make_notices.cmake
  COMMENT "Gathering the notices of the libraries linked into the programs"
  VERBATIM)
add_custom_target(qeld_notices ALL DEPENDS ${qeld_notices})
if(WIN32)
  install(FILES ${qeld_notices} DESTINATION .)
else()
  install(FILES ${qeld_notices} DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
endif()
