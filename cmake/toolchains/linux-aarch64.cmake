# Cross-builds the tools for 64-bit ARM Linux (ARMv8-A: Raspberry Pi 3, 4 and
# 5 with a 64-bit system, and 64-bit handhelds) with Debian's cross compiler
# (g++-aarch64-linux-gnu). The oldest core claimed is the Cortex-A53: the test
# programs run under QEMU emulating it (qemu-user-static), so that any newer
# instruction fails the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(qeld_cross_prefix aarch64-linux-gnu)
set(qeld_qemu /usr/bin/qemu-aarch64-static)
set(qeld_qemu_cpu cortex-a53)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
