#!/usr/bin/env python3
"""The libraries inside Ondrelle (packaging/libraries.txt): their pinned sources kept in the
cache for their licence files, and the notices file written from those files.

  third_party.py fetch                      fetch and unpack every missing pinned source
  third_party.py notices MAP OUT            write OUT; fail when the linker map MAP shows code
                                            taken from an archive no library names
  third_party.py dlls                       print the DLL names, one a line
Run through scripts/third-party-sources and scripts/notices, which set the versions."""
import fnmatch
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
LIST = os.path.join(HERE, "libraries.txt")


class Library:
    def __init__(self, fields, line_number):
        if len(fields) != 6:
            raise SystemExit(f"libraries.txt:{line_number}: 6 fields separated by | expected")
        self.name, self.licence, where, files, archives, dlls = fields
        words = where.split()
        self.installed = words[:1] == ["installed"]
        if self.installed:
            self.package = words[1]
            self.sha256 = None
            self.versions = []
        else:
            if "sha256" not in words or words.index("sha256") < 2 or words.index("sha256") + 2 != len(words):
                raise SystemExit(f"libraries.txt:{line_number}: '<package> <versions> sha256 <hash>' expected")
            self.package = words[0]
            self.versions = words[1:words.index("sha256")]
            self.sha256 = words[-1]
        self.files = files.split()
        self.archives = archives.split()
        # "inside:X.dll": built into that shipped DLL, so named in the notices, never shipped
        # on its own.
        self.inside = [d[len("inside:"):] for d in dlls.split() if d.startswith("inside:")]
        self.dlls = [d for d in dlls.split() if not d.startswith("inside:")]


def libraries(path=LIST, strict=True):
    """The lines of the list. `strict`: every $SETTING must have been given (fetching and the
    notices need the versions; the DLL names do not)."""
    result = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [os.path.expandvars(x.strip()) for x in line.split("|")]
            lib = Library(fields, number)
            if strict and "$" in "".join(fields):
                raise SystemExit(f"libraries.txt:{number}: a setting is missing from scripts/env.sh")
            result.append(lib)
    return result


def cache():
    return os.environ.get("ONDRELLE_CACHE") or os.path.expanduser("~/.cache/ondrelle")


def source_dir(lib):
    """Where the unpacked source of that pinned orig tarball lives (the hash names it, so a
    new version is a new folder)."""
    return os.path.join(cache(), "sources", f"{lib.package}-{lib.sha256[:16]}")


def licence_paths(lib):
    if lib.installed:
        return list(lib.files)
    return [os.path.join(source_dir(lib), "tree", f) for f in lib.files]


def version_of(lib):
    if lib.installed:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", lib.package], capture_output=True, text=True)
        return out.stdout.strip() or "?"
    with open(os.path.join(source_dir(lib), ".complete"), encoding="utf-8") as f:
        return f.read().strip()


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def fetch():
    missing = [lib for lib in libraries() if not lib.installed
               and not os.path.exists(os.path.join(source_dir(lib), ".complete"))]
    if not missing:
        return
    apt = ["apt-get", "-o", "DPkg::Lock::Timeout=600"]
    # A deb-src entry of our own, made from the machine's sources file and removed after.
    srclist = "/etc/apt/sources.list.d/ondrelle-notices-src.sources"
    with open("/etc/apt/sources.list.d/debian.sources", encoding="utf-8") as f:
        entry = f.read().replace("Types: deb\n", "Types: deb-src\n")
    with open(srclist, "w", encoding="utf-8") as f:
        f.write(entry)
    try:
        subprocess.run(apt + ["update", "-qq"], check=True)
        for lib in missing:
            work = tempfile.mkdtemp(prefix="ondrelle-source-", dir=os.path.join(cache()))
            try:
                fetched = None
                # The pinned versions first; another revision of the same upstream version
                # serves when a mirror no longer carries them (the tarball's hash decides).
                for wanted in [f"{lib.package}={v}" for v in lib.versions] + [f"{lib.package}/bookworm"]:
                    if subprocess.run(apt + ["source", "--download-only", wanted], cwd=work,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                        fetched = wanted
                        break
                    for f in os.listdir(work):
                        os.remove(os.path.join(work, f))
                if not fetched:
                    raise SystemExit(f"third-party sources: {lib.package} could not be fetched")
                origs = glob.glob(os.path.join(work, "*.orig.tar.*"))
                origs = [o for o in origs if not o.endswith(".asc")]
                if len(origs) != 1 or sha256_of(origs[0]) != lib.sha256:
                    raise SystemExit(f"third-party sources: {lib.package}: the orig tarball's SHA-256 differs")
                dsc = glob.glob(os.path.join(work, "*.dsc"))[0]
                subprocess.run(["dpkg-source", "-x", dsc, "tree"], cwd=work, check=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                version = os.path.basename(dsc)[len(lib.package) + 1:-len(".dsc")]
                dest = source_dir(lib)
                shutil.rmtree(dest, ignore_errors=True)
                os.makedirs(dest)
                os.rename(os.path.join(work, "tree"), os.path.join(dest, "tree"))
                with open(os.path.join(dest, ".complete"), "w", encoding="utf-8") as f:
                    f.write(version + "\n")
                print(f"third-party sources: {lib.package} {version} in {dest}")
            finally:
                shutil.rmtree(work, ignore_errors=True)
    finally:
        os.remove(srclist)
        subprocess.run(apt + ["update", "-qq"])


def archives_in_map(map_path):
    """The archives the linker took at least one member of, from its map file."""
    found = set()
    # Paths the linker was given relative to its working folder, the map's own.
    folder = os.path.dirname(os.path.abspath(map_path))
    with open(map_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("Allocating common symbols") or line.startswith("Discarded input sections"):
                break
            if line[:1] not in ("", " ", "\n") and ".a(" in line:
                found.add(os.path.realpath(os.path.join(folder, line[:line.index(".a(") + 2])))
    return found


def owner(libs, archive):
    base = os.path.basename(archive)
    for lib in libs:
        for pattern in lib.archives:
            if "/" in pattern:
                if fnmatch.fnmatch(archive, pattern):
                    return lib
            elif base == pattern:
                return lib
    return None


def notices(map_path, out_path, libs=None, read_version=version_of):
    libs = libraries() if libs is None else libs
    # The program's own archives are made in the build folder, beside the map.
    own = os.path.realpath(os.path.dirname(os.path.abspath(map_path))) + os.sep
    linked = {a for a in archives_in_map(map_path) if not a.startswith(own)}
    unnamed = sorted(a for a in linked if owner(libs, a) is None)
    if unnamed:
        raise SystemExit("notices: code was linked from archives no line of packaging/libraries.txt names:\n  "
                         + "\n  ".join(unnamed))
    used = [lib for lib in libs if lib.dlls or lib.inside or any(owner(libs, a) is lib for a in linked)]
    parts = ["Ondrelle contains the following libraries, each under its own licence, whose\n"
             "texts follow as their authors wrote them.\n\n"]
    parts += [f"  {lib.name} {read_version(lib)}: {lib.licence}\n" for lib in used]
    for lib in used:
        parts.append("\n\n" + "=" * 78 + f"\n{lib.name} {read_version(lib)}\n{lib.licence}\n" + "=" * 78 + "\n")
        for path in licence_paths(lib):
            if not os.path.isfile(path):
                raise SystemExit(f"notices: {path} is missing (scripts/third-party-sources fetches the sources)")
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read().replace("\r\n", "\n")
            parts.append(f"\n--- {os.path.basename(path)}\n\n{text.rstrip()}\n")
    text = "".join(parts)
    # Windows' own editor reads it best with CR LF and a byte-order mark.
    with open(out_path + ".tmp", "w", encoding="utf-8-sig", newline="\r\n") as f:
        f.write(text)
    os.replace(out_path + ".tmp", out_path)


def main(argv):
    if argv[1:2] == ["fetch"]:
        fetch()
    elif argv[1:2] == ["notices"] and len(argv) == 4:
        notices(argv[2], argv[3])
    elif argv[1:2] == ["dlls"]:
        for lib in libraries(strict=False):
            for d in lib.dlls:
                print(d)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
