# Where `cmake --install` and the packages put the tools and their manual
# pages. Two layouts:
# - system: the programs in games/ (or bin/), gzipped pages in share/man/man6,
#   as Debian and the FHS have it; the .deb and installs on Linux;
# - folder: everything side by side in the folder a player unpacks (the Linux
#   tarball and the Windows .zip), the pages as plain text on Windows.
include(GNUInstallDirs)

if(WIN32 OR QELD_STATIC)
  set(qeld_layout_default folder)
else()
  set(qeld_layout_default system)
endif()
set(QELD_INSTALL_LAYOUT ${qeld_layout_default} CACHE STRING
  "system (games/, share/man/man6) or folder (everything side by side)")
set_property(CACHE QELD_INSTALL_LAYOUT PROPERTY STRINGS system folder)

# Console games live in games/ under /usr and /usr/local, in bin/ under any
# other prefix.
if(QELD_INSTALL_LAYOUT STREQUAL "folder")
  set(qeld_gamesdir_default .)
elseif(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
  set(qeld_gamesdir_default games)
else()
  set(qeld_gamesdir_default ${CMAKE_INSTALL_BINDIR})
endif()
set(QELD_INSTALL_GAMESDIR ${qeld_gamesdir_default} CACHE STRING
  "Where the programs are installed, relative to the install prefix")

if(WIN32)
  find_program(QELD_GROFF groff)
elseif(QELD_INSTALL_LAYOUT STREQUAL "system")
  find_program(QELD_GZIP gzip)
  if(NOT QELD_GZIP)
    message(WARNING "gzip not found: manual pages and changelog are installed uncompressed")
  endif()
endif()

# Compresses a file as Debian wants it: best compression, and no name or time
# in the header, so that two builds give the same bytes. Sets `result` in the
# caller to the file to install: the compressed one, or without gzip the
# source itself.
function(qeld_gzip source target result)
  if(NOT QELD_GZIP)
    set(${result} ${source} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(name ${source} NAME)
  set(gzipped ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${gzipped}
    COMMAND ${QELD_GZIP} -9 -n -c ${source} > ${gzipped}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  add_custom_target(${target} ALL DEPENDS ${gzipped})
  set(${result} ${gzipped} PARENT_SCOPE)
endfunction()

# Installs a tool and its section-6 manual page.
function(qeld_install_tool target page)
  install(TARGETS ${target} RUNTIME DESTINATION ${QELD_INSTALL_GAMESDIR})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${page})
  if(WIN32)
    # Windows has no man: the page goes as text, rendered by groff here.
    if(NOT QELD_GROFF)
      message(WARNING "groff not found: the Windows package will lack ${target}.txt")
      return()
    endif()
    set(text ${CMAKE_CURRENT_BINARY_DIR}/${target}.txt)
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${QELD_GROFF} -DPAGE=${source} -DTEXT=${text}
              -P ${PROJECT_SOURCE_DIR}/cmake/render_man_page.cmake
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/render_man_page.cmake
      COMMENT "Rendering ${page} as plain text")
    add_custom_target(${target}_manual ALL DEPENDS ${text})
    install(FILES ${text} DESTINATION ${QELD_INSTALL_GAMESDIR})
    return()
  endif()

  # A stripped install (cmake --install --strip, and the packages) also drops
  # the compiler's version notes, which nothing reads.
  set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QELD_INSTALL_GAMESDIR}/${target}")
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        --remove-section=.note \"${installed}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()")

  if(QELD_INSTALL_LAYOUT STREQUAL "folder")
    install(FILES ${source} DESTINATION ${QELD_INSTALL_GAMESDIR})
  else()
    qeld_gzip(${source} ${target}_manual installed_page)
    install(FILES ${installed_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  endif()
endfunction()
