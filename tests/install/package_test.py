#!/usr/bin/env python3
"""Builds the Debian package with scripts/package and checks it as a user's system gets it:
lintian finds no error, the unpacked files are where the desktop entry, the hicolor icon theme
and the AppStream metadata say, and the metadata validates. Prints TAP, a line per check.
    package_test.py ARTIFACTS_DIR"""
import configparser
import datetime
import email.utils
import glob
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ICON_THEME = "/usr/share/icons/hicolor/index.theme"


class CheckFailed(Exception):
    pass


def run(args, log=None, env=None):
    """Runs a command; its output goes to the log file, or is returned."""
    if log:
        with open(log, "w") as out:
            result = subprocess.run(args, stdout=out, stderr=subprocess.STDOUT, cwd=TOP, env=env)
        if result.returncode:
            raise CheckFailed(f"{args[0]} failed with status {result.returncode}; see {log}")
        return ""
    result = subprocess.run(args, capture_output=True, text=True, cwd=TOP)
    if result.returncode:
        raise CheckFailed(f"{' '.join(args)} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


def read_desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path)
    return entry["Desktop Entry"]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    expect(head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def theme_sizes():
    """The hicolor theme's directories and the icon size each is for."""
    theme = configparser.ConfigParser(interpolation=None)
    theme.read(ICON_THEME)
    return {d: int(theme[d]["Size"]) for d in theme["Icon Theme"]["Directories"].split(",")}


class PackageChecks:
    def __init__(self, artifacts, root):
        self.artifacts = artifacts
        self.root = root
        self.deb = None

    def builds(self):
        """The package builds from a copy of the tree and its headless suites pass."""
        for old in glob.glob(os.path.join(self.artifacts, "brelvo*_*")):
            os.remove(old)
        run([os.path.join(TOP, "scripts", "package")],
            log=os.path.join(self.artifacts, "package-build.log"),
            env=dict(os.environ, BRELVO_ARTIFACTS=self.artifacts))
        debs = glob.glob(os.path.join(self.artifacts, "brelvo_*.deb"))
        expect(len(debs) == 1, f"expected one brelvo .deb in {self.artifacts}, found {debs}")
        self.deb = debs[0]
        run(["dpkg", "-x", self.deb, self.root])

    def lintian(self):
        """lintian reports no error; its other tags are shown."""
        changes = glob.glob(os.path.join(self.artifacts, "brelvo_*.changes"))
        expect(len(changes) == 1, "no .changes file")
        result = subprocess.run(
            ["lintian", "--pedantic", "--display-info", "--fail-on", "error", changes[0]],
            capture_output=True, text=True)
        tags = [line for line in result.stdout.splitlines() if line[1:3] == ": "]
        for tag in tags:
            print(f"# {tag}")
        expect(result.returncode == 0 and not any(t.startswith("E:") for t in tags),
               f"lintian reports errors (status {result.returncode}):\n{result.stderr}")

    def dependencies(self):
        """Depends carries the libraries found by dh_shlibdeps and a General MIDI SoundFont."""
        fields = run(["dpkg-deb", "-f", self.deb, "Depends", "Recommends"])
        depends = fields.split("Recommends:")[0]
        libraries = ("libgtk2.0-0", "libopenal1", "libfluidsynth3", "libsndfile1", "libasound2")
        for library in libraries:
            expect(library in depends, f"Depends lacks {library}: {fields}")
        expect("timgm6mb-soundfont | fluid-soundfont-gm" in depends, f"no SoundFont: {fields}")
        expect("Recommends: pulseaudio | pipewire-pulse" in fields, f"no sound server: {fields}")

    def metainfo(self):
        """The metadata's id names its own file and the desktop entry, and its release is the
        package's version and changelog date."""
        found = glob.glob(os.path.join(self.root, "usr/share/metainfo/*"))
        expect(len(found) == 1, f"expected one file in usr/share/metainfo, found {found}")
        component = ET.parse(found[0]).getroot()
        app_id = component.findtext("id")
        expect(os.path.basename(found[0]) == f"{app_id}.metainfo.xml",
               f"{found[0]} is not named after its id {app_id}")
        launchable = component.findtext("launchable[@type='desktop-id']")
        expect(launchable == f"{app_id}.desktop", f"launchable {launchable} is not {app_id}.desktop")
        expect(os.path.isfile(os.path.join(self.root, "usr/share/applications", launchable)),
               f"the desktop entry {launchable} is not installed")
        release = component.find("releases/release")
        version = run(["dpkg-deb", "-f", self.deb, "Version"]).strip()
        date = email.utils.parsedate_to_datetime(
            run(["dpkg-parsechangelog", "-S", "Date"]).strip()).date()
        expect(release is not None and release.get("version") == version,
               f"the newest release is not the package's version {version}")
        expect(datetime.date.fromisoformat(release.get("date")) == date,
               f"the newest release's date {release.get('date')} is not the changelog's {date}")

    def desktop_entry(self):
        """The desktop entry's program is on the path and its icon is in the hicolor theme at
        the size of each directory it is in."""
        entries = glob.glob(os.path.join(self.root, "usr/share/applications/*.desktop"))
        expect(len(entries) == 1, f"expected one desktop entry, found {entries}")
        entry = read_desktop_entry(entries[0])
        program = os.path.join(self.root, "usr/bin", entry["Exec"].split()[0])
        expect(os.access(program, os.X_OK), f"{program} is not an installed program")
        run(["desktop-file-validate", entries[0]])
        hicolor = os.path.join(self.root, "usr/share/icons/hicolor")
        icons = glob.glob(os.path.join(hicolor, "*", "*", entry["Icon"] + ".*"))
        sizes = theme_sizes()
        directories = set()
        for icon in icons:
            directory = os.path.relpath(os.path.dirname(icon), hicolor)
            expect(directory in sizes, f"{directory} is not a directory of the hicolor theme")
            directories.add(directory)
            if icon.endswith(".png"):
                size = sizes[directory]
                expect(png_size(icon) == (size, size), f"{icon} is not {size} x {size}")
            else:
                expect(icon.endswith(".svg"), f"{icon} is neither PNG nor SVG")
        expected = {"48x48/apps", "128x128/apps", "scalable/apps"}
        expect(directories == expected, f"icons in {sorted(directories)}, not {sorted(expected)}")

    def appstream(self):
        """appstreamcli validates the metadata alone and together with the desktop entry."""
        for metainfo in glob.glob(os.path.join(self.root, "usr/share/metainfo/*")):
            run(["appstreamcli", "validate", "--no-net", metainfo])
        run(["appstreamcli", "validate-tree", "--no-net", self.root])


def main():
    artifacts = os.path.abspath(sys.argv[1])
    os.makedirs(artifacts, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="brelvo-deb-root.") as root:
        checks = PackageChecks(artifacts, root)
        steps = [checks.builds, checks.lintian, checks.dependencies, checks.metainfo,
                 checks.desktop_entry, checks.appstream]
        print(f"1..{len(steps)}")
        failures = 0
        for number, step in enumerate(steps, 1):
            name = " ".join(step.__doc__.split()).rstrip(".")
            if number > 1 and checks.deb is None:
                print(f"not ok {number} - {name} # the package did not build")
                failures += 1
                continue
            try:
                step()
                print(f"ok {number} - {name}")
            except (CheckFailed, OSError, KeyError, ValueError, ET.ParseError) as error:
                print(f"not ok {number} - {name}")
                print("\n".join("# " + line for line in str(error).splitlines()))
                failures += 1
            sys.stdout.flush()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
