#!/usr/bin/python3
"""A second reader of the bills of materials, beside the npm validator: Debian's
python3-jsonschema, and what a vulnerability scanner needs of each component.

    /usr/bin/python3 check_components.py SCHEMA_FOLDER FILE.cdx.json...

- Each file is valid against the CycloneDX 1.6 JSON schema in SCHEMA_FOLDER
  (the npm validator's own copy: bom-1.6.SNAPSHOT.schema.json with the SPDX
  and JSF schemas it refers to; nothing is fetched).
- Every component compiled into the programs (a "linked-in" property) has a
  CPE 2.3 that parses, and a purl of the Debian package it came from whose
  name and version are those dpkg has installed on this machine.
- Every program has a purl; the metadata names the release's supplier and
  authors; every Debian library names Debian as its supplier.

Prints each complaint and exits 1 if there is any.
"""

import json
import os
import re
import subprocess
import sys
from urllib.parse import unquote

import jsonschema

SCHEMA_BASE = "http://cyclonedx.org/schema/"
REFERRED = ["spdx.SNAPSHOT.schema.json", "jsf-0.82.SNAPSHOT.schema.json"]
PROPERTY = "qeld-tools:"

# CPE 2.3's formatted string binding (NISTIR 7695, 6.2), as its own schema
# gives the pattern.
CPE = re.compile(
    r"cpe:2\.3:[aho\*\-](:(((\?*|\*?)([a-zA-Z0-9\-\._]|(\\[\\\*\?!\"#$$%&'\(\)\+,/:;<=>@\[\]\^"
    r"`\{\|}~]))+(\?*|\*?))|[\*\-])){5}(:(([a-zA-Z]{2,3}(-([a-zA-Z]{2}|[0-9]{3}))?)|[\*\-]))"
    r"(:(((\?*|\*?)([a-zA-Z0-9\-\._]|(\\[\\\*\?!\"#$$%&'\(\)\+,/:;<=>@\[\]\^`\{\|}~]))+"
    r"(\?*|\*?))|[\*\-])){4}")
DEB_PURL = re.compile(r"pkg:deb/debian/([^@?#]+)@([^?#]+)\?(.*)")


def validator(folder):
    def load(name):
        with open(os.path.join(folder, name), encoding="utf-8") as source:
            return json.load(source)
    schema = load("bom-1.6.SNAPSHOT.schema.json")
    store = {SCHEMA_BASE + name: load(name) for name in REFERRED}
    resolver = jsonschema.RefResolver(SCHEMA_BASE, schema, store=store)
    return jsonschema.Draft7Validator(schema, resolver=resolver,
                                      format_checker=jsonschema.draft7_format_checker)


def installed_version(name, arch):
    """The version dpkg has installed of the package, "" if none."""
    query = name if arch in (None, "all") else f"{name}:{arch}"
    done = subprocess.run(["dpkg-query", "-W", "-f=${Version}", query], capture_output=True,
                          env=dict(os.environ, LC_ALL="C"), check=False)
    return done.stdout.decode() if done.returncode == 0 else ""


def linked_in(component):
    """The files of the component that were linked into the programs."""
    return [p["value"] for p in component.get("properties", [])
            if p["name"] == PROPERTY + "linked-in"]


def complaints(bom):
    found = []
    metadata = bom.get("metadata", {})
    if not metadata.get("supplier", {}).get("name") or not metadata.get("authors"):
        found.append("the metadata names no supplier or no authors")
    for component in bom.get("components", []):
        name = component.get("name")
        if component.get("type") == "application" and not component.get("purl"):
            found.append(f"the program {name} has no purl")
        purl = component.get("purl", "")
        if purl.startswith("pkg:deb/") and component.get("supplier", {}).get("name") != "Debian":
            found.append(f"{name}: a Debian package without Debian as its supplier")
        if not linked_in(component):
            continue
        if not CPE.fullmatch(component.get("cpe", "")):
            found.append(f"{name}: no CPE 2.3 that parses: {component.get('cpe')}")
        match = DEB_PURL.fullmatch(purl)
        if not match:
            found.append(f"{name}: no purl of a Debian package: {purl}")
            continue
        qualifiers = dict(q.split("=", 1) for q in match[3].split("&"))
        if "distro" not in qualifiers:
            found.append(f"{name}: its purl names no distro: {purl}")
        package, version = unquote(match[1]), unquote(match[2])
        have = installed_version(package, qualifiers.get("arch"))
        if have != version:
            found.append(f"{name}: its purl says {package} {version}, dpkg has {have or 'none'}")
    return found


def main(argv):
    if len(argv) < 3:
        print(f"usage: {argv[0]} SCHEMA_FOLDER FILE.cdx.json...", file=sys.stderr)
        return 2
    check = validator(argv[1])
    failed = 0
    for path in argv[2:]:
        with open(path, encoding="utf-8") as source:
            bom = json.load(source)
        found = [f"schema: {error.message}" for error in check.iter_errors(bom)]
        found += complaints(bom)
        for complaint in found:
            print(f"{path}: {complaint}", file=sys.stderr)
        failed += bool(found)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
