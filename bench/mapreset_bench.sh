#!/usr/bin/env bash
# How long a whole mapreset run takes next to a program that only reads the
# world file once and writes it back once (bench/read_write_once.cc), both
# built alike and run on the same demo world; and what syncing the files to
# the device costs mapreset (three syncs: the map's changes before the
# monster tables are cleared, then the world and the party file as each is
# closed), on the disk that holds the build folder and in a tmpfs folder
# (/dev/shm), where a sync has nothing to wait for. Given another commit's
# build folder, it tells what a change costs.
#
#   bench/mapreset_bench.sh [build-dir] [runs]
#
# Runs from any folder. The build folder (default: the default preset's,
# build/default in the clone) is built as far as the benchmark needs; the
# default one is configured first when it is not yet. The runs without the
# sync (as the tools ran before they synced) preload libeatmydata (Debian:
# apt-get install eatmydata), which turns the sync into a call that returns at
# once; without it those rows are left out. Prints the time per run and the
# ratio, taken without the sync, of mapreset to the single read and write.
# A figure, not a test: it depends on the machine and on what else it is
# doing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
runs=${2:-300}
if [ ! -f "$build/CMakeCache.txt" ]; then
  if [ "$(realpath -m "$build")" = "$root/build/default" ]; then
    (cd "$root" && cmake --preset default >/dev/null)
  else
    echo "$0: $build is no build folder; configure it first, for example:" >&2
    echo "  cmake -S $root -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo" >&2
    exit 2
  fi
fi
cmake --build "$build" --target mapreset read_write_once make_demo_game >/dev/null

mapreset=$(realpath "$build/mapreset/mapreset")
baseline=$(realpath "$build/bench/read_write_once")
make_demo=$(realpath "$build/examples/make_demo_game")

# Preloaded straight into the program: the eatmydata command would add a
# shell's start to every run.
nosync=libeatmydata.so
# env, not the shell's builtin true, which no preload reaches.
if [ -n "$(LD_PRELOAD=$nosync env true 2>&1)" ]; then
  nosync=
fi

# The disk: a folder beside the build's files. tmpfs: where the system has one.
folders=("$build" )
names=(disk)
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
  folders+=(/dev/shm)
  names+=(tmpfs)
fi
games=()
trap 'rm -rf "${games[@]}"' EXIT

# Each run starts from the same files; the copying is timed alone and taken
# off. The first argument is what to preload into the program, if anything.
run_loop() {
  local start end preload=$1
  shift
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do
    cp world.orig VELDARA.VLK
    cp party.orig PARTY.VLK
    LD_PRELOAD=$preload "$@" >/dev/null
  done
  end=$(date +%s%N)
  echo $((end - start))
}

per_run() { awk -v t="$1" -v n="$runs" 'BEGIN { printf "%9.3f ms", t / n / 1e6 }'; }

rows=("mapreset" "mapreset without the sync" "the sync costs" "read_write_once without the sync" "ratio without the sync")
declare -A cell
for k in "${!folders[@]}"; do
  game=$(mktemp -d "${folders[$k]}/mapreset-bench.XXXXXX")
  games+=("$game")
  (
    cd "$game"
    "$make_demo" >/dev/null
    cp VELDARA.VLK world.orig
    cp PARTY.VLK party.orig
    copies=$(run_loop "" true)
    synced=$(($(run_loop "" "$mapreset") - copies))
    echo "$synced"
    if [ -n "$nosync" ]; then
      unsynced=$(($(run_loop "$nosync" "$mapreset") - copies))
      once=$(($(run_loop "$nosync" "$baseline") - copies))
      echo "$unsynced $once"
    fi
  ) >"$game/times"
  read -r synced <"$game/times"
  cell[0,$k]=$(per_run "$synced")
  if [ -n "$nosync" ]; then
    read -r unsynced once < <(sed -n 2p "$game/times")
    cell[1,$k]=$(per_run "$unsynced")
    cell[2,$k]=$(per_run $((synced - unsynced)))
    cell[3,$k]=$(per_run "$once")
    cell[4,$k]=$(awk -v r="$unsynced" -v o="$once" 'BEGIN { printf "%12.2f", r / o }')
  fi
done

printf '%-34s' ""
for name in "${names[@]}"; do printf '%12s' "$name"; done
echo
for r in "${!rows[@]}"; do
  [ -n "${cell[$r,0]:-}" ] || continue
  printf '%-34s' "${rows[$r]}"
  for k in "${!names[@]}"; do printf '%12s' "${cell[$r,$k]}"; done
  echo
done
if [ -z "$nosync" ]; then
  echo "(no eatmydata: the runs without the sync were left out)"
fi
echo "(the ratio's aim: about 2 or less)"
