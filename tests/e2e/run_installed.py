#!/usr/bin/env python3
"""The program as it is installed.

    run_installed.py tree --build B --out O      cmake --install into a fresh prefix; checks the
                                                  tree, the desktop entry, the metainfo and the icons
    run_installed.py package --build B --out O   cpack -G DEB; checks the package's fields and tree
                                                  (dpkg -x into a scratch root), then starts the
                                                  installed program as its desktop entry's Exec line
                                                  says, from /, under Xvfb and a Japanese locale: the
                                                  tiled texture shows, and the first open dialog
                                                  starts in the installed sample pictures

Exit status as run_e2e.py's: 0 passed, 1 failed, 77 skipped (a tool is missing; with
KA_E2E_REQUIRED=1, as CI sets it, a failure instead).
"""

import argparse
import configparser
import glob
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_e2e as e2e  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MIME_TYPES = {"image/bmp", "image/png", "image/jpeg", "image/gif", "image/webp", "image/tiff"}


class Failed(Exception):
    pass


def need(*tools):
    for tool in tools:
        if not shutil.which(tool):
            raise e2e.Skip(f"{tool} is not installed (tools/install-deps.sh --tests installs it)")


def run(*cmd, cwd=None):
    r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise Failed(f"{' '.join(cmd)} failed ({r.returncode}):\n{r.stdout[-2000:]}{r.stderr[-2000:]}")
    return r.stdout


def files_under(root):
    return sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failed(f"{path} is not a PNG")
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def check_tree(prefix):
    """The installed tree under prefix (P or <root>/usr); returns the desktop entry's id."""
    desktops = glob.glob(os.path.join(prefix, "share", "applications", "*.desktop"))
    if len(desktops) != 1:
        raise Failed(f"{len(desktops)} desktop entries in {prefix}/share/applications, not one")
    app_id = os.path.basename(desktops[0])[: -len(".desktop")]
    samples = sorted(os.listdir(os.path.join(SOURCE, "assets", "Images")))
    want = sorted(["bin/kaResize", "share/kaResize/backTexture_01.bmp",
                   f"share/applications/{app_id}.desktop", f"share/metainfo/{app_id}.metainfo.xml",
                   f"share/icons/hicolor/scalable/apps/{app_id}.svg",
                   f"share/icons/hicolor/48x48/apps/{app_id}.png",
                   f"share/icons/hicolor/256x256/apps/{app_id}.png", "share/doc/karesize/copyright"]
                  + [f"share/kaResize/Images/{n}" for n in samples]
                  + [f"share/kaResize/translations/{n[:-3]}.qm"
                     for n in os.listdir(os.path.join(SOURCE, "translations")) if n.endswith(".ts")])
    got = files_under(prefix)
    if got != want:
        raise Failed(f"installed files differ: missing {sorted(set(want) - set(got))}, "
                     f"not expected {sorted(set(got) - set(want))}")
    if not os.access(os.path.join(prefix, "bin", "kaResize"), os.X_OK):
        raise Failed("bin/kaResize is not executable")
    for rel in ["backTexture_01.bmp"] + [f"Images/{n}" for n in samples]:
        with open(os.path.join(SOURCE, "assets", rel), "rb") as a, \
                open(os.path.join(prefix, "share", "kaResize", rel), "rb") as b:
            if a.read() != b.read():
                raise Failed(f"share/kaResize/{rel} is not the file in assets/")

    for size in (48, 256):
        got = png_size(os.path.join(prefix, "share", "icons", "hicolor", f"{size}x{size}", "apps", f"{app_id}.png"))
        if got != (size, size):
            raise Failed(f"the {size}x{size} icon is {got[0]} x {got[1]}")
    svg = ET.parse(os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps", f"{app_id}.svg")).getroot()
    if svg.tag != "{http://www.w3.org/2000/svg}svg":
        raise Failed(f"the scalable icon's root is {svg.tag}")

    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktops[0], encoding="utf-8")
    d = entry["Desktop Entry"]
    problems = []
    if d.get("Exec") != "kaResize %f":
        problems.append(f"Exec={d.get('Exec')}")
    if d.get("Icon") != app_id:
        problems.append(f"Icon={d.get('Icon')}, not the icons' name {app_id}")
    if set(filter(None, d.get("MimeType", "").split(";"))) != MIME_TYPES:
        problems.append(f"MimeType={d.get('MimeType')}")
    if "Graphics" not in d.get("Categories", "").split(";"):
        problems.append(f"Categories={d.get('Categories')}")
    for key in ("Name", "Name[ja]", "GenericName", "GenericName[ja]", "Comment", "Comment[ja]"):
        if not d.get(key):
            problems.append(f"no {key}")
    if problems:
        raise Failed("the desktop entry: " + "; ".join(problems))
    meta = ET.parse(os.path.join(prefix, "share", "metainfo", f"{app_id}.metainfo.xml")).getroot()
    if meta.findtext("id") != app_id or meta.findtext("launchable") != f"{app_id}.desktop":
        raise Failed(f"the metainfo's id {meta.findtext('id')!r} and launchable {meta.findtext('launchable')!r} "
                     f"do not name {app_id}.desktop")
    return app_id


def validate(prefix, app_id):
    need("desktop-file-validate", "appstreamcli")
    out = run("desktop-file-validate", os.path.join(prefix, "share", "applications", f"{app_id}.desktop"))
    if out.strip():
        raise Failed(f"desktop-file-validate: {out.strip()}")
    run("appstreamcli", "validate", "--no-net", os.path.join(prefix, "share", "metainfo", f"{app_id}.metainfo.xml"))


def mode_tree(args):
    prefix = os.path.join(args.out, "prefix")
    shutil.rmtree(prefix, ignore_errors=True)
    run(args.cmake, "--install", args.build, "--prefix", prefix)
    app_id = check_tree(prefix)
    validate(prefix, app_id)
    e2e.log(f"  {prefix}: {len(files_under(prefix))} files, {app_id}.desktop and its metainfo valid")


def desktop_entry(root, app_id):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(os.path.join(root, "usr", "share", "applications", f"{app_id}.desktop"), encoding="utf-8")
    return entry["Desktop Entry"]


def startup_wm_class(root, app_id):
    return desktop_entry(root, app_id).get("StartupWMClass")


def start_installed(s, root, app_id):
    """The desktop entry's Exec line without a file, from /, with the package's bin on the PATH."""
    argv = [a for a in desktop_entry(root, app_id)["Exec"].split() if not a.startswith("%")]
    env = s.env()
    env["PATH"] = os.path.join(root, "usr", "bin") + os.pathsep + env.get("PATH", "/usr/bin:/bin")
    env.pop("LANGUAGE", None)
    env["LANG"] = env["LC_ALL"] = "ja_JP.UTF-8"
    s.stderr_path = os.path.join(s.out, "installed-kaResize.stderr")
    s.app = subprocess.Popen(argv, cwd="/", env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=open(s.stderr_path, "w"))
    s.procs.append(s.app)


def run_window(args, root, app_id):
    s = e2e.Session(argparse.Namespace(stage=root, out=args.out))
    tex = e2e.read_bmp24(os.path.join(root, "usr", "share", "kaResize", "backTexture_01.bmp"))
    src = e2e.read_png(os.path.join(root, "usr", "share", "kaResize", "Images", e2e.PICTURE))
    try:
        s.start_x()
        start_installed(s, root, app_id)
        e2e.settle_window(s)
        icon = s.run("xprop", "-len", "1000000", "-id", str(s.win), "_NET_WM_ICON", check=False)
        sizes = sorted(set(re.findall(r"Icon \((\d+) x \d+\)", icon)), key=int)
        if sizes != ["48", "256"]:
            raise e2e.StepFailed(f"the window's icon is not the installed one in 48 and 256 px: {icon[:200]!r}")
        # The desktop matches the window with its entry by the class.
        wm_class = re.findall(r'"([^"]*)"', s.run("xprop", "-id", str(s.win), "WM_CLASS"))
        if wm_class[-1:] != [startup_wm_class(root, app_id)]:
            raise e2e.StepFailed(f"the window's class {wm_class} is not the desktop entry's StartupWMClass")
        e2e.log(f"  the window shows the installed icon ({', '.join(sizes)} px); its class is {wm_class[-1]}")
        s.shot_until("installed-1-window",
                     lambda p: e2e.check_texture(s, p, tex, (0, 0, e2e.CLIENT_W, e2e.CLIENT_H - e2e.TOOLBAR_H)),
                     10, "the installed program started from / does not show the tiled texture")
        e2e.log("  the window shows the installed texture, tiled")
        before = s.app_windows()
        s.keys("ctrl+o")
        dialog = s.new_window(before, "the open dialog")
        s.shot("installed-2-open-dialog-ja")
        s.keys("ctrl+a")
        s.type(e2e.PICTURE)
        s.keys("Return")
        # Only the bare name was typed: it is found only if the dialog started in the installed Images.
        s.gone(dialog, "the open dialog (it did not start in the installed Images folder?)")
        rect = (0, 0, src.w, src.h)
        s.shot_until("installed-3-loaded",
                     lambda p: e2e.check_content(s, p, rect, lambda x, y: src.px(x, y), e2e.near_selection(rect)),
                     10, f"{e2e.PICTURE}, typed in the first open dialog, is not shown")
        e2e.log(f"  the first open dialog started in the installed Images: {e2e.PICTURE} typed alone was loaded")
        e2e.quit_by_key(s, "ctrl+q", "Ctrl+Q")
    except e2e.StepFailed as e:
        shot = s.last_shot
        if shot:
            subprocess.run(["convert", shot, shot[:-4] + ".png"], check=False)
        with open(getattr(s, "stderr_path", os.devnull), errors="replace") as f:
            err = f.read().strip()
        raise Failed(f"{e}" + (f"\n  screenshot: {shot[:-4]}.png" if shot else "")
                     + (f"\n  the program's standard error:\n    {err[:4000]}" if err else ""))
    finally:
        s.stop()
        for f in glob.glob(os.path.join(s.shots, "*.ppm")):
            subprocess.run(["convert", f, f[:-4] + ".png"], check=False)
            os.remove(f)
    e2e.log(f"  screenshots in {s.shots}")


def mode_package(args):
    need("dpkg-deb", "dpkg-shlibdeps")
    pkg = os.path.join(args.out, "package")
    root = os.path.join(args.out, "root")
    for d in (pkg, root):
        shutil.rmtree(d, ignore_errors=True)
    run(args.cpack, "-G", "DEB", "--config", os.path.join(args.build, "CPackConfig.cmake"), "-B", pkg)
    debs = glob.glob(os.path.join(pkg, "*.deb"))
    if len(debs) != 1:
        raise Failed(f"cpack made {len(debs)} .deb files in {pkg}")
    deb = debs[0]
    fields = {}
    for line in run("dpkg-deb", "-f", deb, "Package", "Depends", "Recommends").splitlines():
        k, _, v = line.partition(":")
        fields[k.strip()] = {p.split()[0] for p in v.split(",") if p.strip()}
    depends, recommends = fields.get("Depends", set()), fields.get("Recommends", set())
    for p in ("libqt6widgets6", "libqt6gui6", "libqt6core6", "qt6-qpa-plugins", "qt6-image-formats-plugins"):
        if p not in depends:
            raise Failed(f"{os.path.basename(deb)} does not depend on {p}: Depends {sorted(depends)}")
    if "fonts-noto-cjk" not in depends | recommends:
        raise Failed(f"{os.path.basename(deb)} names fonts-noto-cjk neither in Depends nor in Recommends")
    run("dpkg", "-x", deb, root)
    if sorted(os.listdir(root)) != ["usr"]:
        raise Failed(f"the package installs outside /usr: {sorted(os.listdir(root))}")
    app_id = check_tree(os.path.join(root, "usr"))
    e2e.log(f"  {os.path.basename(deb)}: Depends {', '.join(sorted(depends))}; Recommends {', '.join(sorted(recommends))}")
    run_window(args, root, app_id)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("mode", choices=("tree", "package"))
    ap.add_argument("--build", required=True, help="the build folder")
    ap.add_argument("--out", required=True, help="folder for the install, the package, screenshots")
    ap.add_argument("--cmake", default="cmake")
    ap.add_argument("--cpack", default="cpack")
    args = ap.parse_args()
    args.out = os.path.abspath(args.out)
    os.makedirs(args.out, exist_ok=True)
    try:
        (mode_tree if args.mode == "tree" else mode_package)(args)
    except e2e.Skip as e:
        if os.environ.get("KA_E2E_REQUIRED") == "1":
            e2e.log(f"FAILED: {e}; KA_E2E_REQUIRED=1 does not allow a skip")
            return 1
        e2e.log(f"SKIPPED: {e}")
        return e2e.SKIP
    except Failed as e:
        e2e.log(f"FAILED: {e}")
        return 1
    e2e.log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
