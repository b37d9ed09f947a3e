#!/usr/bin/env python3
"""Tests of scripts/link_time.sh, which gives the DLLs the time of the commit that they come from.

Each test runs a copy of the script in a clone of its own, whose commits have known times.
"""

import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent
FIRST_COMMIT_TIME = 1700000000
SECOND_COMMIT_TIME = 1700086400


class LinkTimeTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = pathlib.Path(folder.name)
        (self.folder / "scripts").mkdir()
        self.script = self.folder / "scripts" / "link_time.sh"
        shutil.copy(ROOT / "scripts" / "link_time.sh", self.script)
        self.file = self.folder / "link_time.txt"
        # Git looks no further up than the clone for a checkout.
        self.environment = {
            **{key: value for key, value in os.environ.items() if key != "SOURCE_DATE_EPOCH"},
            "GIT_CEILING_DIRECTORIES": str(self.folder.parent),
        }

    def git(self, *arguments, **environment):
        subprocess.run(["git", *arguments], cwd=self.folder, check=True, capture_output=True,
                       env={**self.environment, **environment})

    def commit_at(self, time):
        stamp = f"{time} +0000"
        self.git("-c", "user.name=Test", "-c", "user.email=test@localhost", "commit", "--quiet",
                 "--allow-empty", "--message=change", GIT_AUTHOR_DATE=stamp,
                 GIT_COMMITTER_DATE=stamp)

    def write(self, **environment):
        return subprocess.run([self.script, "write", self.file], capture_output=True, text=True,
                              env={**self.environment, **environment})

    def test_follows_the_commit_and_leaves_an_unchanged_time_untouched(self):
        self.git("init", "--quiet")
        self.commit_at(FIRST_COMMIT_TIME)
        self.assertEqual(self.write().returncode, 0)
        self.assertEqual(self.file.read_text(), f"{FIRST_COMMIT_TIME}\n")

        os.utime(self.file, ns=(0, 0))
        self.assertEqual(self.write().returncode, 0)
        self.assertEqual(self.file.stat().st_mtime_ns, 0, "an unchanged time made the DLLs relink")

        self.commit_at(SECOND_COMMIT_TIME)
        self.assertEqual(self.write().returncode, 0)
        self.assertEqual(self.file.read_text(), f"{SECOND_COMMIT_TIME}\n")
        self.assertNotEqual(self.file.stat().st_mtime_ns, 0)

    def test_takes_source_date_epoch_first_and_zero_outside_a_checkout(self):
        cases = [
            ({"SOURCE_DATE_EPOCH": "1234567890"}, "1234567890"),
            ({"SOURCE_DATE_EPOCH": ""}, "0"),
            ({}, "0"),
        ]
        for environment, time in cases:
            with self.subTest(environment=environment):
                self.assertEqual(self.write(**environment).returncode, 0)
                self.assertEqual(self.file.read_text(), f"{time}\n")

    def test_refuses_a_time_that_is_not_a_number_and_keeps_the_last(self):
        self.assertEqual(self.write(SOURCE_DATE_EPOCH="1234567890").returncode, 0)
        for time in ("yesterday", "-1", "12 34", "1e9"):
            with self.subTest(time=time):
                written = self.write(SOURCE_DATE_EPOCH=time)
                self.assertEqual(written.returncode, 1)
                self.assertIn("SOURCE_DATE_EPOCH must be a whole number", written.stderr)
                self.assertEqual(self.file.read_text(), "1234567890\n")

    def test_runs_a_command_with_the_time_of_the_file(self):
        self.file.write_text("1234567890\n")
        run = subprocess.run(
            [self.script, "run", self.file, "sh", "-c", 'echo "$SOURCE_DATE_EPOCH"'],
            capture_output=True, text=True, check=True,
            env={**self.environment, "SOURCE_DATE_EPOCH": "1"})
        self.assertEqual(run.stdout, "1234567890\n")


if __name__ == "__main__":
    unittest.main()
