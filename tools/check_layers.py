#!/usr/bin/env python3
"""Refuses an #include that climbs the floors of the house.

Each product folder may include only itself and the floors below it:

    platform                      the host: terminal, keys, drives, files
    console   -> platform         the screen model and the conventions of every screen
    settings  -> platform         the installation record, its file, the device catalogue
    files     -> settings, console, platform
    writers   -> settings, platform
    devices   -> files, settings, console, platform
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
    "platform": {"platform"},
    "console": {"console", "platform"},
    "settings": {"settings", "platform"},
    "files": {"files", "settings", "console", "platform"},
    "writers": {"writers", "settings", "platform"},
    "devices": {"devices", "files", "settings", "console", "platform"},
}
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
