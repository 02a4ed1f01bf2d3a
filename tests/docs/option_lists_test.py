"""The options that --help, the manual page and the README name are the same options, so that
an option added to one and forgotten in another fails here; the manual page's synopsis names
only options it describes, never breaks an option's name across lines, and holds the JSON
report's schema as doc/report.schema.json has it.
"""

import json
import os
import re
import shutil
import subprocess
import unittest

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")
SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")


def read(relative):
    with open(os.path.join(SOURCES, relative), encoding="utf-8") as f:
        return f.read()


def section(text, start, next_heading):
    """The text from the line `start` to the next line that begins with `next_heading`."""
    begin = text.index(start)
    end = text.find("\n" + next_heading, begin + len(start))
    return text[begin:] if end < 0 else text[begin:end]


def roff_text(line):
    """A roff line's text as it reads: escaped minus signs and backslashes as themselves."""
    return line.replace("\\-", "-").replace("\\e", "\\")


def help_options():
    run = subprocess.run([PROGRAM, "--help"], capture_output=True, text=True, timeout=30)
    assert run.returncode == 0, run.stderr
    return set(OPTION.findall(run.stdout)), run.stdout


def manual_options():
    """The options of the manual page's OPTIONS section, each an entry of its own (.TP), and
    those its synopsis names."""
    manual = read("doc/razadaruz.1")
    options = section(manual, ".SH OPTIONS", ".SH ")
    described = set()
    for heading in re.findall(r"^\.TP\n(.*)$", options, re.MULTILINE):
        described |= set(OPTION.findall(roff_text(heading)))
    synopsis = section(manual, ".SH SYNOPSIS", ".SH ")
    return described, set(OPTION.findall(roff_text(synopsis)))


def readme_options():
    """The options the README's "Command line" section names."""
    return set(OPTION.findall(section(read("README.md"), "## Command line", "## ")))


class OptionLists(unittest.TestCase):

    def test_help_manual_page_and_readme_name_the_same_options(self):
        in_help, _ = help_options()
        in_manual, _ = manual_options()
        in_readme = readme_options()
        self.assertIn("--drive", in_help)
        every = in_help | in_manual | in_readme
        missing = {}
        for name, found in (("--help", in_help), ("the manual page's OPTIONS", in_manual),
                            ("the README's Command line", in_readme)):
            if every - found:
                missing[name] = sorted(every - found)
        self.assertEqual(missing, {}, "options missing from some of the three")

    def test_the_synopsis_names_only_options_the_manual_page_describes(self):
        described, in_synopsis = manual_options()
        self.assertEqual(sorted(in_synopsis - described), [])

    def test_no_line_of_the_help_passes_79_columns(self):
        _, text = help_options()
        self.assertEqual([line for line in text.splitlines() if len(line) > 79], [])

    def test_the_manual_page_never_breaks_an_option_name(self):
        if shutil.which("groff") is None:
            self.skipTest("groff not installed")
        for width in (60, 80, 100):
            with self.subTest(width=width):
                run = subprocess.run(
                    ["groff", "-man", "-Tutf8", "-P", "-cbou", "-rLL=%dn" % width,
                     os.path.join(SOURCES, "doc", "razadaruz.1")],
                    capture_output=True, timeout=30)
                self.assertEqual(run.returncode, 0, run.stderr)
                text = run.stdout.decode("utf-8")
                # No word is hyphenated (U+2010), and no line ends inside an option's name.
                hyphenated = [line for line in text.splitlines() if "\u2010" in line]
                self.assertEqual(hyphenated, [])
                broken = [line for line in text.splitlines()
                          if re.search(r"(?<![\w-])--[a-z][a-z0-9]*-$", line.rstrip())]
                self.assertEqual(broken, [])

    def test_the_manual_page_holds_the_json_schema_of_the_sources(self):
        manual = read("doc/razadaruz.1")
        report = section(manual, ".SH JSON REPORT", ".SH ")
        block = re.search(r"^\.EX\n(.*?)^\.EE$", report, re.MULTILINE | re.DOTALL)
        self.assertIsNotNone(block, "no schema in the manual page's JSON REPORT")
        shown = json.loads(roff_text(block.group(1)))
        self.assertEqual(shown, json.loads(read("doc/report.schema.json")))


if __name__ == "__main__":
    unittest.main()
