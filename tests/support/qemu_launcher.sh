#!/usr/bin/env bash
# Starts Linux programs built for another processor under QEMU's user-mode
# emulator, for the end-to-end tests (QELD_LAUNCHER), as wine_launcher.sh
# starts the Windows ones:
#
#   qemu_launcher.sh PROGRAM [ARGS...]   run a program under QEMU
#   qemu_launcher.sh --prepare | --stop  nothing to do: QEMU keeps no state
#
# QELD_QEMU names the emulator (/usr/bin/qemu-aarch64-static, say), and
# QEMU_CPU, QEMU's own setting, the processor it emulates.
set -uo pipefail
case ${1:-} in
  --prepare | --stop) exit 0 ;;
  '') echo "usage: $0 PROGRAM [ARGS...] | --prepare | --stop" >&2; exit 2 ;;
esac
if [ -z "${QELD_QEMU:-}" ]; then
  echo "$0: QELD_QEMU names no emulator" >&2
  exit 125
fi
exec "$QELD_QEMU" "$@"
