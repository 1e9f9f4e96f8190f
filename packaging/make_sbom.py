#!/usr/bin/python3
"""Writes the bill of materials of one package, beside it.

    packaging/make_sbom.py PACKAGE_FILE MAP_FILE...

PACKAGE_FILE is a .deb, an .rpm, a tarball of static Linux programs or the
Windows .zip; the MAP_FILEs are the linker's maps of the programs in it
(build/<preset>/cfgedit.map, ...). Writes PACKAGE_FILE.cdx.json, a CycloneDX
1.6 bill of materials that names the package, each program with the SHA-512
of its bytes as packed, the libraries compiled into the programs (from the
link maps, with the Debian packages that gave them, as packaging/linked_code.py
finds them for the notices too) and, for a .deb or an
.rpm, the libraries they load at run time. Whoever installs a package can
then tell what is in it and under which licences without unpacking it.

The file is made from the package and the builder's packages alone, with the
commit's time (SOURCE_DATE_EPOCH): two builds of the same bytes give the same
file. Prints nothing unless it fails, then one line on stderr.
"""

import hashlib
import io
import json
import os
import re
import sys
import tarfile
import uuid
import zipfile
from datetime import datetime, timezone

from linked_code import Failure, licence_of, linked_in, owners, run, upstream_of

TOOL = "make_sbom.py"
SUPPLIER = "QELD upgrade tools"
AUTHORS = "the QELD upgrade tools authors"  # as LICENSE names them
DEBIAN = {"name": "Debian", "url": ["https://www.debian.org/"]}
PROPERTY = "qeld-tools:"  # our namespace for CycloneDX properties
# The namespace of the name-based UUIDs that serve as serial numbers.
SERIAL_NAMESPACE = uuid.UUID("1fe742f9-303d-4abe-b844-fb4c20173e45")
LICENSE_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "LICENSE")

# RPM's processor names, and Debian's for the builder's libraries of it.
RPM_ARCHES = {"x86_64": "amd64", "aarch64": "arm64", "armv7hl": "armhf", "i686": "i386"}


def sha512(data):
    return [{"alg": "SHA-512", "content": hashlib.sha512(data).hexdigest()}]


def purl_version(version):
    # '+' would read as a space: Debian versions carry it (+deb12u1).
    return version.replace("%", "%25").replace("+", "%2B")


def source_date():
    """The time to write, SOURCE_DATE_EPOCH's, as ISO 8601 in UTC."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch.isdigit():
        raise Failure("SOURCE_DATE_EPOCH must be set to the commit's time in seconds")
    return datetime.fromtimestamp(int(epoch), tz=timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def project_licence():
    """Our licence's SPDX name and copyright line, as LICENSE says them."""
    with open(LICENSE_FILE, encoding="utf-8") as licence:
        lines = licence.read().splitlines()
    if not lines or lines[0].strip() != "MIT License":
        raise Failure(f"{LICENSE_FILE} is not the MIT licence that the components claim")
    copyright_line = next((line for line in lines if line.startswith("Copyright ")), None)
    return "MIT", copyright_line


def describe_package(path):
    """The package's kind, name, version, upstream version and Debian architecture."""
    name = os.path.basename(path)
    if name.endswith(".deb"):
        fields = run("dpkg-deb", "--show", "--showformat=${Package}\t${Version}\t${Architecture}",
                     path).decode().split("\t")
        upstream = re.sub(r"^\d+:|-[^-]*$", "", fields[1])
        return {"kind": "deb", "name": fields[0], "version": fields[1],
                "upstream": upstream, "arch": fields[2]}
    if name.endswith(".rpm"):
        fields = run("rpm", "-qp", "--qf", "%{NAME}\t%{VERSION}\t%{RELEASE}\t%{ARCH}",
                     path).decode().split("\t")
        if fields[3] not in RPM_ARCHES:
            raise Failure(f"{name}: no Debian architecture is known for {fields[3]}")
        return {"kind": "rpm", "name": fields[0], "version": f"{fields[1]}-{fields[2]}",
                "upstream": fields[1], "rpm_arch": fields[3], "arch": RPM_ARCHES[fields[3]]}
    # The archives are named qeld-tools-<version>-<system>-<processor>.
    match = re.fullmatch(r"(.+?)-(\d[^-]*)-((?:linux|windows)-[^.]+)\.(tar\.gz|zip)", name)
    if not match:
        raise Failure(f"{name} is no .deb, .rpm, Linux .tar.gz or Windows .zip that is known")
    return {"kind": "zip" if match[4] == "zip" else "tar", "name": match[1],
            "version": match[2], "upstream": match[2]}


def packed_files(path, kind):
    """Yields (name, bytes) of each regular file in the package."""
    if kind == "zip":
        with zipfile.ZipFile(path) as archive:
            for info in archive.infolist():
                if not info.is_dir():
                    yield info.filename, archive.read(info)
    elif kind == "rpm":
        yield from cpio_files(run("rpm2cpio", path))
    else:
        with (tarfile.open(fileobj=io.BytesIO(run("dpkg-deb", "--fsys-tarfile", path)))
              if kind == "deb" else tarfile.open(path)) as archive:
            for member in archive:
                if member.isfile():
                    yield member.name, archive.extractfile(member).read()


def cpio_files(stream):
    """Yields (name, bytes) of each regular file of a cpio archive in the "newc"
    format, the one rpm2cpio writes."""
    offset = 0
    while True:
        header = stream[offset:offset + 110]
        if len(header) < 110 or header[:6] not in (b"070701", b"070702"):
            raise Failure("rpm2cpio wrote no cpio archive of the newc format")
        fields = [int(header[6 + 8 * i:14 + 8 * i], 16) for i in range(13)]
        mode, size, name_size = fields[1], fields[6], fields[11]
        name = stream[offset + 110:offset + 110 + name_size - 1].decode(errors="replace")
        offset = (offset + 110 + name_size + 3) & ~3
        if name == "TRAILER!!!":
            return
        if mode & 0o170000 == 0o100000:
            yield name, stream[offset:offset + size]
        offset = (offset + size + 3) & ~3


def find_programs(path, kind, programs):
    """Each program's path and bytes as the package holds them."""
    found = {}
    for name, data in packed_files(path, kind):
        program = os.path.basename(name)
        if program in programs:
            if program in found:
                raise Failure(f"{os.path.basename(path)} holds {program} twice")
            found[program] = (name.lstrip("."), data)
    missing = sorted(set(programs) - set(found))
    if missing:
        raise Failure(f"{os.path.basename(path)} holds no {', '.join(missing)}")
    return found


def installed(package, arch):
    """(name, version, architecture, source, source version) of the installed
    package of that name ("name" or "name:arch") for the architecture, or of
    all; None if none."""
    listed = run("dpkg-query", "-W", "-f=${db:Status-Abbrev}\t${Package}\t${Version}\t"
                 "${Architecture}\t${source:Package}\t${source:Version}\n", package, check=False)
    found = [tuple(fields[1:]) for fields in
             (line.split("\t") for line in listed.decode().splitlines())
             if fields[0].startswith("ii") and (arch is None or fields[3] in (arch, "all"))]
    return found[0] if len(found) == 1 else None


def distro():
    """The builder's distribution as purl's distro qualifier names it: debian-12."""
    fields = {}
    with open("/etc/os-release", encoding="utf-8") as release:
        for line in release:
            key, _, value = line.strip().partition("=")
            fields[key] = value.strip('"')
    if not fields.get("ID") or not fields.get("VERSION_ID"):
        raise Failure("/etc/os-release names no distribution and version")
    return f"{fields['ID']}-{fields['VERSION_ID']}"


def debian_purl(name, version, arch):
    return f"pkg:deb/debian/{name}@{purl_version(version)}?arch={arch}&distro={distro()}"


def upstream_version(version):
    """The upstream version in a Debian version: no epoch, no Debian revision."""
    return re.sub(r"^\d+:", "", version).split("-")[0]


def built_from(version):
    """The Debian version of the upstream package that a cross or MinGW-w64
    package was built from: 2.36-8 for 2.36-8cross1, 12.2.0-14+deb12u1 for
    12.2.0-14+deb12u1+25.2+b1 (gcc-mingw-w64 25.2 built from gcc-12)."""
    return re.sub(r"(cross\d+|\+\d+(\.\d+)*(\+b\d+)?)$", "", version)


def property_list(pairs):
    return [{"name": PROPERTY + key, "value": value} for key, value in sorted(pairs)]


def compiled_in(package, path_list):
    """The components for the code that the files of an installed Debian
    package put into the programs, one for each upstream project it holds
    (MinGW-w64's package holds its runtime and winpthreads): named and
    versioned as that project, with its CPE, and the package's purl."""
    found = installed(package, None)
    if not found:
        raise Failure(f"{package} is not installed")
    name, version, arch, source, source_version = found
    purl = debian_purl(name, version, arch)
    by_upstream = {}
    for path in path_list:
        by_upstream.setdefault(upstream_of(name, path), []).append(path)
    components = []
    for (upstream, vendor, product), paths in sorted(by_upstream.items()):
        release = upstream_version(version)
        properties = [("linked-in", path) for path in paths] + [
            ("debian-package", f"{name} {version}"),
            ("debian-source", f"{source} {source_version or version}"),
            ("debian-upstream-version", built_from(version))]
        components.append({
            "type": "library", "bom-ref": f"{purl}#{upstream}", "supplier": DEBIAN,
            "name": upstream, "version": release, "scope": "required",
            "licenses": [{"expression": licence_of(name)}],
            "cpe": f"cpe:2.3:a:{vendor}:{product}:{release}:*:*:*:*:*:*:*",
            "purl": purl, "properties": property_list(properties)})
    return components


def deb_runtime(path, arch):
    """The .deb's Depends, each as the builder's package of that architecture
    (of an alternative, the first one installed): the version built against,
    and the range the package accepts."""
    depends = run("dpkg-deb", "--show", "--showformat=${Depends}", path).decode()
    components = []
    for clause in filter(None, (part.strip() for part in depends.split(","))):
        names = [re.match(r"\s*([a-z0-9][a-z0-9+.-]*)", alternative)[1]
                 for alternative in clause.split("|")]
        found = next(filter(None, (installed(name, arch) for name in names)), None)
        if found is None:
            raise Failure(f"no package of the dependency {clause} is installed for {arch}")
        name, version, its_arch, source, source_version = found
        purl = debian_purl(name, version, its_arch)
        components.append({
            "type": "library", "bom-ref": purl, "supplier": DEBIAN, "name": name,
            "version": version, "scope": "required",
            "licenses": [{"expression": licence_of(name)}], "purl": purl,
            "properties": property_list([
                ("built-against", f"{name} {version}"), ("depends", clause),
                ("debian-source", f"{source} {source_version or version}")])})
    return components


def rpm_runtime(path, _arch):
    """The .rpm's library requirements as the package states them: each
    shared library by its soname, with the symbol versions it must have. An
    .rpm runs on the libraries of the system it is installed on, not the
    builder's: no package of the builder's is named."""
    versions = {}
    for requirement in run("rpm", "-qp", "--requires", path).decode().splitlines():
        match = re.match(r"([^\s()]+\.so(?:\.[0-9.]+)?)\(([^)]*)\)", requirement)
        if match:
            symbols = versions.setdefault(match[1], set())
            if match[2]:
                symbols.add(match[2])
        elif not re.match(r"(rpmlib|rtld)\(|/", requirement):
            raise Failure(f"{os.path.basename(path)} requires {requirement}, which is no library")
    return [{"type": "library", "bom-ref": f"soname:{soname}", "name": soname,
             "scope": "required",
             "properties": property_list([("soname", soname)] +
                                         [("symbol-version", symbol) for symbol in symbols])}
            for soname, symbols in sorted(versions.items())]


def add(components, component):
    """Adds a component; one already there under its bom-ref gains its properties
    (two programs may take different files of one package)."""
    there = components.setdefault(component["bom-ref"], component)
    if there is not component:
        merged = {(p["name"], p["value"]) for p in there["properties"] + component["properties"]}
        there["properties"] = [{"name": name, "value": value} for name, value in sorted(merged)]
    return component["bom-ref"]


def package_component(package, path, own):
    """The package itself: what the bill of materials is of."""
    kind, version = package["kind"], purl_version(package["version"])
    if kind in ("deb", "rpm"):
        arch = package["arch"] if kind == "deb" else package["rpm_arch"]
        purl = f"pkg:{kind}/{package['name']}@{version}?arch={arch}"
    else:
        purl = f"pkg:generic/{package['name']}@{version}"
    with open(path, "rb") as packed:
        hashes = sha512(packed.read())
    return {"type": "application", "bom-ref": "package", "supplier": {"name": SUPPLIER},
            "name": package["name"], "version": package["version"], "hashes": hashes,
            **own, "purl": purl,
            "properties": [{"name": PROPERTY + "file", "value": os.path.basename(path)}]}


def make_bom(package_path, map_files):
    """The bill of materials, as a dictionary in the order it is written."""
    package = describe_package(package_path)
    licence, copyright_line = project_licence()
    own = {"licenses": [{"license": {"id": licence}}], "copyright": copyright_line}
    suffix = ".exe" if package["kind"] == "zip" else ""
    # Each program's link map is named after it: cfgedit.map, mapreset.map.
    maps = {os.path.basename(m).removesuffix(".map") + suffix: linked_in(m) for m in map_files}
    programs = find_programs(package_path, package["kind"], maps)
    root = package_component(package, package_path, own)

    runtime = {"deb": deb_runtime, "rpm": rpm_runtime}.get(package["kind"])
    runtime = runtime(package_path, package["arch"]) if runtime else []
    components = {}
    runtime_refs = [add(components, component) for component in runtime]
    dependencies = {"package": sorted(f"program:{program}" for program in programs)}
    for program, (inside, data) in sorted(programs.items()):
        ref = add(components, {
            "type": "application", "bom-ref": f"program:{program}",
            "supplier": {"name": SUPPLIER}, "name": program,
            "version": package["upstream"], "hashes": sha512(data), **own,
            "purl": f"pkg:generic/qeld-tools/{program}@{purl_version(package['upstream'])}",
            "properties": [{"name": PROPERTY + "path", "value": inside}]})
        by_owner = {}
        for path, owner in owners(maps[program]).items():
            by_owner.setdefault(owner, []).append(path)
        dependencies[ref] = sorted(set(runtime_refs + [
            add(components, component)
            for owner, paths in sorted(by_owner.items())
            for component in compiled_in(owner, sorted(paths))]))

    return {
        "bomFormat": "CycloneDX",
        "specVersion": "1.6",
        "version": 1,
        "metadata": {
            "timestamp": source_date(),
            "lifecycles": [{"phase": "build"}],
            "tools": {"components": [{
                "type": "application", "supplier": {"name": SUPPLIER}, "group": SUPPLIER,
                "name": TOOL, "version": package["upstream"]}]},
            "authors": [{"name": AUTHORS}],
            "component": root,
            "manufacturer": {"name": SUPPLIER},
            "supplier": {"name": SUPPLIER},
        },
        "components": [components[ref] for ref in sorted(components)],
        "dependencies": [{"ref": ref, "dependsOn": dependencies[ref]}
                         for ref in sorted(dependencies)],
    }


def serialised(bom):
    """The file's text, with a serial number made from the rest of it."""
    body = json.dumps(bom, indent=2)
    serial = uuid.uuid5(SERIAL_NAMESPACE, hashlib.sha256(body.encode()).hexdigest())
    ordered = {"bomFormat": bom["bomFormat"], "specVersion": bom["specVersion"],
               "serialNumber": f"urn:uuid:{serial}", **bom}
    return json.dumps(ordered, indent=2) + "\n"


def main(argv):
    if len(argv) < 3:
        print(f"usage: {TOOL} PACKAGE_FILE MAP_FILE...", file=sys.stderr)
        return 2
    try:
        text = serialised(make_bom(argv[1], argv[2:]))
        with open(argv[1] + ".cdx.json", "w", encoding="utf-8") as out:
            out.write(text)
    except (Failure, OSError, tarfile.TarError, zipfile.BadZipFile) as error:
        print(f"{TOOL}: {argv[1]}: {' '.join(str(error).split())}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
