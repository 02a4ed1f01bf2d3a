#!/usr/bin/env python3
"""Writes tools/startup_sections.ld: the program's code that runs up to the main menu, first.

The kernel maps a program's code 64 KiB at a time around each page it touches, and a file's
pages that one process alone maps count as its own memory; code spread over the whole text
makes all of it count once the main menu has shown. The linker script this writes puts the
functions that run from the start to the main menu (the warning, the menu, leaving it) in one
output section ahead of the rest of the text, so that the menu touches a few windows of code.

It runs PROGRAM (a Release build: the bench build's product/razadaruz) under valgrind's
callgrind on a pseudo-terminal of its own, through the warning to the main menu and out again,
takes every instruction address it ran in the program, and names the function sections that
hold them (the names of the functions, and of every function that shares its code; numbered
clones by a pattern, so that a rebuild that numbers them otherwise still matches). A function
that is no longer there matches nothing and costs nothing; a new one on the path lands in the
rest of the text until this is run again. Needs valgrind (Debian's valgrind package).

Usage: tools/startup_sections.py PROGRAM [OUT]   (OUT: tools/startup_sections.ld)
"""

import bisect
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bench"))
import terminal_bench  # noqa: E402  (the pseudo-terminal and the screen it reads)

HEADER = """\
/* The code that runs from the start of the program to its main menu, ahead of the rest of its
   text, so that the menu touches few pages of code. Written by tools/startup_sections.py
   from a run of a Release build; run it again when that path changes. */
"""


def trace(program, out):
    """Runs `program` under callgrind to the main menu and out again; the profile in `out`.
    Gives the address the program's image was loaded at (from the process's maps)."""
    folder = tempfile.mkdtemp(prefix="razadaruz_sections_")
    runner = os.path.join(folder, "run.sh")
    with open(runner, "w") as f:
        f.write("#!/bin/sh\necho 0 > \"$1\"\nshift\nexec valgrind --tool=callgrind --dump-instr=yes "
                "--callgrind-out-file=%s \"$@\"\n" % out)
    os.chmod(runner, 0o755)
    terminal_bench.Terminal.helper = runner  # in place of the peak RSS helper
    terminal_bench.QUIET_S = 1.0  # valgrind is slow: wait longer before the next key
    t, scratch = terminal_bench.start_installer(program)
    try:
        t.wait(25, "Continue installation? (Y/N) Yes", timeout=120)
        t.send(b"y")
        t.wait(25, "Selection: 0", timeout=120)
        base = load_address(t.process.pid, program)
        t.send(b"8")
        t.wait(25, "(Y/N) Yes", timeout=120)
        t.send(b"y")
        t.finish(timeout=120)
    finally:
        subprocess.run(["rm", "-rf", folder, scratch], check=False)
    return base


def load_address(pid, program):
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 6 and fields[2] == "00000000" and \
                    os.path.realpath(fields[5]) == os.path.realpath(program):
                return int(fields[0].split("-")[0], 16)
    raise RuntimeError("%s is not mapped in the traced process" % program)


def executed_addresses(profile, program, base):
    """The instruction addresses (offsets in the file's image) callgrind saw run in `program`.
    Callgrind gives them as offsets where it knows the code as the program's (its .text), and
    as addresses under "???" elsewhere (the code put ahead of .text): those less `base`."""
    objects, current, last, addresses = {}, None, 0, set()
    name = os.path.realpath(program)
    with open(profile) as f:
        for line in f:
            if line.startswith(("ob=", "cob=")):
                m = re.match(r"c?ob=\((\d+)\)(?: (.*))?", line.rstrip("\n"))
                if m.group(2):
                    objects[m.group(1)] = m.group(2)
                if line.startswith("ob="):
                    current = objects.get(m.group(1))
                continue
            if not line or line[0] not in "0123456789+-*":
                continue
            position = line.split()[0]
            if position.startswith("0x"):
                last = int(position, 16)
            elif position[0] == "+":
                last += int(position[1:])
            elif position[0] == "-":
                last -= int(position[1:])
            if current and os.path.realpath(current) == name:
                addresses.add(last)
            elif current == "???" and last >= base:
                addresses.add(last - base)
    return addresses


def executed_functions(program, addresses):
    """The names of the functions that hold `addresses`, with every name of the same code."""
    symbols = {}
    listing = subprocess.run(["nm", "-S", "--defined-only", program], capture_output=True,
                             text=True, check=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in "tTwW":
            start, size = int(fields[0], 16), int(fields[1], 16)
            symbols.setdefault((start, size), []).append(fields[3])
    ranges = sorted(symbols)
    starts = [start for start, _ in ranges]
    names = set()
    for address in addresses:
        # The ranges that start at or before the address, nearest first: aliases share one.
        i = bisect.bisect_right(starts, address)
        for start, size in reversed(ranges[max(i - 4, 0):i]):
            if start <= address < start + size:
                names.update(symbols[(start, size)])
    return names


def section_patterns(names):
    patterns = set()
    for name in names:
        name = re.sub(r"\.(lto_priv|constprop|isra|part)\.[0-9]+", r".\1.*", name)
        if name.endswith(".cold"):
            patterns.add(".text.unlikely." + name[:-len(".cold")])
        else:
            patterns.add(".text." + name)
    return sorted(patterns)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.split("\n\n")[-1])
    program = os.path.abspath(sys.argv[1])
    out = sys.argv[2] if len(sys.argv) == 3 else os.path.join(HERE, "startup_sections.ld")
    with tempfile.TemporaryDirectory(prefix="razadaruz_profile_") as folder:
        profile = os.path.join(folder, "callgrind.out")
        base = trace(program, profile)
        addresses = executed_addresses(profile, program, base)
    names = executed_functions(program, addresses)
    if not names:
        sys.exit("startup_sections.py: no function of %s ran" % program)
    lines = [HEADER, "SECTIONS\n{\n  .text.menu_path :\n  {\n",
             "    *(.text.startup .text.startup.*)\n",
             # Code in the plain .text of its file that runs at the start: the C runtime's
             # start files and the processor's features the compiler's runtime reads.
             "    *crt1.o(.text) *crti.o(.text) *crtbeginS.o(.text) *libgcc.a:cpuinfo.o(.text)\n"]
    lines += ["    *(%s)\n" % pattern for pattern in section_patterns(names)]
    lines.append("  }\n}\nINSERT BEFORE .text;\n")
    with open(out, "w") as f:
        f.writelines(lines)
    print("%d functions, %d instructions: %s" % (len(names), len(addresses), out))


if __name__ == "__main__":
    main()
