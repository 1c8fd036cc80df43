#!/usr/bin/env python3
"""Every program of the build answers --help with its usage on standard
output and success, and arguments it cannot use with a line naming what it
cannot use and the usage on standard error and status 2, printing nothing
else.

Usage: ToolHelpTests.py NAME=PROGRAM...  (NAME as in the table below)"""

import subprocess
import sys
import unittest

# Per program: arguments it cannot use (an unknown option and a missing value
# or argument), each with the first line it answers.
REFUSED = {
    "velclient": [
        (["--no-such-option"], "velclient: unknown argument: --no-such-option"),
        (["--store"], "velclient: --store needs a value"),
    ],
    "velmora-demo": [
        (["--no-such-option"], "velmora-demo: unknown argument: --no-such-option"),
        (["--out"], "velmora-demo: --out needs a value"),
    ],
    "velkit-themes": [
        (["--no-such-option"], "velkit-themes: unknown argument: --no-such-option"),
        (["swatches"], "velkit-themes: swatches needs a value"),
        (["dump", "extra"], "velkit-themes: unknown argument: extra"),
        (["named"], "velkit-themes: named needs a value"),
        (["read", "a.json", "b.json"], "velkit-themes: unknown argument: b.json"),
    ],
    "velkit-click": [
        (["--no-such-option"], "velkit-click: unknown argument: --no-such-option"),
        (["--style", "soft"], "velkit-click: --out is required"),
    ],
    "VelmoraHost": [
        (["--no-such-option"], "VelmoraHost: unknown option --no-such-option"),
        (["--port"], "VelmoraHost: --port needs a value (N)"),
    ],
}
PROGRAMS = {}


class ToolHelp(unittest.TestCase):
    def run_program(self, name, arguments):
        return subprocess.run([PROGRAMS[name], *arguments], capture_output=True, text=True, timeout=60, check=False)

    def test_help_prints_the_usage_on_standard_output_and_succeeds(self):
        for name in PROGRAMS:
            for option in ("--help", "-h"):
                with self.subTest(program=name, option=option):
                    result = self.run_program(name, [option])
                    self.assertEqual(result.returncode, 0)
                    self.assertTrue(result.stdout.startswith("usage: " + name + " "), result.stdout)
                    self.assertEqual(result.stderr, "")

    def test_arguments_it_cannot_use_are_named_before_the_usage_on_standard_error_with_status_2(self):
        for name in PROGRAMS:
            for arguments, first_line in REFUSED[name]:
                with self.subTest(program=name, arguments=arguments):
                    result = self.run_program(name, arguments)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stdout, "")
                    said, _, rest = result.stderr.partition("\n")
                    self.assertEqual(said, first_line)
                    self.assertTrue(rest.startswith("usage: " + name + " "), result.stderr)


if __name__ == "__main__":
    for pair in sys.argv[1:]:
        program_name, _, path = pair.partition("=")
        PROGRAMS[program_name] = path
    if set(PROGRAMS) != set(REFUSED):
        sys.exit(f"ToolHelpTests.py: give each of {', '.join(REFUSED)} as NAME=PROGRAM")
    unittest.main(argv=sys.argv[:1])
