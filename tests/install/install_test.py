#!/usr/bin/env python3
"""The shipped forms of the program under wine, in a fresh prefix of their own:

1. the portable zip unpacked in a folder runs, opens the picture it is given and writes
   nothing anywhere: the prefix's files and registry, and the folder itself, are as before;
2. setup.exe /S installs the files, the Start-menu shortcut and the registration (ProgIDs,
   "Ouvrir avec", capabilities, the installed programs' entry); a .png, a .webp and a .tif
   opened through their ProgID, as Explorer does on a double-click, start the program with
   that picture; the uninstaller /S removes every file and key: the prefix is as before;
3. setup.exe /S /ALLUSERS installs for the machine, and its uninstaller leaves nothing either.

  install_test.py BUILD     (BUILD: the Windows build folder, with start_probe.exe)"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FAILURES = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        FAILURES.append(what)


def wine(args, log, env_extra=None, timeout=300):
    env = dict(os.environ, **(env_extra or {}))
    # wine's output goes to a file: its background processes would hold a pipe open.
    with open(log, "ab") as out:
        return subprocess.run(["wine"] + args, stdout=out, stderr=out, env=env, timeout=timeout).returncode


def windows_path(unix):
    return "Z:" + os.path.abspath(unix).replace("/", "\\")


def registry(work, name):
    """Every key and value of the current user's and the machine's software, as text."""
    text = ""
    for key in ("HKCU", "HKLM\\Software"):
        out = os.path.join(work, name + ".reg")
        wine(["reg", "export", key, windows_path(out), "/y"], os.path.join(work, "wine.log"))
        with open(out, "rb") as f:
            text += f.read().decode("utf-16")
        os.remove(out)
    return text


def registry_keys(text):
    """{key: [its lines]}; lines continued with a backslash joined."""
    keys, current = {}, None
    text = re.sub(r"\\\r?\n\s*", "", text)
    for line in text.splitlines():
        if line.startswith("["):
            current = line.strip()
            keys[current] = []
        elif current and line.strip() and not line.startswith("#"):
            keys[current].append(line)
    return keys


def files_under(top):
    found = set()
    for folder, dirs, names in os.walk(top):
        for n in dirs + names:
            path = os.path.join(folder, n)
            found.add(os.path.relpath(path, top) + ("/" if os.path.isdir(path) else f" {os.path.getsize(path)}"))
    return found


# What wine itself changes in a prefix when any program runs, whatever the program: its
# record of window positions and the like, temporary files, its own logs.
VOLATILE_KEY = re.compile(r"^\[HKEY_CURRENT_USER\\Software\\Wine\\|"
                          r"^\[HKEY_LOCAL_MACHINE\\Software\\Wine\\|"
                          r"^\[HKEY_CURRENT_USER\\Volatile Environment")
# The uninstaller runs from a copy of itself in the temporary folder, which the system
# removes at the next start.
VOLATILE_FILE = re.compile(r"^(windows/temp/|users/[^/]+/Temp/|users/[^/]+/AppData/Local/Temp/|\.update-timestamp)")


def snapshot(work, name):
    keys = registry_keys(registry(work, name))
    keys = {k: v for k, v in keys.items() if not VOLATILE_KEY.match(k)}
    files = {f for f in files_under(os.path.join(os.environ["WINEPREFIX"], "drive_c"))
             if not VOLATILE_FILE.match(f)}
    return keys, files


def differences(before, after):
    keys_b, files_b = before
    keys_a, files_a = after
    out = []
    for k in sorted(set(keys_b) | set(keys_a)):
        if keys_b.get(k) != keys_a.get(k):
            out.append(f"key {k}: {keys_b.get(k)} -> {keys_a.get(k)}")
    out += [f"file gone: {f}" for f in sorted(files_b - files_a)]
    out += [f"file new: {f}" for f in sorted(files_a - files_b)]
    return out


def formats():
    """(extension, ProgID) of every line of the installer's format list."""
    with open(os.path.join(ROOT, "packaging", "formats.nsh"), encoding="utf-8") as f:
        return re.findall(r'!insertmacro \$\{APPLY\} "([^"]+)" "([^"]+)"', f.read())


def uninstall(quiet_command, folder, log):
    """Runs the installed programs' silent uninstall command, as read from the registry
    export ("\\"C:\\\\...\\" /S"). The uninstaller runs from a copy of itself and returns at
    once: its work is done when the folder is gone."""
    if not quiet_command:
        return -1
    command = quiet_command[1:-1].replace('\\"', '"').replace("\\\\", "\\")
    program, arguments = re.match(r'"([^"]+)"\s*(.*)', command).groups()
    status = wine([program] + arguments.split(), log)
    for _ in range(240):
        if not os.path.exists(folder):
            break
        time.sleep(0.5)
    time.sleep(2)  # the copy's own last steps after the folder
    return status


def title_of_start(work, build, mode, what, picture):
    out = os.path.join(work, "title.txt")
    if os.path.exists(out):
        os.remove(out)
    status = wine([windows_path(os.path.join(build, "start_probe.exe")), mode, what, windows_path(picture)],
                  os.path.join(work, "wine.log"), {"START_PROBE_OUT": windows_path(out)}, timeout=180)
    lines = open(out, encoding="utf-8").read().splitlines() if os.path.exists(out) else []
    return status, (lines[0] if lines else ""), (lines[1] if len(lines) > 1 else "")


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    build = os.path.abspath(argv[1])
    work = tempfile.mkdtemp(prefix="ondrelle-install-")
    os.environ["WINEPREFIX"] = os.path.join(work, "prefix")
    for name, value in (("WINEARCH", "win64"), ("WINEDEBUG", "-all"),
                        ("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d")):
        os.environ.setdefault(name, value)
    try:
        run(build, work)
    finally:
        subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        print(f"{len(FAILURES)} check(s) failed")
        return 1
    return 0


def run(build, work):
    log = os.path.join(work, "wine.log")
    subprocess.run([os.path.join(ROOT, "scripts", "wine-prefix")], check=True)
    dist = os.path.join(work, "dist")
    subprocess.run([sys.executable, os.path.join(ROOT, "packaging", "package.py"), build, dist], check=True,
                   stdout=subprocess.DEVNULL)
    zips = [f for f in os.listdir(dist) if f.endswith("-portable.zip")]
    setups = [f for f in os.listdir(dist) if f.endswith("-setup.exe")]
    version = zips[0][len("Ondrelle-"):-len("-portable.zip")]

    pictures = os.path.join(work, "Mes images")
    os.makedirs(pictures)
    png = os.path.join(pictures, "Plage.png")
    subprocess.run(["convert-im6.q16", "-size", "9x7", "gradient:red-blue", png], check=True)
    tif = os.path.join(pictures, "scan.tif")
    subprocess.run(["convert-im6.q16", png, "-compress", "lzw", tif], check=True)
    webp = os.path.join(pictures, "photo.webp")
    subprocess.run(["cwebp", "-quiet", "-lossless", png, "-o", webp], check=True)
    expected = {p: "Ondrelle " + windows_path(p).lower() for p in (png, tif, webp)}

    # 1. The portable zip, unpacked anywhere.
    anywhere = os.path.join(work, "n'importe où")
    os.makedirs(anywhere)
    with zipfile.ZipFile(os.path.join(dist, zips[0])) as z:
        z.extractall(anywhere)
    folder = os.path.join(anywhere, f"Ondrelle-{version}")
    before = snapshot(work, "before-zip")
    folder_before = files_under(folder)
    status, title, _ = title_of_start(work, build, "run", windows_path(os.path.join(folder, "Ondrelle.exe")), png)
    check(status == 0 and title == expected[png], f"the unpacked program opens its argument (title {title!r})")
    diff = differences(before, snapshot(work, "after-zip"))
    check(not diff, "the unpacked program writes nothing in the prefix" + "".join("\n     " + d for d in diff))
    check(files_under(folder) == folder_before, "nor in its own folder")

    # 2. The installer, for the current user.
    before = snapshot(work, "before-install")
    status = wine([windows_path(os.path.join(dist, setups[0])), "/S"], log)
    check(status == 0, f"setup.exe /S ends with status 0 ({status})")
    user = os.environ.get("USER") or "root"
    appdata = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", user, "AppData")
    instdir = os.path.join(appdata, "Local", "Programs", "Ondrelle")
    shipped = {f for f in files_under(folder)}
    installed = files_under(instdir) if os.path.isdir(instdir) else set()
    uninstaller = "Désinstaller Ondrelle.exe"
    check(shipped <= installed and {f.rsplit(" ", 1)[0] for f in installed - shipped} == {uninstaller},
          f"the files are installed in the user's programs folder, with the uninstaller ({sorted(installed ^ shipped)})")
    check(os.path.isfile(os.path.join(appdata, "Roaming", "Microsoft", "Windows", "Start Menu", "Programs", "Ondrelle.lnk")),
          "the Start-menu shortcut is there")

    keys = registry_keys(registry(work, "installed"))
    exe = "C:\\users\\" + user + "\\AppData\\Local\\Programs\\Ondrelle\\Ondrelle.exe"
    cu = "[HKEY_CURRENT_USER\\Software\\"

    def value(key, name):
        for line in keys.get(key, []):
            if line.startswith(name + "="):
                return line[len(name) + 1:]
        return None

    def quoted(s):
        return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'

    for ext, progid in formats():
        check(value(f"{cu}Classes\\{progid}\\shell\\open\\command]", "@") == quoted(f'"{exe}" "%1"'),
              f"ProgID {progid} opens with Ondrelle")
        check(value(f"{cu}Classes\\.{ext}\\OpenWithProgids]", quoted(progid)) is not None,
              f".{ext} lists {progid} among the programs that open it")
        check(value(f"{cu}Classes\\.{ext}]", "@") is None, f".{ext}'s own default is left alone")
        check(value(f"{cu}Ondrelle\\Capabilities\\FileAssociations]", quoted("." + ext)) == quoted(progid),
              f"the capabilities name .{ext}")
    check(value(f"{cu}RegisteredApplications]", '"Ondrelle"') == quoted("Software\\Ondrelle\\Capabilities"),
          "Ondrelle is a registered application")
    uninstall_key = f"{cu}Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ondrelle]"
    check(value(uninstall_key, '"DisplayName"') == '"Ondrelle"', "the installed programs list Ondrelle")
    check(value(uninstall_key, '"DisplayVersion"') == quoted(version), "with its version")
    check(value(uninstall_key, '"Publisher"') == quoted("Les auteurs d'Ondrelle"), "its publisher")
    size = value(uninstall_key, '"EstimatedSize"') or ""
    check(size.startswith("dword:") and int(size[6:], 16) >= 1000, f"and its size ({size})")

    for picture, progid in ((png, "Ondrelle.PNG"), (webp, "Ondrelle.WebP"), (tif, "Ondrelle.TIFF")):
        status, title, via = title_of_start(work, build, "class", progid, picture)
        check(status == 0 and title == expected[picture],
              f"opening {os.path.basename(picture)} through {progid} starts Ondrelle with it, by {via} (title {title!r})")

    status = uninstall(value(uninstall_key, '"QuietUninstallString"'), instdir, log)
    diff = differences(before, snapshot(work, "after-uninstall"))
    check(status == 0 and not diff,
          "the uninstaller leaves the prefix as it was before the installation" + "".join("\n     " + d for d in diff))

    # 3. For every user of the machine, asked with /ALLUSERS (wine's user is an administrator).
    status = wine([windows_path(os.path.join(dist, setups[0])), "/S", "/ALLUSERS"], log)
    machine_dir = os.path.join(os.environ["WINEPREFIX"], "drive_c", "Program Files", "Ondrelle")
    check(status == 0 and os.path.isfile(os.path.join(machine_dir, "Ondrelle.exe")),
          "setup.exe /S /ALLUSERS installs into Program Files")
    keys = registry_keys(registry(work, "machine"))
    lm = "[HKEY_LOCAL_MACHINE\\Software\\"
    command = value(f"{lm}Classes\\Ondrelle.PNG\\shell\\open\\command]", "@") or ""
    check("Program Files" in command, f"the machine's classes hold the ProgIDs ({command})")
    check(not any(k.startswith(cu + "Classes\\Ondrelle.") for k in keys), "and the user's classes none")
    status = uninstall(value(f"{lm}Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ondrelle]",
                             '"QuietUninstallString"'), machine_dir, log)
    diff = differences(before, snapshot(work, "after-machine-uninstall"))
    check(status == 0 and not diff,
          "its uninstaller leaves the prefix as it was" + "".join("\n     " + d for d in diff))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
