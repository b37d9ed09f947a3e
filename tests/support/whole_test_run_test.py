#!/usr/bin/env python3
"""Checks that a test run passes only when it exits with 0 after the summary of a pass."""

import os
import pathlib
import subprocess
import sys
import unittest

SCRIPT = pathlib.Path(__file__).with_name("whole_test_run.py")


def program(output, exit_code, *arguments):
    """A command that prints `output` and exits with `exit_code`."""
    code = f"import sys; sys.stdout.write({output!r}); sys.exit({exit_code})"
    return [sys.executable, "-c", code, *arguments]


class WholeTestRunTest(unittest.TestCase):
    def test_passes_only_a_run_that_reports_a_pass_and_exits_with_0(self):
        cases = [
            ("[  PASSED  ] 3 tests.\n", 0, [], 0),
            ("[  PASSED  ] 1 test.\n", 0, [], 0),
            ("[ RUN      ] Suite.Test\n", 0, [], 1),  # Ended from outside, as Wine reports it.
            ("[  PASSED  ] 0 tests.\n[  FAILED  ] 1 test\n", 1, [], 1),
            ("[  PASSED  ] 2 tests.\n", 3, [], 3),
            ("Suite.\n  Test\n", 0, ["--gtest_list_tests"], 0),
        ]
        for output, exit_code, arguments, expected in cases:
            command = program(output, exit_code, *arguments)
            result = subprocess.run([SCRIPT, *command], capture_output=True, check=False)
            self.assertEqual(result.returncode, expected, output)
            self.assertEqual(result.stdout, output.encode(), "passed through as it came")

    def test_ends_with_the_program_though_a_process_that_it_started_holds_its_streams(self):
        # The grandchild inherits the program's streams and lives until this test closes its input.
        grandchild = "import sys; sys.stdin.read()"
        code = (f"import subprocess, sys; subprocess.Popen([sys.executable, '-c', {grandchild!r}]); "
                "print('[  PASSED  ] 1 test.')")
        read_end, write_end = os.pipe()
        try:
            result = subprocess.run([SCRIPT, sys.executable, "-c", code], stdin=read_end,
                                    capture_output=True, timeout=60, check=False)
        finally:
            os.close(read_end)
            os.close(write_end)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, b"[  PASSED  ] 1 test.\n")


if __name__ == "__main__":
    unittest.main()
