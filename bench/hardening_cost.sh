#!/usr/bin/env bash
# What the release hardening (cmake/modules/release_flags.cmake) costs
# mapreset: the same Release build with and without it (-DQELD_HARDENING=OFF),
# each measured two ways on the same demo game:
# - the instructions one whole reset runs, counted by valgrind's callgrind:
#   the same figure on every run of the same program, whatever else the
#   machine is doing, so a small cost shows;
# - the time per run, by bench/mapreset_bench.sh (a figure, not a test: it
#   depends on the machine and its load).
#
#   bench/hardening_cost.sh [runs]
#
# Runs from any folder; builds build/bench-hardened and build/bench-plain.
# Needs valgrind (Debian: apt-get install valgrind). Measured for release 1.3.0
# on x86-64: 2 541 211 instructions hardened against 2 515 791 plain, 1.0%
# more (most of either is the loader's start), and no difference in time
# beyond the runs' own spread.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-300}
command -v valgrind >/dev/null || { echo "$0: needs valgrind" >&2; exit 2; }

declare -A instructions
for kind in hardened plain; do
  build=$root/build/bench-$kind
  hardening=ON
  [ "$kind" = plain ] && hardening=OFF
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DQELD_HARDENING=$hardening >/dev/null
  cmake --build "$build" --target mapreset read_write_once make_demo_game >/dev/null
  game=$(mktemp -d)
  instructions[$kind]=$(cd "$game" && "$build/examples/make_demo_game" >/dev/null &&
    LC_ALL=C valgrind --tool=callgrind --callgrind-out-file=/dev/null \
      "$build/mapreset/mapreset" 2>&1 >/dev/null | sed -n 's/.*Collected : *//p')
  rm -rf "$game"
done

echo "== instructions per reset (callgrind)"
printf '%-10s %14s\n' hardened "${instructions[hardened]}" plain "${instructions[plain]}"
awk -v h="${instructions[hardened]}" -v p="${instructions[plain]}" \
  'BEGIN { printf "%-10s %13.2f%%\n", "cost", (h - p) * 100 / p }'
for kind in hardened plain; do
  echo "== time per run, $kind"
  "$root/bench/mapreset_bench.sh" "$root/build/bench-$kind" "$runs"
done
