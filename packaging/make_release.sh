#!/usr/bin/env bash
# Makes a whole release into build/packages/: the source tarball, the .debs
# for amd64, arm64 and armhf, the .rpms for x86_64 and aarch64, the Linux
# tarballs for x86-64, aarch64 and armhf, the Windows .zip, a CycloneDX bill
# of materials beside each binary package (<package>.cdx.json), and
# SHA256SUMS for all of them. Given an OpenPGP key of the user's keyring, it
# also signs SHA256SUMS and the source tarball (detached, armoured:
# SHA256SUMS.asc, qeld-tools-<version>.tar.gz.asc) and puts its public key
# beside them (qeld-tools-signing-key.asc):
#
#   packaging/make_release.sh [--sign KEY]     (or QELD_SIGNING_KEY=KEY)
#
# Check a release with
#
#   cd build/packages && sqv --keyring qeld-tools-signing-key.asc SHA256SUMS.asc SHA256SUMS &&
#     sha256sum -c SHA256SUMS
#
# Runs from any folder. Needs what the packages need (.ci/packages: the
# Windows and ARM cross compilers, rpm, dpkg-dev, groff, the ARM C and C++
# libraries for the ARM packages' dependencies, python3 for the bills of
# materials, gnupg to sign). Refuses a version that NEWS has no entry for.
# The packages carry the commit's time, so that a release made twice from one
# commit is the same byte for byte, signatures apart; build/packages/ holds
# this release alone.
set -euo pipefail
key=${QELD_SIGNING_KEY:-}
case ${1:-} in
  --sign) key=${2:?"$0: --sign needs a key"} ;;
  "") ;;
  *) echo "usage: $0 [--sign KEY]" >&2; exit 2 ;;
esac
# Files that CPack writes itself (a .deb's members) take the umask, as in
# dpkg-buildpackage, which sets the same one.
umask 022
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

version=$(cmake -DFACT=version -P packaging/cmake/release_facts.cmake)
grep -qE "^${version//./\\.}( |$)" NEWS || {
  echo "$0: NEWS has no entry for $version: say what it brings first" >&2
  exit 1
}
if [ -n "$key" ]; then
  gpg --batch --list-secret-keys -- "$key" >/dev/null 2>&1 || {
    echo "$0: no secret key $key in the keyring to sign with" >&2
    exit 1
  }
fi
# The bills of materials take their time from here, as the packages do.
SOURCE_DATE_EPOCH=$(cmake -DFACT=commit_time -P packaging/cmake/release_facts.cmake)
export SOURCE_DATE_EPOCH

packages=build/packages
rm -rf "$packages"
echo "== source tarball"
tarball=$(basename "$(packaging/make_source_tarball.sh "$packages")")

# Every packed build that the presets name (packaging/cmake/list_packages.cmake):
# its workflow package-<configure preset> packs the build in build/<preset>,
# whose link maps say what was compiled into the programs.
builds=$(LC_ALL=C cmake -P packaging/cmake/list_packages.cmake | cut -d' ' -f1)
[ -n "$builds" ] || { echo "$0: the presets name no package" >&2; exit 1; }
for build in $builds; do
  workflow=package-$build
  echo "== $workflow"
  before=$(LC_ALL=C ls "$packages")
  # What CPack says of its working folders, which go below, is shown only
  # when a workflow fails.
  if ! log=$(cmake --workflow --preset "$workflow" 2>&1); then
    echo "$log" >&2
    exit 1
  fi
  for package in $(LC_ALL=C comm -13 <(echo "$before") <(LC_ALL=C ls "$packages") |
      grep -E '\.(deb|rpm|tar\.gz|zip)$'); do
    packaging/make_sbom.py "$packages/$package" "build/$build/cfgedit.map" "build/$build/mapreset.map"
  done
done
# CPack's working folder is no part of the release.
rm -rf "$packages/_CPack_Packages"

cd "$packages"
# The names in byte order, whatever the builder's language: the shell sorts
# what a pattern matches by the locale's collation, which orders "_" and "-"
# differently from one language to another.
(LC_ALL=C; sha256sum -- *.deb *.rpm *.tar.gz *.zip *.cdx.json >SHA256SUMS)
if [ -n "$key" ]; then
  for signed in SHA256SUMS "$tarball"; do
    gpg --batch --quiet --yes --local-user "$key" --armor --detach-sign --output "$signed.asc" "$signed"
  done
  # The public key travels with the release; its fingerprint, published
  # apart from it, is what makes it trustworthy.
  gpg --batch --armor --export-options export-minimal --export "$key" >qeld-tools-signing-key.asc
  echo "== signed with $key: SHA256SUMS.asc, $tarball.asc, the key in qeld-tools-signing-key.asc"
else
  echo "== unsigned: no key given (--sign KEY or QELD_SIGNING_KEY=KEY)"
fi
echo "== $packages:"
ls -1
