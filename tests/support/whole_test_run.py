#!/usr/bin/env python3
"""Runs a GoogleTest program, and fails it unless the run ended with the summary of a pass.

Usage: whole_test_run.py COMMAND [ARG...]

Under Wine, a process that another process ends exits with 0 as its Linux parent sees it. The crash
handler ends a client that crashed in just that way, so a test program that registered for crash
reporting and then crashed would otherwise pass. A listing of the tests (--gtest_list_tests) is
passed through as it is.

The program writes into a file, shown once it has ended, rather than into CTest's pipes: a process
that it starts and that outlives it, such as Wine's desktop process, inherits its streams, and CTest
would wait for that process to close them, as long as any program of the prefix keeps it alive.
"""

import re
import subprocess
import sys
import tempfile

SUMMARY = re.compile(rb"^\[  PASSED  \] \d+ tests?\.")


def main():
    command = sys.argv[1:]
    if not command:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if "--gtest_list_tests" in command:
        return subprocess.run(command, check=False).returncode
    with tempfile.TemporaryFile() as output:
        returncode = subprocess.run(command, stdout=output, stderr=subprocess.STDOUT,
                                    check=False).returncode
        output.seek(0)
        summarized = False
        for line in output:
            sys.stdout.buffer.write(line)
            summarized = summarized or SUMMARY.match(line) is not None
        sys.stdout.buffer.flush()
    if returncode != 0:
        return returncode
    if not summarized:
        print("error: the test program ended before it reported a pass", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
