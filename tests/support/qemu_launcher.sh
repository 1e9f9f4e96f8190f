#!/usr/bin/env bash
# Starts Linux programs built for another processor under QEMU's user-mode
# emulator, for the end-to-end tests (QELD_LAUNCHER), as wine_launcher.sh
# starts the Windows ones:
#
#   qemu_launcher.sh PROGRAM [ARGS...]   run a program under QEMU
#   qemu_launcher.sh --prepare | --stop  nothing to do: QEMU keeps no state
#
# QELD_EMULATOR names the file in which the cross build wrote its emulator
# and the processor it emulates, one word a line (build/<preset>/emulator).
set -uo pipefail
case ${1:-} in
  --prepare | --stop) exit 0 ;;
  '') echo "usage: $0 PROGRAM [ARGS...] | --prepare | --stop" >&2; exit 2 ;;
esac
if [ ! -r "${QELD_EMULATOR:-}" ]; then
  echo "$0: QELD_EMULATOR names no emulator file (the cross build writes it): ${QELD_EMULATOR:-}" >&2
  exit 125
fi
mapfile -t emulator <"$QELD_EMULATOR"
exec "${emulator[@]}" "$@"
