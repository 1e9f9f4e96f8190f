#!/usr/bin/env bash
# Builds the install tree and the nine packages, and checks that each holds
# what a player needs, follows its platform's conventions and runs:
# - `cmake --install` of the players' build into a scratch prefix;
# - the .debs (amd64, arm64, armhf): lintian-clean with --pedantic, Debian's
#   documents, gzipped manual pages, programs linked as Debian's are;
# - the .rpms (x86_64, aarch64): rpmlint-clean (with
#   packaging/rpm/rpmlint.toml), installed into and removed from a scratch
#   root;
# - the Linux tarballs (x86-64, aarch64, armhf): programs for the machine they
#   claim that load no shared library;
# - the Windows .zip: plain-text documents with CR LF line ends;
# - every program hardened: hardening-check on the Linux ones, ASLR with high
#   entropy and DEP in the header of each .exe;
# - the notices, made from a link map in French, naming every archive;
# - the programs of each package, run on a demo game (the .exe files under
#   Wine, the ARM programs under QEMU with the oldest core claimed);
# - every package built twice, from this commit in two fresh build folders,
#   byte for byte the same.
# Also renders the manual pages with warnings on.
#
#   tests/packaging/check_packages.sh
#
# Needs: lintian, dpkg-dev, rpm, rpmlint, groff, man-db, MinGW-w64, wine64,
# the ARM cross compilers, qemu-user-static, the C and C++ libraries of
# arm64 and armhf (dpkg --add-architecture; see .ci/run), the locale
# fr_CH.UTF-8 (locales-all) and hardening-check (devscripts).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
work=$(mktemp -d)
# The Windows programs run under Wine through the tests' launcher, which
# readies Wine first; its server is stopped at the end.
wine=$root/tests/support/wine_launcher.sh
export WINEPREFIX=$root/build/wineprefix WINEDEBUG=-all
trap 'rm -rf "$work"; "$wine" --stop' EXIT

fail() { echo "check_packages: $*" >&2; exit 1; }

# The files a package or install tree must hold, and nothing else.
expect_files() {
  local what=$1 listing=$2 expected=$3
  if [ "$listing" != "$expected" ]; then
    printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$listing" >&2
    fail "$what holds the wrong files"
  fi
}

# Every line of a Windows text file ends in CR LF; no line of a Linux one does.
has_crlf_lines() { [ -s "$1" ] && ! LC_ALL=C grep -q $'[^\r]$\|^$' "$1"; }
has_lf_lines() { [ -s "$1" ] && ! LC_ALL=C grep -q $'\r' "$1"; }

# A stripped program: the compiler's .comment is gone, its build ID stays.
check_stripped() {
  local sections
  sections=$(readelf -SW "$1")
  ! grep -q ' \.comment ' <<<"$sections" || fail "$1 keeps .comment"
  grep -q ' \.note\.gnu\.build-id ' <<<"$sections" || fail "$1 lost its build ID"
}

# Runs both tools (through an optional launcher) on a demo game in a scratch
# folder: mapreset resets it, cfgedit --gen-defaults writes the defaults.
check_tools_run() {
  local cfgedit=$1 mapreset=$2
  shift 2
  local game
  game=$(mktemp -d "$work/game-XXXXXX")
  (cd "$game" && "$demo" >/dev/null)
  local out
  out=$(cd "$game" && "$@" "$mapreset" </dev/null | tr -d '\r')
  [ "$out" = "Game map reset.  Start Tessaroth and form a new party." ] ||
    fail "$mapreset printed: $out"
  [ "$(od -An -tx1 -v "$game/PARTY.VLK" | tr -d ' \n' | tr -d 0)" = "" ] ||
    fail "$mapreset did not clear PARTY.VLK"
  (cd "$game" && "$@" "$cfgedit" --gen-defaults </dev/null)
  [ "$(od -An -tx1 "$game/QELD.CFG" | tr -d ' \n')" = 010001030101 ] ||
    fail "$cfgedit --gen-defaults did not write the defaults"
}

# Configures, builds and packs one preset in a build folder of its own.
package() {
  local preset=$1 build=$2 generators=$3
  cmake --preset "$preset" -B "$build" >/dev/null
  cmake --build "$build" >/dev/null
  (cd "$build" && cpack -G "$generators" -B "$build/packages" >/dev/null)
}

# Every package the presets name (packaging/cmake/list_packages.cmake), built in the
# folder given, each build in a folder of its configure preset's name.
package_all() {
  local preset generators
  while read -r preset generators; do
    package "$preset" "$1/$preset" "${generators// /;}"
  done < <(LC_ALL=C cmake -P packaging/cmake/list_packages.cmake)
}

echo "== manual pages and NEWS"
# The version stands in CMakeLists.txt alone: the pages in the sources name
# none, and the installed ones get it at configure time. The changelogs are
# made from NEWS, whose newest dated release must be this one.
version=$(cmake -DFACT=version -P packaging/cmake/release_facts.cmake)
release=${version%.*}
for page in cfgedit/cfgedit.6 mapreset/mapreset.6; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
  head -n 1 "$page" | grep -qF '"QELD upgrade" ' || fail "$page names a version of its own"
done
newest=$(grep -m 1 -E '^[0-9]+\.[0-9]+\.[0-9]+ \([0-9-]+\)$' NEWS)
case $newest in
  "$version ("*) ;;
  *) fail "the newest release in NEWS is not $version: $newest" ;;
esac

echo "== a packager's flags"
# The compile and link lines as the build would run them: with a packager's
# CXXFLAGS and LDFLAGS their -O level and _FORTIFY_SOURCE level stand, under
# any build type, and none of the project's hardening they chose is added
# again; without flags the players' build is optimised and hardened.
flags_of() {
  local build=$work/flags
  rm -rf "$build"
  cmake -S . -B "$build" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" \
    >/dev/null
  grep -m1 -o '"command": "[^"]*reply\.cc[^"]*"' "$build/compile_commands.json"
  ninja -C "$build" -t commands cfgedit | tail -n 1
}
for type in "" None Release RelWithDebInfo MinSizeRel; do
  lines=$(CXXFLAGS='-O2 -g -Wall -D_FORTIFY_SOURCE=2 -fcf-protection=none' LDFLAGS='-Wl,-z,relro' \
    flags_of ${type:+-DCMAKE_BUILD_TYPE=$type})
  levels=$(grep -o -- ' -O[^ ]*' <<<"$lines" | sort -u | tr -d ' \n')
  [ "$levels" = -O2 ] || fail "build type '$type': optimisation $levels, not the packager's -O2"
  ! grep -q -- '-U_FORTIFY_SOURCE\|-D_FORTIFY_SOURCE=3' <<<"$lines" ||
    fail "build type '$type': the packager's -D_FORTIFY_SOURCE=2 is overridden"
  ! grep -q -- '-fcf-protection=full' <<<"$lines" ||
    fail "build type '$type': the packager's -fcf-protection=none is overridden"
  [ "$(grep -o -- '-z,relro' <<<"$lines" | wc -l)" = 1 ] ||
    fail "build type '$type': relro, which the packager chose, is added again"
done
lines=$(flags_of)
for flag in -O3 -D_FORTIFY_SOURCE=3 -D_GLIBCXX_ASSERTIONS -fstack-protector-strong \
    -fstack-clash-protection -fcf-protection=full -Werror=format-security -z,relro -z,now \
    -z,noexecstack; do
  grep -q -- "$flag" <<<"$lines" || fail "a plain configure lacks $flag"
done

echo "== packages, built twice"
# Once from sources that look older than the commit (a checkout made before
# it), once from sources that look newer: the packages carry the commit's
# time either way.
commit_time=$(cmake -DFACT=commit_time -P packaging/cmake/release_facts.cmake)
shipped_sources=(LICENSE cfgedit/cfgedit.6 mapreset/mapreset.6 packaging/README.linux.txt
  packaging/README.windows.txt)
touch -d "@$((commit_time - 86400))" "${shipped_sources[@]}"
package_all "$work/one"
touch "${shipped_sources[@]}"
package_all "$work/two"
for one in "$work"/one/*/packages/*.{deb,rpm,tar.gz,zip}; do
  two=$work/two/${one#"$work"/one/}
  cmp "$one" "$two" || fail "$(basename "$one") differs between two builds"
done
demo=$work/one/linux-x86_64-shared/examples/make_demo_game

echo "== cmake --install"
# The players' build and a static one install alike; only the tarball of the
# static one is flat.
for build in linux-x86_64-shared linux-x86_64-static; do
  cmake --install "$work/one/$build" --prefix "$work/prefix-$build" --strip >/dev/null
  expect_files "the install tree of $build" "$(cd "$work/prefix-$build" && find . -type f | sort)" \
"./bin/cfgedit
./bin/mapreset
./share/doc/qeld-tools/copyright
./share/man/man6/cfgedit.6.gz
./share/man/man6/mapreset.6.gz"
  check_stripped "$work/prefix-$build/bin/cfgedit"
  check_tools_run "$work/prefix-$build/bin/cfgedit" "$work/prefix-$build/bin/mapreset"
done

# A shipped Linux program's hardening, as hardening-check (devscripts) reads
# it, each item it cannot see confirmed another way, and the build folder it
# came from, which holds the objects of ours linked into it:
# - control-flow protection: Debian 12's start files (Scrt1.o, crti.o,
#   crtn.o) carry no IBT/SHSTK or BTI/PAC mark, so the linker leaves the
#   program's mark out whatever we compiled; the instructions are there
#   instead (endbr64 on x86-64, paciasp on aarch64; 32-bit ARM has none);
# - stack clash: no function of ours has a frame of a page or more, so there
#   is no probe for it to find ("unknown"); the flag is read from the build;
# - a static program: stripped, and holding its C library's stack protector
#   and checked functions anyway, it cannot show whether our code calls them:
#   our code's archives must;
# - immediate binding, for a static program with no dynamic section (the
#   armhf tarball's): it has no symbol bound late, so nothing to see;
# - a stack that never runs code: the program header says so.
check_hardening() {
  local program=$1 build=$2 skip=(--nocfprotection) static=false report machine
  readelf -lW "$program" | grep -q INTERP || static=true
  if $static; then skip+=(--nopie --nostackprotector --nofortify); fi
  # A static program without a dynamic section (armhf's, which cannot be
  # position-independent) has no symbol bound late: nothing for -z now to do.
  if $static && ! readelf -dW "$program" | grep -q 'Dynamic section'; then skip+=(--nobindnow); fi
  # Its objdump cannot disassemble ARM programs, and says so: not a failure.
  report=$(hardening-check "${skip[@]}" "$program" 2>/dev/null) || fail "hardening-check: $report"
  readelf -lW "$program" | grep -qE '^ *GNU_STACK .* RW +0x' || fail "$program: its stack may run code"
  machine=$(readelf -hW "$program" | sed -n 's/^ *Machine: *//p')
  local disassemble="" mark="" code
  case $machine in
    "Advanced Micro Devices X86-64") disassemble=objdump mark=endbr64 ;;
    AArch64) disassemble=aarch64-linux-gnu-objdump mark=paciasp ;;
  esac
  if [ -n "$mark" ]; then
    for code in "$program" "$build"/*/lib*.a; do
      # Counted, not grep -q: an early exit would end objdump with SIGPIPE.
      [ "$("$disassemble" -d "$code" | grep -c "$mark")" -gt 0 ] ||
        fail "$code: no control-flow protection ($mark)"
    done
  fi
  grep -q -- -fstack-clash-protection "$build/build.ninja" ||
    fail "$build was built without -fstack-clash-protection"
  if $static; then
    [ "$machine" = ARM ] || readelf -hW "$program" | grep -qE '^ *Type: +DYN' ||
      fail "$program is not a static position-independent program"
    local ours
    ours=$(nm -u "$build"/*/lib*.a 2>/dev/null)
    grep -q __stack_chk_fail <<<"$ours" || fail "$build: our code has no stack protector"
    grep -qE '__[a-z]+_chk$' <<<"$ours" || fail "$build: our code calls no checked function"
  fi
}

# A Windows program's header: a base Windows may move anywhere in the 64-bit
# address space (ASLR with high entropy), and data it never runs (DEP).
check_pe_hardening() {
  local flags
  flags=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n '/^DllCharacteristics/,/^SizeOfStackReserve/p')
  for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -qw "$flag" <<<"$flags" || fail "$1 lacks $flag"
  done
}

# A .deb: its files, lintian (pedantic) without a complaint, dependencies
# worked out, programs for the machine it claims (readelf's name for it),
# loaded as a distribution's are, Debian's documents, and both tools run from
# it, through the launcher words given.
check_deb() {
  local arch=$1 machine=$2 build=$work/one/$3
  shift 3
  echo "== .deb, $arch"
  local deb unpacked tags
  deb=$(ls "$work"/one/*/packages/qeld-tools_*_"$arch".deb)
  expect_files "$deb" "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)" \
"./usr/games/cfgedit
./usr/games/mapreset
./usr/share/doc/qeld-tools/changelog.Debian.gz
./usr/share/doc/qeld-tools/copyright
./usr/share/man/man6/cfgedit.6.gz
./usr/share/man/man6/mapreset.6.gz"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"
  # Informational tags are shown too; errors, warnings and pedantic tags
  # fail, and no hardening tag may appear at all.
  tags=$(lintian --pedantic --display-info --fail-on error,warning,pedantic "$deb" 2>/dev/null) ||
    fail "lintian: $tags"
  if grep -q hardening <<<"$tags"; then fail "lintian: $tags"; fi
  [ -z "$tags" ] || echo "lintian notes: $tags"
  dpkg-deb -f "$deb" Depends | grep -q '^libc6 (>= ' || fail "$deb: Depends not worked out"
  unpacked=$work/deb-$arch
  dpkg-deb -x "$deb" "$unpacked"
  check_dynamic_programs "$machine" "$unpacked/usr/games" "$build"
  local doc=$unpacked/usr/share/doc/qeld-tools
  local dep5=https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
  head -n 1 "$doc/copyright" | grep -qxF "Format: $dep5" ||
    fail "the copyright file is not machine-readable"
  grep -q 'Permission is hereby granted' "$doc/copyright" ||
    fail "the copyright file lacks the licence"
  zcat "$doc/changelog.Debian.gz" | head -n 1 |
    grep -q "^qeld-tools ($(dpkg-deb -f "$deb" Version))" ||
    fail "changelog.Debian.gz does not match the package's version"
  check_tools_run "$unpacked/usr/games/cfgedit" "$unpacked/usr/games/mapreset" "$@"
}

# Programs of the machine given, which load the C and C++ libraries as a
# distribution's programs do.
check_dynamic_programs() {
  local machine=$1 folder=$2 build=$3 program
  for program in "$folder/cfgedit" "$folder/mapreset"; do
    check_hardening "$program" "$build"
    readelf -hW "$program" | grep -qE "^ *Machine: +$machine\$" ||
      fail "$program is not a program for $machine"
    readelf -dW "$program" | grep -q 'NEEDED.*libc\.so' || fail "$program is not linked dynamically"
    check_stripped "$program"
  done
}


# An .rpm: its files, the licence marked, the changelog, rpmlint without a
# complaint, installed into a scratch root (whatever its architecture) and
# removed again, both tools run from it through the launcher words given.
check_rpm() {
  local arch=$1 machine=$2 build=$work/one/$3
  shift 3
  echo "== .rpm, $arch"
  local rpm lint
  rpm=$(ls "$work"/one/*/packages/qeld-tools-*-1."$arch".rpm)
  expect_files "$rpm" "$(rpm -qlp "$rpm")" \
"/usr/bin/cfgedit
/usr/bin/mapreset
/usr/share/licenses/qeld-tools
/usr/share/licenses/qeld-tools/LICENSE
/usr/share/man/man6/cfgedit.6.gz
/usr/share/man/man6/mapreset.6.gz"
  rpm -qp --qf '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' "$rpm" |
    grep -qxF "l /usr/share/licenses/qeld-tools/LICENSE" || fail "$rpm: the licence is not %license"
  rpm -qp --changelog "$rpm" | grep -q -- "- $(rpm -qp --qf '%{VERSION}-%{RELEASE}' "$rpm")\$" ||
    fail "$rpm: the changelog does not match the package's version"
  rpm -qp --requires "$rpm" | grep -q '^libc\.so\.6' || fail "$rpm: Requires not worked out"
  lint=$(rpmlint -c packaging/rpm/rpmlint.toml "$rpm" 2>&1) ||
    fail "rpmlint: $lint"
  grep -q " 0 errors, 0 warnings" <<<"$lint" || fail "rpmlint: $lint"
  # Debian's rpm warns that Debian's own packages are not RPM's business:
  # that is left out of what it says, but not its failures.
  local rpm_root=$work/rpm-root-$arch
  rpm_in_root() {
    local said
    said=$(rpm --root "$rpm_root" "$@" 2>&1) || fail "rpm $*: $said"
    grep -v "^rpm: \(RPM should not\|However\)" <<<"$said" || true
  }
  mkdir "$rpm_root"
  rpm --root "$rpm_root" --initdb
  rpm_in_root -i --nodeps --ignorearch "$rpm"
  check_dynamic_programs "$machine" "$rpm_root/usr/bin" "$build"
  check_tools_run "$rpm_root/usr/bin/cfgedit" "$rpm_root/usr/bin/mapreset" "$@"
  rpm_in_root -e qeld-tools
  local database left
  database=.$(rpm --eval '%{_dbpath}')
  left=$(cd "$rpm_root" && find . \( ! -type d ! -path "$database/*" \) -o -name "qeld*")
  [ -z "$left" ] || fail "removing the .rpm left: $left"
}

# The ARM packages' programs run under QEMU with the oldest core each claims,
# as the cross build's toolchain file names them (build/<preset>/emulator),
# on the target's C library that dpkg --add-architecture let apt install.
mapfile -t arm64 <"$work/one/linux-aarch64-shared/emulator"
mapfile -t armhf <"$work/one/linux-armhf-shared/emulator"
check_deb amd64 "Advanced Micro Devices X86-64" linux-x86_64-shared
check_deb arm64 AArch64 linux-aarch64-shared "${arm64[@]}"
check_deb armhf ARM linux-armhf-shared "${armhf[@]}"
check_rpm x86_64 "Advanced Micro Devices X86-64" linux-x86_64-shared
check_rpm aarch64 AArch64 linux-aarch64-shared "${arm64[@]}"

# The linker writes its map in the builder's language: the notices must find
# every archive in a map written in another.
echo "== Notices from a link map in French"
# The list read whole: grep -q leaving early would end locale with SIGPIPE.
locales=$(LC_ALL=C locale -a)
grep -qix 'fr_CH\.utf-\?8' <<<"$locales" || fail "the locale fr_CH.UTF-8 is missing (locales-all)"
printf '#include <iostream>\nint main() { std::cout << "x\\n"; }\n' >"$work/french.cc"
LC_ALL=fr_CH.UTF-8 g++ -static -o "$work/french" "$work/french.cc" -Wl,-Map="$work/french.map"
grep -q "^Membre d'archive" "$work/french.map" || fail "the linker did not write its map in French"
packaging/linked_code.py notices "$work/FRENCH-NOTICES" "$work/french.map"
for archive in libc.a libstdc++.a libgcc.a libgcc_eh.a; do
  grep -qF "$archive" "$work/FRENCH-NOTICES" || fail "notices made from a French map lack $archive"
done

# A Linux tarball: its files, static programs for the machine it claims
# (readelf's name for it), its documents, and both tools run from it, through
# the launcher words given.
check_tarball() {
  local system=$1 machine=$2
  shift 2
  echo "== Linux tarball, $system"
  local tarball top
  tarball=$(ls "$work"/one/*/packages/qeld-tools-*-"$system".tar.gz)
  top=$(basename "$tarball" .tar.gz)
  expect_files "$tarball" "$(tar tzf "$tarball" | sort)" \
"$top/LICENSE
$top/NOTICES
$top/README
$top/cfgedit
$top/cfgedit.6
$top/mapreset
$top/mapreset.6"
  tar xzf "$tarball" -C "$work"
  for page in cfgedit.6 mapreset.6; do
    head -n 1 "$work/$top/$page" | grep -qF "\"QELD upgrade $release\"" ||
      fail "the $system $page does not name release $release"
  done
  # The libraries linked in, named with their licences, and the texts that
  # travel with them; and the README says how to relink.
  for text in "The GNU C Library (glibc): LGPL 2.1 or later" "Linked in: " "libc.a" \
      "GCC's runtime libraries" "libstdc++.a" "GCC RUNTIME LIBRARY EXCEPTION" \
      "requirements of the license of GCC." \
      "Licence text: LGPL-2.1" "GNU LESSER GENERAL PUBLIC LICENSE" "Licence text: GPL-3"; do
    grep -qF "$text" "$work/$top/NOTICES" || fail "the $system NOTICES lack \"$text\""
  done
  grep -q "qeld-tools-[0-9.]*\.tar\.gz" "$work/$top/README" && grep -q "relink" "$work/$top/README" ||
    fail "the $system README does not say how to relink the programs"
  for program in "$work/$top/cfgedit" "$work/$top/mapreset"; do
    if readelf -lW "$program" | grep -q INTERP || readelf -dW "$program" | grep -q NEEDED; then
      fail "$program loads shared libraries"
    fi
    readelf -hW "$program" | grep -qE "^ *Machine: +$machine\$" ||
      fail "$program is not a program for $machine"
    check_stripped "$program"
    check_hardening "$program" "$work/one/$system-static"
  done
  has_lf_lines "$work/$top/README" || fail "the $system README has CR line ends"
  grep -qxF "  $top" "$work/$top/README" || fail "the $system README does not name its folder"
  cmp -s "$work/$top/LICENSE" LICENSE || fail "the $system tarball's LICENSE is not the licence"
  check_tools_run "$work/$top/cfgedit" "$work/$top/mapreset" "$@"
}

check_tarball linux-x86_64 "Advanced Micro Devices X86-64"
check_tarball linux-aarch64 AArch64 "${arm64[@]}"
check_tarball linux-armhf ARM "${armhf[@]}"

echo "== Windows .zip"
zip=$(ls "$work"/one/windows-x86_64-static/packages/qeld-tools-*-windows-x86_64.zip)
top=$(basename "$zip" .zip)
expect_files "$zip" "$(cmake -E tar tf "$zip" | sort)" \
"$top/LICENSE.txt
$top/NOTICES.txt
$top/README.txt
$top/cfgedit.exe
$top/cfgedit.txt
$top/mapreset.exe
$top/mapreset.txt"
(cd "$work" && cmake -E tar xf "$zip")
for exe in "$work/$top"/*.exe; do
  check_pe_hardening "$exe"
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/.*DLL Name: //p' | sort | tr '\n' ' ')
  [ "$dlls" = "KERNEL32.dll msvcrt.dll " ] || fail "$exe needs DLLs beyond Windows' own: $dlls"
done
# What Explorer's Properties show: the version resource, read back from the
# .exe (its strings are UTF-16), and the manifest beside it.
copyright=$(grep -m1 '^Copyright ' LICENSE)
for tool in cfgedit mapreset; do
  x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$work/$top/$tool.exe" "$work/rsrc"
  strings=$(strings -el "$work/rsrc" | tr '\n' '|')
  for pair in "FileVersion|$version" "ProductVersion|$version" "ProductName|QELD upgrade tools" \
      "LegalCopyright|$copyright" "OriginalFilename|$tool.exe" "FileDescription|QELD upgrade "; do
    [[ "$strings" == *"|$pair"* ]] || fail "$tool.exe's version resource lacks $pair"
  done
  grep -aq 'requestedExecutionLevel level="asInvoker"' "$work/rsrc" &&
    grep -aq 'supportedOS Id=' "$work/rsrc" || fail "$tool.exe has no manifest of ours"
done
for text in "GCC's runtime libraries" "libstdc++.a" "GCC RUNTIME LIBRARY EXCEPTION" \
    "requirements of the license of GCC." "MinGW-w64's runtime and winpthreads" "libmingwex.a" "License: ZPL-2.1" \
    "mingw-w64-libraries/winpthreads" "Licence text: GPL-3"; do
  grep -qF "$text" "$work/$top/NOTICES.txt" || fail "NOTICES.txt lacks \"$text\""
done
# The thread model that links winpthreads in is the one the notices name.
grep -qF "libpthread.a" "$work/$top/NOTICES.txt" || fail "NOTICES.txt does not name winpthreads' library"
for text in README.txt LICENSE.txt NOTICES.txt cfgedit.txt mapreset.txt; do
  has_crlf_lines "$work/$top/$text" || fail "$text has lines without CR LF"
done
grep -q "^NAME" "$work/$top/cfgedit.txt" && grep -q "mapreset.txt" "$work/$top/cfgedit.txt" ||
  fail "cfgedit.txt is not the manual page, or does not name mapreset.txt"
! grep -q "Games Manual\|([0-9])" "$work/$top"/cfgedit.txt "$work/$top"/mapreset.txt ||
  fail "the Windows manuals keep a Unix page header, footer or page reference"
# A hyphen at a line's end is one the word has in the page's source, never
# one that splits a word ("write-" and "able" would read as typed).
# The page is read whole first: grep -q leaving a pipe early would end sed
# with SIGPIPE, a failure under pipefail, for a word that is there.
for tool in cfgedit mapreset; do
  source_text=$(sed 's/\\-/-/g' "$tool/$tool.6")
  while IFS= read -r word; do
    grep -qF -- "$word" <<<"$source_text" ||
      fail "$tool.txt splits a word at a line's end: $word"
  done < <(tr -d '\r' <"$work/$top/$tool.txt" | awk '
    prev != "" { split($0, next_words, " "); sub(/[^A-Za-z]+$/, "", next_words[1])
                 print prev next_words[1]; prev = "" }
    match($0, /[A-Za-z]+-$/) { prev = substr($0, RSTART) }')
done
grep -q "Ctrl-Z" "$work/$top/README.txt" || fail "README.txt is not the players' README"
grep -q "Ctrl-Z" "$work/$top/cfgedit.txt" && ! grep -q "Ctrl-D\|255" "$work/$top"/*.txt ||
  fail "the Windows manuals speak of Linux's Ctrl-D or exit status 255"
check_tools_run "$work/$top/cfgedit.exe" "$work/$top/mapreset.exe" "$wine"

echo "check_packages: install tree, .deb, .rpm, tarballs and .zip are complete, reproducible and run"
