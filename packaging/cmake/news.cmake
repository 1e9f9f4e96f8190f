# What the build takes from NEWS, where each release's notes are written
# once, under a heading "<version> (<YYYY-MM-DD>)":
#
#   qeld_changelogs(<NEWS> <changelog.Debian> <changelog.rpm> <maintainer>)
#       the .deb's and the .rpm's changelogs: an entry for each release that
#       NEWS dates, newest first, holding its notes' items ("* ..." and their
#       indented lines; the paragraphs around them are for NEWS's readers).
#       The notes under a heading without a date (not yet released) are left
#       out.
#   qeld_release_date(<NEWS> <version> <variable>)
#       the date NEWS gives the version; a version NEWS does not date yet
#       (work towards the next release) takes the commit's day.

set(qeld_news_heading "^([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")

# Seconds since 1970 of midnight UTC at the start of a date, YYYY-MM-DD (the
# days from the civil calendar, as Howard Hinnant's date algorithms count).
function(qeld_date_epoch date out)
  string(REGEX MATCH "^([0-9]+)-0?([0-9]+)-0?([0-9]+)$" unused "${date}")
  set(y ${CMAKE_MATCH_1})
  set(m ${CMAKE_MATCH_2})
  set(d ${CMAKE_MATCH_3})
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  if(m GREATER 2)
    math(EXPR mp "${m} - 3")
  else()
    math(EXPR mp "${m} + 9")
  endif()
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  math(EXPR seconds "${days} * 86400")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/release_facts.cmake)

# A date, YYYY-MM-DD, formatted as string(TIMESTAMP) formats.
function(qeld_format_date date format out)
  qeld_date_epoch(${date} epoch)
  qeld_format_time(${epoch} "${format}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(qeld_changelogs news deb rpm maintainer)
  # A line a list element: what CMake's lists take for structure stands in
  # for itself until the end.
  file(READ ${news} content)
  string(REPLACE ";" "@semicolon@" content "${content}")
  string(REPLACE "[" "@open@" content "${content}")
  string(REPLACE "]" "@close@" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(deb_text "")
  set(rpm_text "")
  set(version "")
  set(in_item OFF)
  # A sentinel heading closes the last release's entry.
  list(APPEND lines "0.0.0 (1970-01-01)")
  foreach(line IN LISTS lines)
    if(line MATCHES "${qeld_news_heading}")
      if(version)
        qeld_format_date(${date} "%a, %d %b %Y %H:%M:%S +0000" deb_date)
        string(APPEND deb_text "\n -- ${maintainer}  ${deb_date}\n")
      endif()
      set(version ${CMAKE_MATCH_1})
      set(date ${CMAKE_MATCH_2})
      if(version STREQUAL "0.0.0")
        break()
      endif()
      if(deb_text)
        string(APPEND deb_text "\n")
        string(APPEND rpm_text "\n")
      endif()
      qeld_format_date(${date} "%a %b %d %Y" rpm_date)
      string(APPEND deb_text "qeld-tools (${version}-1) unstable; urgency=medium\n\n")
      string(APPEND rpm_text "* ${rpm_date} ${maintainer} - ${version}-1\n")
      set(in_item OFF)
    elseif(NOT version)
      continue()  # the file's own heading, and notes not yet released
    elseif(line MATCHES "^\\* (.*)$")
      string(APPEND deb_text "  * ${CMAKE_MATCH_1}\n")
      string(APPEND rpm_text "- ${CMAKE_MATCH_1}\n")
      set(in_item ON)
    elseif(in_item AND line MATCHES "^  (.+)$")
      string(APPEND deb_text "    ${CMAKE_MATCH_1}\n")
      string(APPEND rpm_text "  ${CMAKE_MATCH_1}\n")
    else()
      set(in_item OFF)
    endif()
  endforeach()
  if(NOT deb_text)
    message(FATAL_ERROR "${news} dates no release: the packages need one for their changelogs")
  endif()
  foreach(text deb_text rpm_text)
    string(REPLACE "@semicolon@" ";" ${text} "${${text}}")
    string(REPLACE "@open@" "[" ${text} "${${text}}")
    string(REPLACE "@close@" "]" ${text} "${${text}}")
  endforeach()
  file(WRITE ${deb} "${deb_text}")
  file(WRITE ${rpm} "${rpm_text}")
endfunction()

function(qeld_release_date news version out)
  file(STRINGS ${news} headings REGEX "${qeld_news_heading}")
  foreach(heading IN LISTS headings)
    if(heading MATCHES "${qeld_news_heading}" AND CMAKE_MATCH_1 STREQUAL version)
      set(${out} ${CMAKE_MATCH_2} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  qeld_commit_time(time)
  qeld_format_time(${time} "%Y-%m-%d" day)
  set(${out} ${day} PARENT_SCOPE)
endfunction()
