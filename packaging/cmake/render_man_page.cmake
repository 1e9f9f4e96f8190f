# cmake -DGROFF=groff -DPAGE=tool.6 -DTEXT=tool.txt -P render_man_page.cmake
# Renders a manual page as plain ASCII text, without overstriking, on one
# continuous page, with Windows line ends for Notepad. The register windows
# selects the pages' words for Windows (Ctrl-Z, exit status -1). Words are
# not hyphenated (HY=0): Notepad would show a split word as typed.
execute_process(
  COMMAND ${GROFF} -man -rcR=1 -rHY=0 -rwindows=1 -Tascii -P-c -P-b -P-o -P-u ${PAGE}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "groff failed on ${PAGE}: ${result}")
endif()
# A text for Windows is a document of its own: the Unix page's header
# ("CFGEDIT(6)  Games Manual  CFGEDIT(6)") and footer (the release, the date
# and the page's name) go, with the blank lines around them.
string(REGEX REPLACE "^[A-Z]+\\(6\\)[^\n]*\n\n*" "" text "${text}")
string(REGEX REPLACE "\n+[^\n]*[A-Z]+\\(6\\)\n*$" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
