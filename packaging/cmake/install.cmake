# Where `cmake --install` and the packages put the tools and their manual
# pages. The layout, qeld_install_layout, is one of:
# - system: the programs in bin/ under any prefix, gzipped pages in
#   share/man/man6; every dynamic Linux build, and so the .deb and the .rpm.
#   The programs are the component "programs", so that the .deb can leave
#   them out of bin/: it puts its own copy in games/, as Debian's policy has
#   console games, in the component "debian", which nothing else installs;
# - static: a statically linked Linux build, installed as system builds are,
#   plus a flat copy of the programs, pages, README, licence and notices, side
#   by side, in the component "archive", which only its tarball takes;
# - folder: everything side by side in the folder a player unpacks, the pages
#   as plain text: the Windows install and .zip.
# packaging/cpack_settings.cmake.in says which component goes into which
# package.
include(GNUInstallDirs)

# Folders that the install makes are readable by all, whatever the builder's
# umask: under 077 the documentation would be root's alone.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The layout follows from the build alone, every time it is configured: no
# choice is cached that an earlier configuration could have made.
if(WIN32)
  set(qeld_install_layout folder)
elseif(QELD_STATIC)
  set(qeld_install_layout static)
else()
  set(qeld_install_layout system)
endif()
set(qeld_archive_component archive)

if(qeld_install_layout STREQUAL "folder")
  set(qeld_programs_dir .)
else()
  set(qeld_programs_dir ${CMAKE_INSTALL_BINDIR})
endif()

if(qeld_install_layout STREQUAL "folder")
  find_program(QELD_GROFF groff)
else()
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

# Installs a program into a folder under the prefix, in a component. A
# stripped install (cmake --install --strip, and the packages) also drops the
# .comment section, the compiler's version strings, which nothing reads. The
# notes stay, each for a reader: .note.gnu.build-id names the build, so that a
# crash can be matched with its debug symbols; .note.ABI-tag tells the
# loader the oldest kernel the C library runs on; .note.gnu.property marks
# the protections (CET, BTI) that the loader then turns on.
function(qeld_install_program target dir component)
  install(TARGETS ${target} RUNTIME DESTINATION ${dir} COMPONENT ${component} ${ARGN})
  if(WIN32)
    return()
  endif()
  set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}/${target}")
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"${installed}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${component} ${ARGN})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/news.cmake)

# The version and the date are the release's alone: a page in the sources
# names the release as "QELD upgrade" on its .TH line, with no date, and the
# page that is installed gets both here, at configure time.
function(qeld_versioned_page page versioned)
  file(READ ${page} text)
  qeld_release_date(${PROJECT_SOURCE_DIR}/NEWS ${PROJECT_VERSION} date)
  string(REGEX REPLACE "^(\\.TH [A-Z]+ 6) \"\" \"QELD upgrade\""
    "\\1 ${date} \"QELD upgrade ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}\""
    with_version "${text}")
  if(with_version STREQUAL text)
    message(FATAL_ERROR "${page}: its .TH line names a date or no \"QELD upgrade\": "
      "\".TH <NAME> 6 \"\" \"QELD upgrade\" ...\" (the release's are put in)")
  endif()
  set(old "")
  if(EXISTS ${versioned})
    file(READ ${versioned} old)
  endif()
  if(NOT old STREQUAL with_version)
    file(WRITE ${versioned} "${with_version}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
endfunction()

# Installs a tool and its section-6 manual page.
function(qeld_install_tool target page)
  if(qeld_install_layout STREQUAL "folder")
    qeld_install_program(${target} ${qeld_programs_dir} Unspecified)
  else()
    qeld_install_program(${target} ${qeld_programs_dir} programs)
    qeld_install_program(${target} games debian EXCLUDE_FROM_ALL)
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${page})
  qeld_versioned_page(${CMAKE_CURRENT_SOURCE_DIR}/${page} ${source})
  if(qeld_install_layout STREQUAL "static")
    qeld_install_program(${target} . ${qeld_archive_component} EXCLUDE_FROM_ALL)
    install(FILES ${source} DESTINATION . COMPONENT ${qeld_archive_component} EXCLUDE_FROM_ALL)
  endif()
  if(qeld_install_layout STREQUAL "folder")
    # Windows has no man: the page goes as text, rendered by groff here.
    if(NOT QELD_GROFF)
      message(WARNING "groff not found: the Windows package will lack ${target}.txt")
      return()
    endif()
    set(text ${CMAKE_CURRENT_BINARY_DIR}/${target}.txt)
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${QELD_GROFF} -DPAGE=${source} -DTEXT=${text}
              -P ${PROJECT_SOURCE_DIR}/packaging/cmake/render_man_page.cmake
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/packaging/cmake/render_man_page.cmake
      COMMENT "Rendering ${page} as plain text")
    add_custom_target(${target}_manual ALL DEPENDS ${text})
    install(FILES ${text} DESTINATION ${qeld_programs_dir})
    return()
  endif()

  qeld_gzip(${source} ${target}_manual installed_page)
  install(FILES ${installed_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endfunction()
