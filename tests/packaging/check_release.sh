#!/usr/bin/env bash
# Makes a release signed with a throwaway key, as a maintainer makes one with
# theirs, and checks it as a player or a distribution would: both signatures
# (SHA256SUMS.asc, the source tarball's .asc) verify with gpgv and with sqv
# against the public key alone, and fail once a byte of the signed file
# changes; the checksums hold; every binary package has a bill of materials
# that the CycloneDX 1.6 schema accepts (tests/packaging/validate_sbom.sh).
#
#   tests/packaging/check_release.sh
#
# The key lives in a temporary GNUPGHOME, removed at the end: no key of the
# user's is read or touched, and none is ever written into the tree. Needs
# what packaging/make_release.sh needs, gnupg, gpgv, sqv, jq, and node with
# npm, which installs the schema validator's pinned packages from the npm
# registry the first time (tests/packaging/validate_sbom.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
work=$(mktemp -d)
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
trap 'gpgconf --kill gpg-agent 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "check_release: $*" >&2; exit 1; }

echo "== a throwaway key"
gpg --batch --quiet --passphrase '' \
  --quick-generate-key "QELD tools CI throwaway <ci@qeld-tools.invalid>" ed25519 sign 1d
fingerprint=$(gpg --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" {print $10; exit}')
packaging/make_release.sh --sign "$fingerprint"

tarball=qeld-tools-$(cmake -DFACT=version -P packaging/cmake/release_facts.cmake).tar.gz
cd build/packages
# The key as the release publishes it, read as a player does: gpgv wants it
# unarmoured, sqv takes it as it is; nothing but the key's own fingerprint.
[ "$(gpg --batch --with-colons --show-keys qeld-tools-signing-key.asc |
  awk -F: '$1 == "fpr" {print $10}')" = "$fingerprint" ] ||
  fail "qeld-tools-signing-key.asc is not the signing key alone"
gpg --batch --dearmor <qeld-tools-signing-key.asc >"$work/maintainers.gpg"
cp qeld-tools-signing-key.asc "$work/maintainers.asc"
echo "== signatures, with gpgv and with sqv"
for signed in SHA256SUMS "$tarball"; do
  [ -s "$signed.asc" ] || fail "no $signed.asc"
  head -n 1 "$signed.asc" | grep -qx -- '-----BEGIN PGP SIGNATURE-----' ||
    fail "$signed.asc is not an armoured detached signature"
  gpgv --quiet --keyring "$work/maintainers.gpg" "$signed.asc" "$signed" 2>/dev/null ||
    fail "gpgv does not accept $signed.asc"
  [ "$(sqv --keyring "$work/maintainers.asc" "$signed.asc" "$signed")" = "$fingerprint" ] ||
    fail "sqv does not accept $signed.asc"
  # One byte changed, in the middle of the file: both must refuse it.
  cp "$signed" "$work/changed"
  size=$(stat -c %s "$work/changed")
  printf '\x00' | dd of="$work/changed" bs=1 seek=$((size / 2)) conv=notrunc status=none
  cmp -s "$signed" "$work/changed" && printf '\x01' |
    dd of="$work/changed" bs=1 seek=$((size / 2)) conv=notrunc status=none
  if gpgv --quiet --keyring "$work/maintainers.gpg" "$signed.asc" "$work/changed" 2>/dev/null; then
    fail "gpgv accepts $signed.asc for a changed $signed"
  fi
  if sqv --keyring "$work/maintainers.asc" "$signed.asc" "$work/changed" >/dev/null 2>&1; then
    fail "sqv accepts $signed.asc for a changed $signed"
  fi
done
# The signatures are the one thing a key adds: SHA256SUMS names no .asc.
! grep -q '\.asc$' SHA256SUMS || fail "SHA256SUMS lists a signature"

echo "== the README's lines, as a reader copies them"
# Every command of its "Verifying a download", run as printed in a folder
# that holds the downloads, as a player's does.
mkdir "$work/reader"
cp -- * "$work/reader/"
verifying=$(sed -n '/^## Verifying a download/,/^## /{s/^    //p}' "$root/README.md")
[ -n "$verifying" ] || fail "the README's \"Verifying a download\" has no command"
(cd "$work/reader" && bash -euo pipefail -c "$verifying") >"$work/reader.log" 2>&1 || {
  cat "$work/reader.log" >&2
  fail "the README's verifying commands fail as printed"
}

echo "== checksums"
sha256sum --quiet -c SHA256SUMS
for package in *.deb *.rpm *.zip $(ls -- *.tar.gz | grep -vx "$tarball"); do
  grep -q "  $package.cdx.json\$" SHA256SUMS || fail "no bill of materials for $package"
done

echo "== bills of materials"
"$root/tests/packaging/validate_sbom.sh" ./*.cdx.json
echo "check_release: signed, verified with gpgv and sqv, checksums and bills of materials hold"
