#!/usr/bin/env python3
"""Checks that a test run passes only when it exits with 0 after the summary of a pass."""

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


if __name__ == "__main__":
    unittest.main()
