#!/usr/bin/env bash
# Runs the tests again as a player's machine runs the tools: as an ordinary
# user (not root, so that the permission tests run for real), in French
# (fr_CH.UTF-8) and under umask 077. The user builds its own copy from the
# source tarball, in a folder of its own, with a Wine prefix of its own, and
# runs the README's test command, then the Windows programs' unit and
# end-to-end tests under Wine.
#
#   tests/run_as_player.sh SOURCE_TARBALL [USER]     (as root)
#
# USER (default qeld-player) is made when missing. Needs the packages the
# test command and the Windows tests need, and fr_CH.UTF-8 (Debian:
# locales-all).
set -euo pipefail

tarball=$(realpath "${1:?usage: $0 SOURCE_TARBALL [USER]}")
user=${2:-qeld-player}
language=fr_CH.UTF-8

[ "$(id -u)" = 0 ] || { echo "$0: run it as root: it makes the user and hands it the sources" >&2; exit 2; }
# locale -a spells it its own way (fr_CH.utf8). Its list is read whole first:
# grep -q leaving early would end it with SIGPIPE, a failure under pipefail.
locales=$(LC_ALL=C locale -a)
grep -qix 'fr_CH\.utf-\?8' <<<"$locales" || {
  echo "$0: the locale $language is missing (apt-get install locales-all)" >&2
  exit 1
}
id -u "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
[ -n "$home" ] && [ "$home" != / ] || { echo "$0: $user has no home folder" >&2; exit 1; }

work=$home/qeld-as-player
rm -rf "$work"
mkdir -p "$work"
tar -xzf "$tarball" -C "$work"
chown -R "$user": "$work"
source=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)

# A fresh environment, as a login would give: only what the tools and tests
# read. CI tells the build to insist on strace. The power cut on a real
# kernel is left out: it runs the tools as root inside its own machine,
# whoever starts it, and takes minutes that the test command already took.
runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" PATH="$PATH" \
  LANG="$language" LC_ALL="$language" CI="${CI:-}" QELD_REAL_KERNEL=off \
  bash -euo pipefail -c '
    umask 077
    cd "$1"
    [ "$(id -u)" != 0 ] || { echo "still root" >&2; exit 1; }
    stop_wine() { WINEPREFIX="$PWD/build/wineprefix" tests/support/wine_launcher.sh --stop || true; }
    trap stop_wine EXIT
    echo "== As $(id -un), in $LC_ALL, under umask $(umask): the README test command"
    cmake --preset default -DQELD_WERROR=ON >/dev/null
    cmake --workflow --preset default
    echo "== As $(id -un), in $LC_ALL, under umask $(umask): the Windows programs under Wine"
    cmake --preset windows-x86_64-tests -DQELD_WERROR=ON >/dev/null
    cmake --workflow --preset windows-x86_64-tests
    ctest --preset windows-x86_64-e2e
  ' as-player "$source"
