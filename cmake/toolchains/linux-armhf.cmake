# Cross-builds the tools for 32-bit ARM Linux with hard float (ARMv7-A:
# Raspberry Pi 2 and later with a 32-bit system, and handhelds with a 32-bit
# user space) with Debian's cross compiler (g++-arm-linux-gnueabihf). The
# oldest core claimed is the Cortex-A7: the test programs run under QEMU
# emulating it (qemu-user-static), so that any newer instruction fails the
# tests. ARMv6 boards (Raspberry Pi 1 and Zero) are not covered.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(qeld_cross_prefix arm-linux-gnueabihf)
set(qeld_qemu /usr/bin/qemu-arm-static)
set(qeld_qemu_cpu cortex-a7)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
