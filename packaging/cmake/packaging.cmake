# What every package carries besides the programs and their pages, and the
# CPack settings: a .deb for Debian, a tarball of static programs for other
# Linux systems, a .zip for Windows. Every one holds the licence.

# Packages are reproducible: every time stamp in them is the commit's, unless
# SOURCE_DATE_EPOCH says otherwise.
include(${CMAKE_CURRENT_LIST_DIR}/release_facts.cmake)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  qeld_commit_time(qeld_source_date_epoch)
  set(ENV{SOURCE_DATE_EPOCH} ${qeld_source_date_epoch})
endif()

set(QELD_PACKAGE_MAINTAINER "QELD upgrade tools maintainers <maintainers@qeld-tools.invalid>"
  CACHE STRING "The packages' maintainer: a packager's name and address")
set(QELD_PACKAGE_URL "https://qeld-tools.invalid/"
  CACHE STRING "The .rpm's URL: where a packager publishes the tools")

set(qeld_packaging ${PROJECT_SOURCE_DIR}/packaging)
# The archives are named by system and processor as Debian names the ARM ones:
# linux-x86_64, linux-aarch64, linux-armhf, windows-x86_64, and unpack to a
# folder of that name. The tarball's README tells players both, and which
# machines it fits.
if(WIN32)
  set(qeld_archive_system windows-x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(qeld_archive_system linux-armhf)
  set(qeld_archive_machines "32-bit ARM Linux systems (armv7l, armv8l)")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(qeld_archive_system linux-aarch64)
  set(qeld_archive_machines "64-bit ARM Linux systems (aarch64)")
else()
  set(qeld_archive_system linux-x86_64)
  set(qeld_archive_machines "x86-64 Linux systems (x86_64)")
endif()
set(qeld_archive_name qeld-tools-${PROJECT_VERSION}-${qeld_archive_system})
set(qeld_docs ${PROJECT_BINARY_DIR}/docs)
if(WIN32)
  # Plain text with Windows line ends, for Notepad.
  configure_file(${qeld_packaging}/README.windows.txt ${qeld_docs}/README.txt
    @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${qeld_docs}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${qeld_docs}/README.txt ${qeld_docs}/LICENSE.txt DESTINATION .)
else()
  # Debian's copyright file, machine-readable, with the licence text as its
  # format wants it: each line indented, empty lines as a lone full stop.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE qeld_license)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" qeld_copyright "${qeld_license}")
  set(qeld_copyright ${CMAKE_MATCH_1})
  string(REGEX REPLACE "^.*\nPermission" "Permission" qeld_license_text "${qeld_license}")
  string(STRIP "${qeld_license_text}" qeld_license_text)
  string(REPLACE "\n\n" "\n.\n" qeld_license_text "${qeld_license_text}")
  string(REPLACE "\n" "\n " qeld_license_text " ${qeld_license_text}")
  configure_file(${qeld_packaging}/debian/copyright.in ${qeld_docs}/copyright @ONLY)

  # Both changelogs are made from NEWS, each release's notes written once.
  include(${CMAKE_CURRENT_LIST_DIR}/news.cmake)
  qeld_changelogs(${PROJECT_SOURCE_DIR}/NEWS ${qeld_docs}/changelog.Debian
    ${qeld_docs}/changelog.rpm "${QELD_PACKAGE_MAINTAINER}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/NEWS)
  qeld_gzip(${qeld_docs}/changelog.Debian qeld_changelog changelog)

  # The licence goes wherever the tools go; the changelog belongs to the .deb
  # alone.
  set(qeld_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/qeld-tools)
  install(FILES ${qeld_docs}/copyright DESTINATION ${qeld_docdir} COMPONENT copyright)
  install(FILES ${changelog} DESTINATION ${qeld_docdir} COMPONENT debian EXCLUDE_FROM_ALL)

  # The .rpm's licence goes where Fedora's and openSUSE's go, marked %license;
  # its changelog lives in the package's header.
  set(qeld_rpm_licensedir ${CMAKE_INSTALL_DATAROOTDIR}/licenses/qeld-tools)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${qeld_rpm_licensedir}
    COMPONENT rpm EXCLUDE_FROM_ALL)

  if(qeld_install_layout STREQUAL "static")
    # The tarball's own README, for players, and the licence beside it.
    configure_file(${qeld_packaging}/README.linux.txt ${qeld_docs}/README @ONLY)
    install(FILES ${qeld_docs}/README ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .
      COMPONENT ${qeld_archive_component} EXCLUDE_FROM_ALL)
  endif()
endif()

set(CPACK_PACKAGE_NAME qeld-tools)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_PACKAGE_FILE_NAME ${qeld_archive_name})
set(CPACK_PACKAGE_VENDOR "the QELD upgrade tools authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "settings editor and map reset tool for the QELD upgrade of Tessaroth")
set(CPACK_PACKAGE_DESCRIPTION
  "Two console tools that come with the QELD upgrade of the tile-map role-playing
game Tessaroth. cfgedit shows the upgrade's six settings in a numbered menu,
lets the player change them and saves them to QELD.CFG, which the game reads.
mapreset clears the party file and resets the world map, so that a new party
can be started. Both work on the files in the game's folder.")
set(CPACK_PACKAGE_CONTACT ${QELD_PACKAGE_MAINTAINER})
set(CPACK_STRIP_FILES ON)
# Which component goes into which package, and what CPack needs besides, is
# the table and the code of packaging/cpack_settings.cmake.in.
set(qeld_cpack_settings ${PROJECT_BINARY_DIR}/CPackProjectSettings.cmake)
configure_file(${qeld_packaging}/cpack_settings.cmake.in ${qeld_cpack_settings} @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${qeld_cpack_settings})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/cmake/package_times.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/cmake/sorted_archive.cmake)
# Staged folders too get fixed modes (packaging/cmake/install.cmake).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

if(qeld_install_layout STREQUAL "folder")
  set(CPACK_GENERATOR ZIP)
elseif(qeld_install_layout STREQUAL "static")
  set(CPACK_GENERATOR TGZ)
  # The flat copy alone, in one tarball that unpacks to a folder of its name.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB RPM)
  # One package of everything it takes, each.
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QELD_PACKAGE_MAINTAINER})
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  if(CMAKE_CROSSCOMPILING)
    # dpkg and uname on this machine name its own processor: the packages
    # take the target's names, Debian's and RPM's. dpkg-shlibdeps works out
    # the dependencies from the target's libraries, which apt installs once
    # dpkg --add-architecture allows their architecture.
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
      set(CPACK_RPM_PACKAGE_ARCHITECTURE aarch64)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
      set(CPACK_RPM_PACKAGE_ARCHITECTURE armv7hl)
    endif()
  endif()

  set(CPACK_RPM_COMPONENT_INSTALL ON)
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_RELEASE 1)
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  # Debian writes its short descriptions in lower case, RPM capitalised.
  set(CPACK_RPM_PACKAGE_SUMMARY
    "Settings editor and map reset tool for the QELD upgrade of Tessaroth")
  set(CPACK_RPM_PACKAGE_GROUP "Amusements/Games")
  set(CPACK_RPM_PACKAGE_URL ${QELD_PACKAGE_URL})
  set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
  set(CPACK_RPM_CHANGELOG_FILE ${qeld_docs}/changelog.rpm)
  set(CPACK_RPM_USER_FILELIST "%license /usr/${qeld_rpm_licensedir}/LICENSE")
  # The system's own package owns these folders.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/licenses /usr/share/man /usr/share/man/man6)
  # Reproducible: the build time and every file's time are the commit's, and
  # the build host is no machine's name.
  # No build-id links: they serve debug-info packages, of which there is none.
  set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${QELD_PACKAGE_MAINTAINER}
%define _build_id_links none
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1")
endif()

include(CPack)
