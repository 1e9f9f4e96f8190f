# The notices that the archives of statically linked programs (the Linux
# tarballs, the Windows .zip) owe the authors of the libraries linked in:
# NOTICES (NOTICES.txt with Windows line ends in the .zip), made after each
# link from the programs' link maps by packaging/linked_code.py. The .deb and
# the .rpm link against the system's libraries and carry none.
#
# Every build keeps its programs' link maps (build/<preset>/<tool>.map): the
# bill of materials beside each package (packaging/make_sbom.py) reads what
# was compiled in from them through the same program, for the .deb and the
# .rpm too.
set(qeld_maps "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  foreach(tool cfgedit mapreset)
    set(map ${PROJECT_BINARY_DIR}/${tool}.map)
    target_link_options(${tool} PRIVATE "LINKER:-Map=${map}")
    list(APPEND qeld_maps ${map})
  endforeach()
endif()
if(NOT (WIN32 OR QELD_STATIC))
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(qeld_linked_code ${PROJECT_SOURCE_DIR}/packaging/linked_code.py)
if(WIN32)
  set(qeld_notices ${PROJECT_BINARY_DIR}/docs/NOTICES.txt)
  set(qeld_notices_crlf --crlf)
else()
  set(qeld_notices ${PROJECT_BINARY_DIR}/docs/NOTICES)
  set(qeld_notices_crlf "")
endif()
add_custom_command(OUTPUT ${qeld_notices}
  COMMAND ${Python3_EXECUTABLE} ${qeld_linked_code} notices ${qeld_notices}
          ${qeld_notices_crlf} ${qeld_maps}
  DEPENDS cfgedit mapreset ${qeld_linked_code}
  COMMENT "Gathering the notices of the libraries linked into the programs"
  VERBATIM)
add_custom_target(qeld_notices ALL DEPENDS ${qeld_notices})
if(WIN32)
  install(FILES ${qeld_notices} DESTINATION .)
else()
  install(FILES ${qeld_notices} DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
endif()
