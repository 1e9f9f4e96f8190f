#!/usr/bin/env bash
# Makes a whole release into build/packages/: the source tarball, the .debs
# for amd64, arm64 and armhf, the .rpms for x86_64 and aarch64, the Linux
# tarballs for x86-64, aarch64 and armhf, the Windows .zip, and SHA256SUMS for
# all of them. Check them with
#
#   cd build/packages && sha256sum -c SHA256SUMS
#
# Runs from any folder. Needs what the packages need (.ci/packages: the
# Windows and ARM cross compilers, rpm, dpkg-dev, groff, and the ARM C and C++
# libraries for the ARM packages' dependencies). The packages carry
# the commit's time, so that a release made twice from one commit is the same
# byte for byte; build/packages/ holds this release alone.
set -euo pipefail
# Files that CPack writes itself (a .deb's members) take the umask, as in
# dpkg-buildpackage, which sets the same one.
umask 022
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
packages=build/packages
rm -rf "$packages"
echo "== source tarball"
packaging/make_source_tarball.sh "$packages" >/dev/null

# Every package workflow that the presets have: they are the one list.
workflows=$(LC_ALL=C cmake --list-presets=workflow | sed -n 's/^ *"\(package-[^"]*\)".*/\1/p')
[ -n "$workflows" ] || { echo "$0: the presets name no package workflow" >&2; exit 1; }
for workflow in $workflows; do
  echo "== $workflow"
  # What CPack says of its working folders, which go below, is shown only
  # when a workflow fails.
  if ! log=$(cmake --workflow --preset "$workflow" 2>&1); then
    echo "$log" >&2
    exit 1
  fi
done
# CPack's working folder is no part of the release.
rm -rf "$packages/_CPack_Packages"

cd "$packages"
sha256sum -- *.deb *.rpm *.tar.gz *.zip >SHA256SUMS
echo "== $packages:"
ls -1
