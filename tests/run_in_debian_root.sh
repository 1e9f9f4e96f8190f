#!/usr/bin/env bash
# Runs the README's two commands from the source tarball as a packager of a
# given Debian release would: in a fresh root of that release, made with
# debootstrap from Debian's packages, with only the packages that
# .ci/packages lists for those two commands, as an ordinary user. Compiler
# warnings are errors, as in CI. The root, and all that is mounted in it, is
# taken away at the end, whatever ends the run.
#
#   tests/run_in_debian_root.sh RELEASE SOURCE_TARBALL [MIRROR]     (as root)
#
# RELEASE is a Debian suite or code name (trixie, testing, ...); MIRROR
# defaults to http://deb.debian.org/debian. The root is made under
# ${TMPDIR:-/var/tmp}. Needs debootstrap.
set -euo pipefail
export LC_ALL=C

release=${1:?usage: $0 RELEASE SOURCE_TARBALL [MIRROR]}
tarball=$(realpath "${2:?usage: $0 RELEASE SOURCE_TARBALL [MIRROR]}")
mirror=${3:-http://deb.debian.org/debian}
user=qeld-packager

[ "$(id -u)" = 0 ] || { echo "$0: run it as root: it makes a root with debootstrap" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "$0: needs debootstrap" >&2; exit 1; }

# Everything mounted at or under the root, deepest first.
mounts_in_root() {
  awk -v root="$root" '$2 == root || index($2, root "/") == 1 { print $2 }' /proc/self/mounts |
    sort -r
}

# The long steps run in the background, each in a process group of its own,
# and are waited for: a signal is acted on at once, not once they end, and
# ends all that they started.
child=
run() {
  local status=0
  setsid "$@" &
  child=$!
  wait "$child" || status=$?
  child=
  return "$status"
}

clean_up() {
  local status=$? process mount
  [ -z "$child" ] || kill -KILL -- -"$child" 2>/dev/null || true
  # A test left running would keep its mounts busy.
  for process in /proc/[0-9]*; do
    if [ "$(readlink "$process/root" 2>/dev/null)" = "$root" ]; then
      kill -KILL "${process#/proc/}" 2>/dev/null || true
    fi
  done
  for mount in $(mounts_in_root); do
    umount "$mount" 2>/dev/null || umount --lazy "$mount" || true
  done
  rm -f "$root.log"
  if [ -n "$(mounts_in_root)" ]; then
    echo "$0: $root still has mounts; left in place" >&2
  else
    rm -rf --one-file-system "$root" || echo "$0: $root could not be removed whole" >&2
  fi
  exit "$status"
}
root=$(realpath "$(mktemp -d "${TMPDIR:-/var/tmp}/qeld-debian-$release.XXXXXX")")
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# It is the root folder of the user and of apt's downloader: mktemp's 0700
# would shut both out.
chmod 755 "$root"

# The packages of the groups that .ci/packages gives to the README's commands.
packages=$(tar -xzOf "$tarball" --wildcards '*/.ci/packages' |
  awk -v RS= '/README.s (first|second) command/' | grep -v -e '^#' -e '^$')

echo "== A fresh Debian $release root in $root"
run debootstrap --variant=minbase "$release" "$root" "$mirror" >"$root.log" 2>&1 || {
  cat "$root.log" >&2
  exit 1
}
# Debian testing's Release file may be past its Valid-Until date between
# the archive's updates; the packages are still the release's.
echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99qeld-any-date"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"

in_root=(chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive)
echo "== The packages the README's commands need: ${packages//$'\n'/ }"
run "${in_root[@]}" apt-get update -qq
# shellcheck disable=SC2086 # one package a word
run "${in_root[@]}" apt-get install -y -qq --no-install-recommends $packages >/dev/null
"${in_root[@]}" bash -euo pipefail -c \
  'g++ --version | sed -n 1p; cmake --version | sed -n 1p; strace -V | sed -n 1p'

"${in_root[@]}" useradd --create-home --shell /bin/bash "$user"
home=/home/$user
tar -xzf "$tarball" -C "$root$home"
"${in_root[@]}" chown -R "$user:" "$home"
source=$(cd "$root$home" && find . -mindepth 1 -maxdepth 1 -type d -printf '%P\n' | head -n 1)

# The two commands as the README gives them, in its section on building.
# shellcheck disable=SC2016 # expanded by the user's shell
run "${in_root[@]}" runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" \
  PATH=/usr/bin:/bin LANG=C.UTF-8 CI="${CI:-}" bash -euo pipefail -c '
    cd "$1"
    [ "$(id -u)" != 0 ] || { echo "still root" >&2; exit 1; }
    mapfile -t commands < <(sed -n "/^## Building and testing/,/^## /p" README.md |
      sed -n "s/^    \(cmake --workflow .*\)/\1/p")
    [ "${#commands[@]}" = 2 ] || { echo "the README does not give two commands" >&2; exit 1; }
    cmake --preset release -DQELD_WERROR=ON >/dev/null
    cmake --preset default -DQELD_WERROR=ON >/dev/null
    echo "== The README'\''s first command: ${commands[0]}"
    menu=$(bash -euo pipefail -c "${commands[0]}" </dev/null)
    grep -q "^QELD Upgrade Configuration$" <<<"$menu" || {
      echo "cfgedit did not show its menu: $menu" >&2
      exit 1
    }
    echo "== The README'\''s second command: ${commands[1]}"
    bash -euo pipefail -c "${commands[1]}" </dev/null
  ' as-packager "$home/$source"
