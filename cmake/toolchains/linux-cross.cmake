# What the Linux cross toolchains share; each sets qeld_cross_prefix (the
# compilers' prefix), qeld_qemu (the emulator) and qeld_qemu_cpu (the oldest
# core claimed) first.
set(CMAKE_C_COMPILER ${qeld_cross_prefix}-gcc)
set(CMAKE_CXX_COMPILER ${qeld_cross_prefix}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${qeld_cross_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and GoogleTest's test discovery start the test programs under QEMU.
# The target's C library is there for programs that load it; the tools
# themselves are linked statically (QELD_STATIC, as the presets have it).
set(CMAKE_CROSSCOMPILING_EMULATOR ${qeld_qemu} -cpu ${qeld_qemu_cpu} -L ${CMAKE_FIND_ROOT_PATH})
