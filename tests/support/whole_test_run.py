#!/usr/bin/env python3
"""Runs a GoogleTest program, and fails it unless the run ended with the summary of a pass.

Usage: whole_test_run.py COMMAND [ARG...]

Under Wine, a process that another process ends exits with 0 as its Linux parent sees it. The crash
handler ends a client that crashed in just that way, so a test program that registered for crash
reporting and then crashed would otherwise pass. A listing of the tests (--gtest_list_tests) is
passed through as it is.
"""

import re
import subprocess
import sys

SUMMARY = re.compile(rb"^\[  PASSED  \] \d+ tests?\.")


def main():
    command = sys.argv[1:]
    if not command:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if "--gtest_list_tests" in command:
        return subprocess.run(command, check=False).returncode
    summarized = False
    with subprocess.Popen(command, stdout=subprocess.PIPE) as program:
        for line in program.stdout:
            sys.stdout.buffer.write(line)
            sys.stdout.buffer.flush()
            summarized = summarized or SUMMARY.match(line) is not None
    if program.returncode != 0:
        return program.returncode
    if not summarized:
        print("error: the test program ended before it reported a pass", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
