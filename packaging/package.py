#!/usr/bin/env python3
"""Makes the portable zip and the installer from a Windows build folder:

  package.py BUILD DIST [--no-installer]

DIST receives Ondrelle-<version>-portable.zip and Ondrelle-<version>-setup.exe, each with
its SHA-256 sum beside it (name.sha256, as sha256sum writes it). The zip holds one folder,
Ondrelle-<version>, with the program and what it reads beside itself. Its bytes depend only
on the files: entries in sorted order, each dated SOURCE_DATE_EPOCH (the commit's time
when scripts/release runs it; a fixed date otherwise), with fixed permissions."""
import hashlib
import os
import shutil
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import third_party  # noqa: E402

FIXED_DATE = 1767225600  # 2026-01-01 00:00:00 UTC


def shipped_files(build):
    """(name in the package, path in the build) for every file the program needs."""
    names = ["Ondrelle.exe", "ansicoul.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]
    names += third_party_dlls()
    names += sorted("bin/" + n for n in os.listdir(os.path.join(build, "bin")))
    files = []
    for n in names:
        path = os.path.join(build, n)
        if not os.path.isfile(path):
            raise SystemExit(f"package: {path} is missing from the build")
        files.append((n, path))
    return sorted(files)


def third_party_dlls():
    return [d for lib in third_party.libraries(strict=False) for d in lib.dlls]


def write_zip(files, top, out, epoch):
    """files: (name, path). The archive's bytes depend only on the names, the contents and
    `epoch`."""
    date = time.gmtime(max(epoch, 315532800))[:6]  # zip dates start in 1980
    entries = sorted({top + "/"} | {top + "/" + os.path.dirname(n) + "/" for n, _ in files if "/" in n})
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for d in entries:
            info = zipfile.ZipInfo(d, date)
            info.create_system = 3
            info.external_attr = (0o40755 << 16) | 0x10
            z.writestr(info, b"")
        for name, path in sorted(files):
            info = zipfile.ZipInfo(top + "/" + name, date)
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, out)


def write_sum(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    with open(path + ".sha256", "w", encoding="ascii", newline="\n") as f:
        f.write(f"{h.hexdigest()}  {os.path.basename(path)}\n")


def nsis_path(p):
    return p.replace("/", "\\")


def write_installer(files, build, dist, version, out):
    """The NSIS lists of the files to install and to remove, then makensis."""
    work = os.path.join(dist, "installer")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    install, remove, folders = [], [], set()
    current = None
    for name, path in files:
        folder = os.path.dirname(name)
        if folder != current:
            install.append(f'SetOutPath "$INSTDIR{nsis_path(chr(92) + folder) if folder else ""}"')
            current = folder
        install.append(f'File "{os.path.abspath(path)}"')
        remove.append(f'Delete "$INSTDIR\\{nsis_path(name)}"')
        if folder:
            folders.add(folder)
    install.append('SetOutPath "$INSTDIR"')
    for folder in sorted(folders, key=len, reverse=True):
        remove.append(f'RMDir "$INSTDIR\\{nsis_path(folder)}"')
    files_nsh = os.path.join(work, "files.nsh")
    unfiles_nsh = os.path.join(work, "unfiles.nsh")
    with open(files_nsh, "w", encoding="utf-8-sig") as f:
        f.write("\n".join(install) + "\n")
    with open(unfiles_nsh, "w", encoding="utf-8-sig") as f:
        f.write("\n".join(remove) + "\n")
    size_kb = (sum(os.path.getsize(p) for _, p in files) + 1023) // 1024
    subprocess.run(["makensis", "-V2", "-INPUTCHARSET", "UTF8",
                    f"-DVERSION={version}", f"-DFILES={files_nsh}", f"-DUNFILES={unfiles_nsh}",
                    f"-DLICENSE_FILE={os.path.abspath(os.path.join(build, 'LICENSE.txt'))}",
                    f"-DICON={os.path.join(ROOT, 'src', 'app', 'art', 'Ondrelle.ico')}",
                    f"-DSIZE_KB={size_kb}", f"-DOUTFILE={os.path.abspath(out)}",
                    os.path.join(HERE, "Ondrelle.nsi")], check=True)
    shutil.rmtree(work)


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] != "--no-installer"):
        raise SystemExit(__doc__)
    build, dist = argv[1], argv[2]
    with open(os.path.join(build, "ondrelle-version.txt"), encoding="ascii") as f:
        version = f.read().strip()
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", FIXED_DATE))
    os.makedirs(dist, exist_ok=True)
    files = shipped_files(build)
    base = os.path.join(dist, f"Ondrelle-{version}")
    write_zip(files, f"Ondrelle-{version}", base + "-portable.zip", epoch)
    write_sum(base + "-portable.zip")
    if len(argv) == 3:
        write_installer(files, build, dist, version, base + "-setup.exe")
        write_sum(base + "-setup.exe")
    print(f"package: {base}-portable.zip" + ("" if len(argv) == 4 else f" and {base}-setup.exe"))


if __name__ == "__main__":
    main(sys.argv)
