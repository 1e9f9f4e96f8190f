#!/usr/bin/env bash
# Tests the Wine launcher's second start with a stand-in for wine64: only a
# start that ended with status 1 and printed nothing is made again, once, and
# said so on the report stream; every other ending stands as it is.
set -uo pipefail
launcher=$(cd "$(dirname "$0")" && pwd)/wine_launcher.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# The stand-in takes one word of FAKE_PLAN per start: quiet (status 1, no
# output), loud (status 1 after a line on standard error) or ok.
mkdir bin prefix
cat >bin/wine64 <<'FAKE'
#!/usr/bin/env bash
starts=$(($(cat "$FAKE_STARTS" 2>/dev/null || echo 0) + 1))
echo "$starts" >"$FAKE_STARTS"
plan=($FAKE_PLAN)
case ${plan[$((starts - 1))]:-ok} in
  quiet) exit 1 ;;
  loud) echo "loud failure" >&2; exit 1 ;;
  ok) echo "ran $*"; echo "note" >&2; exit 0 ;;
esac
FAKE
printf '#!/bin/sh\nexit 0\n' >bin/wineserver
chmod +x bin/wine64 bin/wineserver
touch prefix/.qeld-launcher-ready
export WINE64=$work/bin/wine64 WINEPREFIX=$work/prefix FAKE_STARTS=$work/starts

failures=0
expect() {
  local what=$1 expected=$2 actual=$3
  if [ "$expected" != "$actual" ]; then
    printf 'FAILED %s\n  expected: %q\n  actual:   %q\n' "$what" "$expected" "$actual"
    failures=$((failures + 1))
  fi
}
again="$launcher: Wine did not start prog.exe (status 1, no output); starting it again"

# Output into files, reports on descriptor 3, as the end-to-end tests run it.
# plan | status | stdout | stderr | reports | starts
while IFS='|' read -r plan status out err reports starts; do
  rm -f starts out err reports
  FAKE_PLAN=$plan QELD_LAUNCHER_REPORTS=3 "$launcher" prog.exe a >out 2>err 3>reports
  expect "files, $plan: status" "$status" "$?"
  expect "files, $plan: stdout" "$out" "$(cat out)"
  expect "files, $plan: stderr" "$err" "$(cat err)"
  expect "files, $plan: reports" "$reports" "$(cat reports)"
  expect "files, $plan: starts" "$starts" "$(cat starts)"
done <<TABLE
ok|0|ran prog.exe a|note||1
quiet ok|0|ran prog.exe a|note|$again|2
quiet quiet|1|||$again|2
loud ok|1||loud failure||1
TABLE

# Output into one pipe, as CTest runs the unit tests: the report comes first,
# then what the program printed.
while IFS='|' read -r plan status log starts; do
  rm -f starts
  output=$(FAKE_PLAN=$plan "$launcher" prog.exe a 2>&1)
  expect "pipe, $plan: status" "$status" "$?"
  expect "pipe, $plan: output" "$(printf '%b' "$log")" "$output"
  expect "pipe, $plan: starts" "$starts" "$(cat starts)"
done <<TABLE
ok|0|ran prog.exe a\nnote|1
quiet ok|0|$again\nran prog.exe a\nnote|2
loud ok|1|loud failure|1
TABLE

[ $failures -eq 0 ] && echo "all launcher cases passed"
exit $((failures != 0))
