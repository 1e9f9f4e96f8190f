#!/usr/bin/env bash
# Starts the Windows programs of the tests under Wine: CTest runs the Windows
# unit tests (and lists them) through it, and the end-to-end tests start the
# .exe files with it (QELD_LAUNCHER).
#
#   wine_launcher.sh PROGRAM.exe [ARGS...]  run a program, readying Wine first
#   wine_launcher.sh --prepare              ready Wine: the prefix and a server
#   wine_launcher.sh --stop                 stop the server and all it runs
#
# WINEPREFIX names the prefix (default ~/.wine, as for Wine; made when
# missing); WINE64 the wine64 to use (default: Debian's /usr/lib/wine/wine64).
#
# Why the readying: a Wine server started on demand by a program quits as
# soon as its last program ends (Debian's wineserver runs with -p0), taking
# Wine's services down with it, and a program that starts while a server is
# going down has to start the next one itself. Its start-up then depends on
# that race, and when the server it started fails, wine64 ends with the
# server's status and prints nothing. So before the first program, one server
# is started that outlives the run, the prefix is made or updated under it
# (never under a server that is then killed half-way through), and the first
# start-up's helpers are waited for, so that no test races with them.
set -uo pipefail

wine64=${WINE64:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine64")/wineserver
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine}
prefix=${WINEPREFIX%/}
ready_mark=$prefix/.qeld-launcher-ready
# Long enough for any pause between two programs of a test run; short enough
# that a run stopped half-way leaves no server behind for long.
server_linger=600

# Readied, and its server still up (it quits after server_linger unused).
ready() { [ -e "$ready_mark" ] && "$wineserver" -k0 2>/dev/null; }

# Runs a step of this script while holding the launcher's lock, so that two
# launchers never ready or stop one prefix at once.
locked() {
  mkdir -p "$(dirname "$prefix")" || return 1
  ( flock 9 && "$@" ) 9>"$prefix.lock"
}

stop() {
  rm -f "$ready_mark"
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w 2>/dev/null
  return 0
}

# The programs of this prefix's first start-up or update that come and go:
# the lasting services (services.exe, winedevice.exe, plugplay.exe, ...) stay.
startup_helpers_running() {
  local proc cmd name
  for proc in /proc/[0-9]*; do
    grep -qxzF "WINEPREFIX=$WINEPREFIX" "$proc/environ" 2>/dev/null || continue
    cmd=$(tr '\0' '\n' <"$proc/cmdline" 2>/dev/null | head -n 1)
    name=${cmd##*[\\/]}
    name=${name%% *}
    case ${name,,} in
      wineboot.exe | rundll32.exe | start.exe | winemenubuilder.exe | msiexec.exe | iexplore.exe)
        return 0 ;;
    esac
  done
  return 1
}

prepare() {
  # A server left by an earlier run may be on its way out: replace it while
  # no program of ours runs.
  stop
  mkdir -p "$prefix" || return 1
  # The server and Wine's services keep the standard streams they are started
  # with as long as they live: give them none that a test's caller waits on.
  # Nor the lock on the launcher, which would then be held as long.
  "$wineserver" -p"$server_linger" </dev/null >/dev/null 2>&1 9>&- || {
    echo "$0: cannot start $wineserver -p$server_linger" >&2
    return 1
  }
  "$wine64" wineboot --init </dev/null >/dev/null 2>&1 9>&- || {
    echo "$0: $wine64 wineboot --init failed" >&2
    return 1
  }
  local waited=0
  while startup_helpers_running; do
    if [ $waited -ge 1200 ]; then
      echo "$0: Wine's start-up helpers still run after two minutes" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  touch "$ready_mark"
}

# The CTest fixture readies Wine before the tests, but CTest lists the unit
# tests (through this script) before any fixture runs.
prepare_unless_ready() { ready || prepare; }

case ${1:-} in
  --prepare) locked prepare; exit ;;
  --stop) locked stop; exit ;;
  '') echo "usage: $0 PROGRAM [ARGS...] | --prepare | --stop" >&2; exit 2 ;;
esac
# Wine sometimes ends a program before loading it, with status 1 and nothing
# on either stream: when wine64 has to start a server itself and that server
# fails, it exits with the server's status without a word (ntdll's
# start_server). Our programs end only with 0 or 255, the Windows C runtime
# reports its own failures with NTSTATUS codes, and GoogleTest prints before
# its first test: status 1 with no byte of output can only be Wine failing to
# start the program. Such a start is made once more, and said so on standard
# error, or on the descriptor that QELD_LAUNCHER_REPORTS names (the end-to-end
# tests name one, to keep the program's own streams exact).
reports=${QELD_LAUNCHER_REPORTS:-2}
case $reports in
  '' | *[!0-9]*) echo "$0: QELD_LAUNCHER_REPORTS is no descriptor: $reports" >&2; exit 125 ;;
esac

not_started() {
  echo "$0: Wine did not start $1 (status 1, no output); starting it again" >&"$reports"
}

# The size of the file behind one of the launcher's descriptors (not those of
# a command substitution), or nothing when it is not a regular file.
file_size() { [ -f "/proc/$$/fd/$1" ] && stat -L -c %s "/proc/$$/fd/$1"; }

# Output into regular files (the end-to-end tests): whether the program wrote
# anything shows in their sizes, and the program keeps its files.
run_into_files() {
  local out_before=$1 err_before=$2 status
  shift 2
  "$wine64" "$@"
  status=$?
  if [ $status -eq 1 ] && [ "$(file_size 1)" = "$out_before" ] &&
    [ "$(file_size 2)" = "$err_before" ]; then
    not_started "$1"
    "$wine64" "$@"
    status=$?
  fi
  return $status
}

# Output into pipes (CTest, the unit tests): held back in files until the
# program ends, so that an empty start can be told from a quiet one.
run_through_files() {
  local held status
  held=$(mktemp -d) || return 125
  "$wine64" "$@" >"$held/out" 2>"$held/err"
  status=$?
  if [ $status -eq 1 ] && [ ! -s "$held/out" ] && [ ! -s "$held/err" ]; then
    not_started "$1"
    "$wine64" "$@" >"$held/out" 2>"$held/err"
    status=$?
  fi
  cat "$held/out"
  cat "$held/err" >&2
  rm -rf "$held"
  return $status
}

# Standard streams the caller closed (as a launcher or a cron job may), read
# before this script opens anything.
closed_streams=no
for fd in 0 1 2; do
  [ -e "/proc/$$/fd/$fd" ] || closed_streams=yes
done

ready || locked prepare_unless_ready || exit 125
if [ $closed_streams = yes ]; then
  # The program gets them closed too; what it prints there cannot be
  # looked at, so the start is not checked.
  exec "$wine64" "$@"
fi
if [ -t 1 ] || [ -t 2 ]; then
  # Someone at a terminal sees for themselves.
  exec "$wine64" "$@"
fi
out_size=$(file_size 1) && err_size=$(file_size 2) && {
  run_into_files "$out_size" "$err_size" "$@"
  exit
}
run_through_files "$@"
