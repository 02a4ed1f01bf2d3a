#!/usr/bin/env python3
"""Refuses a CTest test without a time limit, so that no test can wait for ever.

Reads what `ctest --show-only=json-v1` says of every test of a configured build folder and
names each test that has no TIMEOUT property (or a zero one, which means none).

Usage: tools/check_test_timeouts.py BUILD_DIR   (exit 1 and one line per test without a limit)
"""

import json
import subprocess
import sys


def main():
    if len(sys.argv) != 2:
        print("usage: tools/check_test_timeouts.py BUILD_DIR", file=sys.stderr)
        return 2
    listing = subprocess.run(["ctest", "--test-dir", sys.argv[1], "--show-only=json-v1"],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             check=True)
    tests = json.loads(listing.stdout)["tests"]
    if not tests:
        print("%s: ctest lists no tests" % sys.argv[1], file=sys.stderr)
        return 1
    unlimited = []
    for test in tests:
        limits = [p["value"] for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
        if not limits or float(limits[0]) <= 0:
            unlimited.append(test["name"])
    for name in unlimited:
        print("%s: no TIMEOUT" % name)
    if unlimited:
        print("%d of %d tests have no time limit" % (len(unlimited), len(tests)), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
