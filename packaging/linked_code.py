#!/usr/bin/python3
"""The code of others that the linker put into the programs: which it is,
whose, and under which licence. The notices of the static downloads and the
bill of materials beside every package (make_sbom.py) both take it from here.

    packaging/linked_code.py notices OUTPUT [--crlf] MAP_FILE...

writes the notices that a package of statically linked programs owes the
authors of that code: each library's licence, the copyright file of the
Debian package it came from (of GCC's, which covers its whole compiler
collection, the passages on its runtime libraries and their exception), and
the licence texts that must travel with binaries (/usr/share/common-licenses). Which code it is comes from the
linker's maps of the programs (build/<preset>/cfgedit.map, ...), so that a
build linked otherwise (another C library, thread model or runtime) cannot
ship a wrong list; whose it is, from dpkg. --crlf gives Windows line ends.
Needs a Debian system. Prints nothing unless it fails, then one line on
stderr.
"""

import fnmatch
import os
import re
import subprocess
import sys

TOOL = "linked_code.py"

# The Debian packages, by name, that give each library linked in: the tables
# below name them so.
GLIBC = ["libc6", "libc6-*"]
GCC = ["libgcc*", "libstdc++*", "gcc-*", "g++-*", "lib*gcc*-dev*"]
MINGW_W64 = ["mingw-w64-*"]

# What each Debian package whose code a program takes is, by its name, first
# match wins: what to call it, its licence as an SPDX expression, and the
# licence texts that travel with it (its copyright file holds the rest:
# MinGW-w64's holds the ZPL and winpthreads' notices in full, GCC's the
# Runtime Library Exception). MinGW-w64's runtime is mostly ZPL, winpthreads
# MIT (Debian's "expat"), with some BSD-licensed files, and gdtoa, which
# printf takes, under Lucent's permissive notice, which has no SPDX name.
LICENCES = [
    (GLIBC,
     "The GNU C Library (glibc): LGPL 2.1 or later",
     "LGPL-2.1-or-later", ["LGPL-2.1"]),
    (GCC,
     "GCC's runtime libraries (libgcc, libstdc++): GPL 3 or later with the GCC Runtime "
     "Library Exception 3.1",
     "GPL-3.0-or-later WITH GCC-exception-3.1", ["GPL-3"]),
    (MINGW_W64,
     "MinGW-w64's runtime and winpthreads: the ZPL 2.1, and the notices of winpthreads and "
     "the other parts below",
     "ZPL-2.1 AND MIT AND BSD-3-Clause AND LicenseRef-Lucent-gdtoa", []),
]

# The upstream project whose code a file of a Debian package is, as
# vulnerability scanners look it up: its name, and the vendor and product of
# its CPE. First match of the package's name and the file's: MinGW-w64's
# development package holds both its runtime and winpthreads.
UPSTREAMS = [
    (GLIBC, ["*"], "glibc", "gnu", "glibc"),
    (GCC, ["*"], "gcc", "gnu", "gcc"),
    (MINGW_W64, ["libwinpthread*", "libpthread*"], "winpthreads", "mingw-w64", "winpthreads"),
    (MINGW_W64, ["*"], "mingw-w64", "mingw-w64", "mingw-w64"),
]

# Of a copyright file that covers far more than what is linked in (GCC's
# covers its compilers and every language's library), the passages that
# apply, each whole and verbatim: for GCC, its copyright statement and terms
# up to the list of runtime libraries under the Runtime Library Exception,
# then that exception. Where one is not found, the whole file goes in.
EXCERPTS = [
    (GCC,
     [r"^GCC is Copyright \(C\).*?(?=^The libbacktrace library)",
      r"^GCC RUNTIME LIBRARY EXCEPTION$.*?^requirements of the license of GCC\.\n"]),
]
COMMON_LICENCES = "/usr/share/common-licenses"


class Failure(Exception):
    """A reason to stop, said in one line."""


def run(*command, check=True):
    """Runs a program in the C locale and returns what it printed (on failure,
    with check=False, what it printed all the same)."""
    done = subprocess.run(command, capture_output=True,
                          env=dict(os.environ, LC_ALL="C"), check=False)
    if done.returncode != 0 and check:
        said = done.stderr.decode(errors="replace").strip().replace("\n", "; ")
        raise Failure(f"{' '.join(command)} failed: {said}")
    return done.stdout


def linked_in(map_file):
    """The library archives and start files from which the linker took code.

    The map's headings and notes are in the builder's language ("Archive
    member included ...", "Membre d'archive inclu ..."), so none is read: an
    archive member taken is the one line that starts with the archive's
    absolute path and "(" (the map's other sections name members only further
    along a line), a start file a LOAD line, a keyword of the linker's, never
    translated. Only what the system installed, under /usr/, is taken: the
    project's own archives are named relative to the build folder, and a
    program compiled and linked in one step names its objects in /tmp."""
    paths = set()
    with open(map_file, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            match = (re.match(r"(/usr/[^( ]+\.a)\(", line)
                     or re.fullmatch(r"LOAD (/usr/\S+\.o)\n?", line))
            if match:
                paths.add(os.path.realpath(match[1]))
    if not paths:
        raise Failure(f"{map_file}: no library code found in the link map")
    return paths


def owners(paths):
    """The Debian package (name, with :arch where dpkg gives one) owning each path."""
    owner = {}
    for line in run("dpkg-query", "-S", *sorted(paths)).decode().splitlines():
        match = re.fullmatch(r"([^:, ]+(?::[^:, ]+)?): (/.+)", line)
        if match:
            owner[match[2]] = match[1]
    unknown = sorted(paths - set(owner))
    if unknown:
        raise Failure(f"no single Debian package owns {', '.join(unknown)}")
    return owner


def matches(name, patterns):
    return any(fnmatch.fnmatchcase(name, pattern) for pattern in patterns)


def described(package):
    """(title, SPDX expression, licence texts) of a Debian package's code."""
    name = package.split(":")[0]
    for patterns, title, expression, texts in LICENCES:
        if matches(name, patterns):
            return title, expression, texts
    raise Failure(f"{name} is linked in, and its licence is not known: add it to LICENCES "
                  f"in packaging/{TOOL}")


def licence_of(package):
    """The SPDX expression of a Debian package's licence."""
    return described(package)[1]


def upstream_of(package, path):
    """(name, CPE vendor, CPE product) of the upstream project whose code the
    file of the Debian package is."""
    name, file_name = package.split(":")[0], os.path.basename(path)
    for packages, files, upstream, vendor, product in UPSTREAMS:
        if matches(name, packages) and matches(file_name, files):
            return upstream, vendor, product
    raise Failure(f"the upstream project of {name} ({file_name}) is not known: add it to "
                  f"UPSTREAMS in packaging/{TOOL}")


def read_bytes(path):
    with open(path, "rb") as source:
        return source.read()


def applying(package, copyright_file):
    """What of the package's copyright file the notices carry: the passages
    that apply to what is linked in, or the whole file."""
    text = read_bytes(copyright_file)
    for packages, patterns in EXCERPTS:
        if matches(package, packages):
            found = [re.search(pattern.encode(), text, re.M | re.S) for pattern in patterns]
            if all(found):
                return (f"(The passages of {copyright_file} that apply to the code linked "
                        "in.)\n\n").encode() + b"\n".join(match[0] for match in found)
    return text


def notices(map_files):
    """The notices' text, as bytes with Unix line ends."""
    paths = set()
    for map_file in map_files:
        paths |= linked_in(map_file)
    # Each package's copyright file, and the files and packages it covers.
    files, packages = {}, {}
    for path, owner in owners(paths).items():
        package = owner.split(":")[0]
        copyright_file = os.path.realpath(f"/usr/share/doc/{package}/copyright")
        if not os.path.exists(copyright_file):
            raise Failure(f"{package}, which gave {os.path.basename(path)}, has no copyright file")
        files.setdefault(copyright_file, set()).add(os.path.basename(path))
        packages.setdefault(copyright_file, set()).add(package)

    rule = b"=" * 80
    text = (b"Notices for the code of others in these programs\n\n"
            b"cfgedit and mapreset are the QELD upgrade tools' own (MIT: see LICENSE), but\n"
            b"as statically linked programs they also hold code of the libraries below. Each\n"
            b"part is named with its licence, then comes the copyright file of the package it\n"
            b"was taken from; the licence texts that must travel with the programs follow.\n")
    licence_texts = set()
    for copyright_file in sorted(files):
        names = sorted(packages[copyright_file])
        title, _, texts = described(names[0])
        licence_texts.update(texts)
        text += (b"\n" + rule + b"\n" + title.encode() + b"\nLinked in: " +
                 ", ".join(sorted(files[copyright_file])).encode() + b"\nFrom the package(s): " +
                 ", ".join(names).encode() + b"\n" + rule + b"\n\n" +
                 applying(names[0], copyright_file))
    for name in sorted(licence_texts):
        path = f"{COMMON_LICENCES}/{name}"
        if not os.path.exists(path):
            raise Failure(f"no {path}, whose text must travel with the programs")
        text += (b"\n" + rule + b"\nLicence text: " + f"{name} ({path})".encode() + b"\n" +
                 rule + b"\n\n" + read_bytes(path))
    return text


def main(argv):
    args = argv[1:]
    if len(args) < 3 or args[0] != "notices":
        print(f"usage: {TOOL} notices OUTPUT [--crlf] MAP_FILE...", file=sys.stderr)
        return 2
    output, maps = args[1], args[2:]
    crlf = maps[0] == "--crlf"
    if crlf:
        maps = maps[1:]
    try:
        text = notices(maps)
        if crlf:
            text = text.replace(b"\n", b"\r\n")
        with open(output, "wb") as out:
            out.write(text)
    except (Failure, OSError) as error:
        print(f"{TOOL}: {output}: {' '.join(str(error).split())}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
