# Cross-builds the tools as 64-bit Windows console programs with MinGW-w64
# (Debian: g++-mingw-w64-x86-64-posix). The programs are linked statically,
# so they need no DLL beyond the ones Windows has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
# GoogleTest, built from source for the Windows tests, has C parts too.
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run through Wine (Debian: wine64, outside PATH), so that CTest
# and GoogleTest's test discovery can start them; the launcher readies Wine
# before the first of them.
get_filename_component(QELD_WINE_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/../../tests/support/wine_launcher.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QELD_WINE_LAUNCHER})
