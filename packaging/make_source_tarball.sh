#!/usr/bin/env bash
# Makes the source tarball qeld-tools-<version>.tar.gz, what a distribution
# builds from, into the folder given (default: the current one): the
# commit's tracked files under qeld-tools-<version>/, and nothing else.
#
#   packaging/make_source_tarball.sh [folder]
#
# The same bytes from any clone of a commit, and from the tarball itself
# unpacked: names in byte order, every entry with the commit's time, owner
# root, and the modes git knows (0644, and 0755 for scripts). In a clone the
# files are the commit's (changes not committed stay out); in an unpacked
# tarball, all its files but build/.
set -euo pipefail
mkdir -p "${1:-.}"
out=$(realpath "${1:-.}")
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
name=qeld-tools-$(cmake -DFACT=version -P packaging/cmake/release_facts.cmake)
time=$(cmake -DFACT=commit_time -P packaging/cmake/release_facts.cmake)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -e .git ]; then
  tree=$work/tree
  mkdir "$tree"
  git archive --format=tar HEAD | tar -x -C "$tree"
else
  tree=$root
fi
(cd "$tree" && find . -path ./build -prune -o -type f -printf '%P\0') | LC_ALL=C sort -z \
  >"$work/list"

LC_ALL=C tar --create --format=gnu --mtime="@$time" --owner=0 --group=0 --numeric-owner \
  --mode='u+rw,go-w,a+rX' --transform="s,^,$name/," --directory="$tree" \
  --no-recursion --null --files-from="$work/list" |
  gzip -9 -n >"$out/$name.tar.gz"
echo "$out/$name.tar.gz"
