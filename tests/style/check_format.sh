#!/usr/bin/env bash
# Checks that every C++ source (*.cc, *.h) is laid out as .clang-format says,
# with clang-format 14: the files that are not are named, and the run fails.
#
#   tests/style/check_format.sh          (from any folder)
#
# To fix a file: clang-format -i FILE (clang-format-14 -i FILE on Debian when
# plain clang-format is another version). CLANG_FORMAT=PROGRAM picks the
# program. The sources are those under the source folders, in a clone as in
# an unpacked source tarball, which has no .git.
set -euo pipefail

cd "$(dirname "$0")/../.."
top=$(pwd -P)

if [ -n "${CLANG_FORMAT:-}" ]; then
    formatter=$CLANG_FORMAT
    if ! command -v "$formatter" >/dev/null; then
        echo "$0: CLANG_FORMAT names no program: $formatter" >&2
        exit 2
    fi
elif command -v clang-format >/dev/null; then
    formatter=clang-format
elif command -v clang-format-14 >/dev/null; then
    formatter=clang-format-14
else
    echo "$0: neither clang-format nor clang-format-14 is installed (Debian: apt-get install clang-format-14)" >&2
    exit 2
fi
if [ ! -f .clang-format ]; then
    # Without it clang-format would hold the files to its own default style.
    echo "$0: no .clang-format in $top" >&2
    exit 2
fi
# Each release lays some constructs out its own way, so another version may
# find differences that clang-format 14 does not.
version=$("$formatter" --version)
if [[ ! $version =~ version\ 14\. ]]; then
    echo "$0: note: .clang-format is set for clang-format 14; $formatter is: $version" >&2
fi

mapfile -d '' sources < <(find console filelib cfgedit mapreset tests examples bench -type f \
                              \( -name '*.cc' -o -name '*.h' \) -print0 | LC_ALL=C sort -z)
if [ ${#sources[@]} -eq 0 ]; then
    echo "$0: no C++ sources found under $top" >&2
    exit 2
fi

differing=()
for file in "${sources[@]}"; do
    if ! "$formatter" --style=file --dry-run -Werror "$file" >/dev/null 2>&1; then
        differing+=("$file")
    fi
done

if [ ${#differing[@]} -eq 0 ]; then
    echo "All ${#sources[@]} C++ sources are formatted as .clang-format says."
    exit 0
fi
echo "${#differing[@]} of ${#sources[@]} C++ sources are not formatted as .clang-format says:"
for file in "${differing[@]}"; do
    echo "    $file"
done
echo "To see what would change: $formatter FILE | diff -u FILE -"
echo "To fix them (from $top):"
for file in "${differing[@]}"; do
    echo "    $formatter -i $file"
done
exit 1
