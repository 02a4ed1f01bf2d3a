#!/usr/bin/env python3
"""Refuses an #include that climbs the floors of the house.

Each product folder may include only itself and the floors below it. The host machine:

    host                          files, locks, the programs the installer starts, text helpers
    dostext   -> host             code page 437, DOS text, the difference of two texts
    terminal  -> dostext, host    the text screen, keys and colours, the real terminal
    drives    -> dostext, host    DOS paths and drives: folders and disk images, their files
    records   -> drives, terminal, dostext, host   critical errors, what a run changed
    setups    -> drives, dostext, host             the emulators' set-ups that give drives

and the installer on it, each folder above every host folder but setups:

    console   -> host floors      the screen model and the conventions of every screen
    settings  -> host floors      the installation record, its file, the device catalogue
    files     -> settings, console, host floors
    writers   -> settings, host floors
    devices   -> files, settings, console, host floors
    shell     -> everything above

A file of tests/ (the scripted machine, fixtures) counts as the highest floor it includes,
itself or through other files of tests/; a file that includes it must be allowed that floor.
fuzz/ and bench/ stand above the house and may include anything.

Usage: tools/check_layers.py [ROOT]   (exit 1 and one line per climbing include)
"""

import pathlib
import re
import sys

ALLOWED = {
    "host": {"host"},
    "dostext": {"dostext", "host"},
    "terminal": {"terminal", "dostext", "host"},
    "drives": {"drives", "dostext", "host"},
    "records": {"records", "drives", "terminal", "dostext", "host"},
    "setups": {"setups", "drives", "dostext", "host"},
}
HOST_FLOORS = {"host", "dostext", "terminal", "drives", "records"}
ALLOWED["console"] = {"console"} | HOST_FLOORS
ALLOWED["settings"] = {"settings"} | HOST_FLOORS
ALLOWED["files"] = {"files", "settings", "console"} | HOST_FLOORS
ALLOWED["writers"] = {"writers", "settings"} | HOST_FLOORS
ALLOWED["devices"] = {"devices", "files", "settings", "console"} | HOST_FLOORS
ALLOWED["shell"] = {"shell"}.union(*ALLOWED.values())
UNRESTRICTED = {"fuzz", "bench"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def includes_of(path):
    return INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace"))


def folder_of(include):
    return include.split("/", 1)[0] if "/" in include else None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    sources = sorted(p for p in root.rglob("*") if p.suffix in (".h", ".cc")
                     and p.relative_to(root).parts[0] in set(ALLOWED) | {"tests"} | UNRESTRICTED)

    # The floors each unit of tests/ reaches: its .h and .cc together, through other tests/.
    direct = {}
    for path in sources:
        relative = path.relative_to(root)
        if relative.parts[0] == "tests":
            unit = str(relative.with_suffix(""))
            direct.setdefault(unit, set()).update(includes_of(path))
    reached = {}

    def floors_of_test_unit(unit, seen=()):
        if unit in reached:
            return reached[unit]
        floors = set()
        for include in direct.get(unit, ()):
            folder = folder_of(include)
            if folder == "tests":
                inner = str(pathlib.PurePath(include).with_suffix(""))
                if inner not in seen and inner != unit:
                    floors |= floors_of_test_unit(inner, seen + (unit,))
            elif folder in ALLOWED:
                floors |= ALLOWED[folder]
        reached[unit] = floors
        return floors

    faults = []
    for path in sources:
        relative = path.relative_to(root)
        folder = relative.parts[0]
        if folder in UNRESTRICTED or folder == "tests":
            continue
        allowed = ALLOWED[folder]
        for include in includes_of(path):
            target = folder_of(include)
            if target == "tests":
                needed = floors_of_test_unit(str(pathlib.PurePath(include).with_suffix("")))
            elif target in ALLOWED:
                needed = {target}
            else:
                continue
            climbing = needed - allowed
            if climbing:
                faults.append(f"{relative}: #include \"{include}\" climbs to "
                              f"{', '.join(sorted(climbing))} (a {folder}/ file may include "
                              f"{', '.join(sorted(allowed))})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layers: {len(faults)} climbing include(s)")
        return 1
    print("check_layers: no include climbs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
