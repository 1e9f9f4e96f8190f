#!/usr/bin/env bash
# Checks the bills of materials that packaging/make_sbom.py writes beside the
# packages:
#
#   tests/packaging/validate_sbom.sh FILE.cdx.json...
#
# - each is valid against the CycloneDX 1.6 JSON schema (strict), as
#   @cyclonedx/cyclonedx-library validates it (tests/packaging/sbom/);
# - each names cfgedit and mapreset (cfgedit.exe and mapreset.exe in the
#   .zip's) with the SHA-512 of their bytes, and where the package lies
#   beside it, that package with its own SHA-512;
# - each is valid to a second reader, Debian's python3-jsonschema, against the
#   same schema, and every component compiled in has a CPE 2.3 that parses
#   and the purl of the Debian package it came from, at the version dpkg has
#   (tests/packaging/sbom/check_components.py);
# - the BOM of a package of statically linked programs names the C library
#   compiled into them: glibc for a Linux tarball, MinGW-w64 for the .zip.
#
# The validator's npm packages, pinned by tests/packaging/sbom/package-lock.json,
# are installed with `npm ci` into build/sbom-validator (or
# $QELD_SBOM_VALIDATOR_DIR), never into the sources, and installed again only
# when the lock file changes: that first install needs the npm registry.
# Needs Node.js and npm, jq, and Debian's python3-jsonschema.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
validator=${QELD_SBOM_VALIDATOR_DIR:-$root/build/sbom-validator}

fail() { echo "validate_sbom: $*" >&2; exit 1; }
[ $# -gt 0 ] || { echo "usage: $0 FILE.cdx.json..." >&2; exit 2; }

# The validator and its pinned packages, in a build folder of their own;
# installed-lock.json is the lock of the last install that succeeded.
sources=$root/tests/packaging/sbom
mkdir -p "$validator"
if ! cmp -s "$sources/package-lock.json" "$validator/installed-lock.json" ||
    ! cmp -s "$sources/package.json" "$validator/package.json"; then
  cp "$sources/package.json" "$sources/package-lock.json" "$validator/"
  npm ci --prefix "$validator" --no-audit --no-fund --loglevel=error >/dev/null ||
    fail "npm ci of the validator's packages failed"
  cp "$sources/package-lock.json" "$validator/installed-lock.json"
fi
cp "$sources/validate.mjs" "$validator/"

node "$validator/validate.mjs" "$@" || fail "not valid CycloneDX 1.6: see above"
# A second reader, Debian's python3-jsonschema, against the same schema; and
# the CPE and Debian purl of every component compiled in.
cp "$sources/check_components.py" "$validator/"
/usr/bin/python3 "$validator/check_components.py" \
  "$validator/node_modules/@cyclonedx/cyclonedx-library/res/schema" "$@" ||
  fail "python3-jsonschema or a scanner's checks refuse them: see above"

# The SHA-512 of a component picked by a jq condition on it, if exactly one
# component matches and it has exactly one.
sha512_of() {
  jq -r "[(.metadata.component, .components[]) | select($2) | .hashes[]
          | select(.alg == \"SHA-512\") | .content] | if length == 1 then .[0] else \"\" end" "$1"
}
is_sha512() { [[ $1 =~ ^[0-9a-f]{128}$ ]]; }

for bom in "$@"; do
  for tool in cfgedit mapreset; do
    hash=$(sha512_of "$bom" \
      ".type == \"application\" and (.name == \"$tool\" or .name == \"$tool.exe\")")
    is_sha512 "$hash" || fail "$bom names no $tool with one SHA-512"
  done
  package=${bom%.cdx.json}
  if [ -f "$package" ]; then
    hash=$(jq -r '.metadata.component.hashes[] | select(.alg == "SHA-512") | .content' "$bom")
    [ "$hash" = "$(sha512sum <"$package" | cut -d' ' -f1)" ] ||
      fail "$bom: the SHA-512 it gives is not that of $package"
  fi
  case $package in
    *.tar.gz) libc='. == "glibc"' ;;
    *.zip) libc='. == "mingw-w64"' ;;
    *) libc= ;;
  esac
  if [ -n "$libc" ]; then
    jq -e "any(.components[]; .type == \"library\" and (.name | $libc))" "$bom" >/dev/null ||
      fail "$bom: the statically linked programs' BOM names no C library"
  fi
done
echo "validate_sbom: $# passed, 0 failed"
