"""Installs the build into a temporary DESTDIR and checks what a desktop needs of it, then builds
the .deb and checks it:
  install_test.py BUILD_DIR VERSION [DEB_OUT_DIR] [--kind-probe PROGRAM] [--hardening LEVEL]

With DEB_OUT_DIR the package is left there (the end-to-end test runs the program from it). With
--kind-probe, the update facility's package-kind reading must find the installed program to be
from a .deb once dpkg has recorded the package's files. LEVEL is what the build was hardened
with: "full" (the default), "unfortified" (no optimisation, so no fortified functions) or "none"
(a sanitizer build, whose runtime replaces the checked functions)."""

import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

APP_ID = "io.vevodivo.rurored"
EXECUTABLE = "usr/bin/vevodivo-rurored"
# Size of the picture in each icon folder; 128x128@2 is the 128x128 icon for doubled scales.
ICONS = {"%dx%d" % (n, n): n for n in (16, 22, 24, 32, 48, 64, 128, 256, 512)}
ICONS["128x128@2"] = 256

failures = []
hardening_level = "full"


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
    return condition


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    entry = {}
    for line in open(path, encoding="utf-8"):
        if "=" in line and not line.startswith("#"):
            key, value = line.rstrip("\n").split("=", 1)
            entry.setdefault(key, value)
    return entry


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def check_hardening(executable):
    """What the hardening flags leave in the program, read from the file itself."""
    if hardening_level == "none":
        return
    headers = run(["readelf", "-lW", executable]).stdout
    dynamic = run(["readelf", "-dW", executable]).stdout
    symbols = run(["readelf", "--dyn-syms", "-W", executable]).stdout
    check("GNU_RELRO" in headers and "BIND_NOW" in dynamic,
          "the program's relocations are read-only and bound at start (-z relro -z now)")
    check("__stack_chk_fail" in symbols, "the program has the stack protector")
    if hardening_level == "full":
        check("_chk@" in symbols.replace("__stack_chk_fail@", ""),
              "the program calls fortified functions (_FORTIFY_SOURCE)")
    code = run(["objdump", "-d", "--no-show-raw-insn", executable]).stdout
    check("endbr64" in code, "the program marks its branch targets (-fcf-protection)")


def check_tree(root, version):
    """The installed files under `root` (a DESTDIR or an unpacked package)."""
    usr = os.path.join(root, "usr")
    executable = os.path.join(root, EXECUTABLE)
    check(os.access(executable, os.X_OK), "the executable is installed at /" + EXECUTABLE)
    check_hardening(executable)

    desktop = os.path.join(usr, "share/applications", APP_ID + ".desktop")
    if check(os.path.isfile(desktop), "the desktop entry " + APP_ID + ".desktop"):
        result = run(["desktop-file-validate", desktop])
        check(result.returncode == 0 and not result.stdout.strip(),
              "desktop-file-validate accepts it " + result.stdout + result.stderr)
        entry = desktop_entry(desktop)
        check(entry.get("Exec", "").split()[0] == os.path.basename(EXECUTABLE),
              "it starts the installed program")
        # The start-at-login entry names the same icon.
        check(entry.get("Icon") == APP_ID, "its icon is " + APP_ID)

    for folder, size in ICONS.items():
        icon = os.path.join(usr, "share/icons/hicolor", folder, "apps", APP_ID + ".png")
        check(os.path.isfile(icon) and png_size(icon) == (size, size),
              "icon %s is a %dx%d PNG" % (folder, size, size))

    metainfo = os.path.join(usr, "share/metainfo", APP_ID + ".metainfo.xml")
    if check(os.path.isfile(metainfo), "the AppStream metainfo"):
        result = run(["appstreamcli", "validate", "--no-net", metainfo])
        check(result.returncode == 0, "appstreamcli validate --no-net accepts it " + result.stdout)
        tree = ElementTree.parse(metainfo).getroot()
        check(tree.findtext("id") == APP_ID, "its id is " + APP_ID)
        check(tree.findtext("launchable") == APP_ID + ".desktop",
              "it launches the installed desktop entry")
        releases = [r.get("version") for r in tree.iter("release")]
        check(releases[:1] == [version], "its newest release is " + version)

    doc = os.path.join(usr, "share/doc/vevodivo-connect")
    check(os.path.isfile(os.path.join(doc, "copyright")), "the copyright file")
    check(os.path.isfile(os.path.join(doc, "changelog.gz")), "the changelog")


def control_fields(deb):
    fields, key = {}, None
    for line in run(["dpkg-deb", "-f", deb]).stdout.splitlines():
        if line.startswith(" ") and key:
            fields[key] += "\n" + line
        elif ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


def check_kind(deb, work, probe):
    """dpkg records a package's files as absolute paths in <info>/<package>.list."""
    info = os.path.join(work, "dpkg-info")
    os.makedirs(info)
    with open(os.path.join(info, "vevodivo-connect.list"), "w") as f:
        listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
        for entry in listing:
            path = entry.split()[-1].lstrip(".").rstrip("/") or "/."
            f.write(path + "\n")
    kind = run([probe, info, "/" + EXECUTABLE]).stdout.strip()
    check(kind == "deb", "the update facility finds the installed program in the package: %r" % kind)


def check_deb(build, version, work, out_dir, probe=None):
    staging = os.path.join(work, "cpack")
    result = run(["cpack", "-G", "DEB", "-B", staging, "--config",
                  os.path.join(build, "CPackConfig.cmake")])
    debs = glob.glob(os.path.join(staging, "*.deb"))
    if not check(result.returncode == 0 and len(debs) == 1,
                 "cpack builds one .deb " + result.stdout[-2000:] + result.stderr[-2000:]):
        return
    deb = debs[0]
    check(os.path.basename(deb) == "vevodivo-connect_%s_amd64.deb" % version,
          "it is named " + os.path.basename(deb))
    fields = control_fields(deb)
    check(fields.get("Package") == "vevodivo-connect", "its package name is vevodivo-connect")
    check(fields.get("Version") == version, "its version is " + version)
    depends = [d.strip() for d in fields.get("Depends", "").split(",")]
    # dpkg-shlibdeps found what the program links; the tray library and WebKitGTK are opened at
    # run time and named by hand.
    check(any(d.startswith("libc6 (>=") for d in depends) and
          any(d.startswith("libgtk-3-0") for d in depends) and
          any(d.startswith("libwebkit2gtk-4.1") for d in depends),
          "its shared-library dependencies are computed: " + fields.get("Depends", ""))
    check(any("libayatana-appindicator3-1" in d for d in depends),
          "it depends on the tray library")

    result = run(["lintian", "-I", "--no-tag-display-limit", deb])
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    check(not errors, "lintian reports no error " + "\n".join(errors))
    # The distribution's hardening: fortified functions, stack protector, read-only relocations
    # bound at start (lintian reads these from the stripped program).
    expected = {"full": (), "unfortified": ("hardening-no-fortify-functions",),
                "none": None}[hardening_level]
    hardening = [line for line in result.stdout.splitlines() if " hardening-" in line
                 and expected is not None and not any(tag in line for tag in expected)]
    check(not hardening, "lintian -I reports no hardening tag " + "\n".join(hardening))

    if probe:
        check_kind(deb, work, probe)

    unpacked = os.path.join(work, "unpacked")
    subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
    check_tree(unpacked, version)
    if out_dir:
        os.makedirs(out_dir, exist_ok=True)
        for old in glob.glob(os.path.join(out_dir, "*.deb")):
            os.remove(old)
        shutil.copy(deb, out_dir)


def main():
    global hardening_level
    args = sys.argv[1:]
    probe = None
    if "--kind-probe" in args:
        at = args.index("--kind-probe")
        probe = args[at + 1]
        del args[at:at + 2]
    if "--hardening" in args:
        at = args.index("--hardening")
        hardening_level = args[at + 1]
        del args[at:at + 2]
    build, version = args[0], args[1]
    out_dir = args[2] if len(args) > 2 else None
    with tempfile.TemporaryDirectory() as work:
        destdir = os.path.join(work, "destdir")
        result = run(["cmake", "--install", build, "--prefix", "/usr"],
                     env=dict(os.environ, DESTDIR=destdir))
        if check(result.returncode == 0, "cmake --install into a DESTDIR " + result.stderr):
            check_tree(destdir, version)
        check_deb(build, version, work, out_dir, probe)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
