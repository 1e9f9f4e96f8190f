#!/usr/bin/env bash
# Measures how often the tests of the Windows build fail under Wine: runs the
# end-to-end tests (windows-x86_64-e2e) and the unit tests (windows-x86_64-tests) N times
# each, every run from a fresh Wine prefix, and prints how many runs failed
# and how often the launcher had to start a program again.
# The log of every failed run is kept in build/wine-runs/.
#
#   tests/support/count_wine_failures.sh [runs] [e2e|unit|both]
#
# Builds what the runs need first (the default and windows-x86_64-tests presets).
# Exit status: 0 when no run failed, 1 when one did, 2 on a usage error.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-10}
suites=${2:-both}
case $runs in
  '' | *[!0-9]* | 0) echo "usage: $0 [runs] [e2e|unit|both]" >&2; exit 2 ;;
esac
case $suites in
  e2e | unit) ;;
  both) suites="e2e unit" ;;
  *) echo "usage: $0 [runs] [e2e|unit|both]" >&2; exit 2 ;;
esac

cd "$root" || exit 2
for preset in default windows-x86_64-tests; do
  { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" >/dev/null; } || {
    echo "$0: the $preset build failed" >&2
    exit 2
  }
done

export WINEPREFIX=$root/build/wineprefix
logs=$root/build/wine-runs
mkdir -p "$logs"

fresh_prefix() {
  tests/support/wine_launcher.sh --stop
  rm -rf "$WINEPREFIX"
}

status=0
for suite in $suites; do
  case $suite in
    e2e) preset=windows-x86_64-e2e build=default ;;
    unit) preset=windows-x86_64-tests build=windows-x86_64-tests ;;
  esac
  failed=0
  second_starts=0
  for run in $(seq 1 "$runs"); do
    fresh_prefix
    log=$logs/$suite-$run.log
    start=$SECONDS
    ctest --preset "$preset" >"$log" 2>&1
    passed=$?
    # CTest keeps every test's output, also of those that passed, here.
    again=$(grep -c 'Wine did not start' "build/$build/Testing/Temporary/LastTest.log")
    second_starts=$((second_starts + again))
    if [ "$again" -ne 0 ]; then
      echo "$suite run $run: Wine had to start $again program(s) again:"
      grep 'Wine did not start' "build/$build/Testing/Temporary/LastTest.log"
    fi
    if [ $passed -eq 0 ]; then
      echo "$suite run $run: passed ($((SECONDS - start)) s)"
      rm -f "$log"
    else
      failed=$((failed + 1))
      echo "$suite run $run: FAILED, log in ${log#"$root"/}:"
      sed -n '/tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' || tail -n 5 "$log"
    fi
  done
  echo "$suite: $failed of $runs runs failed; Wine had to start $second_starts program(s) again"
  [ "$failed" -eq 0 ] || status=1
done
fresh_prefix
exit $status
