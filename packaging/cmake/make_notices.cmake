# cmake -DMAPS="a.map|b.map" -DOUTPUT=NOTICES [-DCRLF=ON] -P make_notices.cmake
#
# Writes the notices that a package of statically linked programs owes the
# authors of the code linked into them. Which code that is comes from the
# linker's maps of the programs (the library members and start files it
# took), so a build linked otherwise (another C library, thread model or
# runtime) cannot ship a wrong list; whose it is, and under which licence,
# from the copyright files that the installed packages provide (dpkg), with
# the licence texts from /usr/share/common-licenses that those licences ask to
# travel with binaries.

# What the linker took from outside the build: library members, start files.
# The map's headings and notes are in the builder's language ("Archive member
# included ...", "Membre d'archive inclu ..."), so none of them is read: an
# archive member that was taken is the one line that starts with its path,
# "/usr/.../libc.a(printf.o)", whatever the language (the map's other
# sections name members only further along a line); a start file is a LOAD
# line, a keyword of the linker's, never translated.
set(inputs "")
string(REPLACE "|" ";" MAPS "${MAPS}")
foreach(map IN LISTS MAPS)
  file(STRINGS ${map} lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^(/usr/[^( ]+\\.a)\\(")
      list(APPEND inputs ${CMAKE_MATCH_1})
    elseif(line MATCHES "^LOAD (/usr/[^ ]+\\.o)$")
      list(APPEND inputs ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
set(paths "")
foreach(input IN LISTS inputs)
  get_filename_component(path ${input} REALPATH)
  list(APPEND paths ${path})
endforeach()
list(REMOVE_DUPLICATES paths)
list(SORT paths)
if(NOT paths)
  message(FATAL_ERROR "No library code found in the link maps ${MAPS}")
endif()

find_program(DPKG_QUERY dpkg-query)
if(NOT DPKG_QUERY)
  message(FATAL_ERROR "The notices are taken from the installed packages' copyright files, "
    "which needs dpkg-query (a Debian system)")
endif()
execute_process(COMMAND ${DPKG_QUERY} -S ${paths} OUTPUT_VARIABLE owners
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-query -S does not know every library linked in: ${paths}")
endif()

# Each package's copyright file, and the libraries and start files it gave.
string(REPLACE "\n" ";" owners "${owners}")
set(copyrights "")
foreach(owner IN LISTS owners)
  if(NOT owner MATCHES "^([^:, ]+)[^ ]*: (.+)$")
    continue()
  endif()
  set(package ${CMAKE_MATCH_1})
  get_filename_component(name ${CMAKE_MATCH_2} NAME)
  get_filename_component(copyright /usr/share/doc/${package}/copyright REALPATH)
  if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "${package}, which gave ${name}, has no copyright file")
  endif()
  string(MAKE_C_IDENTIFIER "${copyright}" key)
  list(APPEND copyrights ${copyright})
  list(APPEND files_${key} ${name})
  list(APPEND packages_${key} ${package})
endforeach()
list(REMOVE_DUPLICATES copyrights)
list(SORT copyrights)

# What to call each, and the licence texts that travel with it (its
# copyright file holds the rest: MinGW-w64's holds the ZPL and winpthreads'
# notices in full, GCC's the Runtime Library Exception).
function(describe package title texts)
  set(licences "")
  if(package MATCHES "^libc6-dev")
    set(text "The GNU C Library (glibc): LGPL 2.1 or later")
    set(licences LGPL-2.1)
  elseif(package MATCHES "^(gcc|g\\+\\+|libgcc|libstdc\\+\\+)")
    set(text "GCC's runtime libraries (libgcc, libstdc++): GPL 3 or later with the GCC Runtime Library Exception 3.1")
    set(licences GPL-3)
  elseif(package MATCHES "^mingw-w64")
    set(text "MinGW-w64's runtime and winpthreads: the ZPL 2.1, and the notices of winpthreads and the other parts below")
  else()
    message(FATAL_ERROR "${package} is linked in, and its licence is not known here: "
      "say what it asks for in packaging/cmake/make_notices.cmake")
  endif()
  set(${title} "${text}" PARENT_SCOPE)
  set(${texts} "${licences}" PARENT_SCOPE)
endfunction()

set(rule "================================================================================")
set(notices "Notices for the code of others in these programs\n\n")
string(APPEND notices "cfgedit and mapreset are the QELD upgrade tools' own (MIT: see LICENSE), but\n"
  "as statically linked programs they also hold code of the libraries below. Each\n"
  "part is named with its licence, then comes the copyright file of the package it\n"
  "was taken from; the licence texts that must travel with the programs follow.\n")
set(licences "")
foreach(copyright IN LISTS copyrights)
  string(MAKE_C_IDENTIFIER "${copyright}" key)
  list(REMOVE_DUPLICATES files_${key})
  list(SORT files_${key})
  list(REMOVE_DUPLICATES packages_${key})
  list(GET packages_${key} 0 first)
  describe(${first} title texts)
  list(JOIN files_${key} ", " files)
  list(JOIN packages_${key} ", " packages)
  file(READ ${copyright} text)
  string(APPEND notices "\n${rule}\n${title}\n"
    "Linked in: ${files}\nFrom the package(s): ${packages}\n${rule}\n\n${text}")
  list(APPEND licences ${texts})
endforeach()
list(REMOVE_DUPLICATES licences)
list(SORT licences)
foreach(name IN LISTS licences)
  set(licence /usr/share/common-licenses/${name})
  if(NOT EXISTS ${licence})
    message(FATAL_ERROR "No ${licence}, whose text must travel with the programs")
  endif()
  file(READ ${licence} text)
  string(APPEND notices "\n${rule}\nLicence text: ${name} (${licence})\n${rule}\n\n${text}")
endforeach()

if(CRLF)
  string(REPLACE "\n" "\r\n" notices "${notices}")
endif()
file(WRITE ${OUTPUT} "${notices}")
