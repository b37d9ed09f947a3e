#!/usr/bin/env python3
"""Tests of ./dev: the arguments that each command takes.

Usage: dev_test.py [DevTest | DevFormatTest]

Each test runs a copy of ./dev in a clone of its own, where cmake, ctest and the scripts that
install packages and start Wine are stand-ins that note their calls. DevFormatTest checks the
format with the real clang-format-19.
"""

import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent

# A stand-in that notes its name and arguments.
STAND_IN = """\
#!/usr/bin/env bash
echo "${TAG:-} $(basename "$0") $*" >>"$CALLS"
"""


class Clone:
    """A folder with ./dev and the stand-ins, as a clone of the project."""

    def __init__(self, folder):
        self.folder = pathlib.Path(folder)
        shutil.copy(ROOT / "dev", self.folder / "dev")
        self.calls = self.folder / "calls"
        self.calls.touch()
        stand_ins = self.folder / "stand_ins"
        scripts = self.folder / "scripts"
        stand_ins.mkdir()
        scripts.mkdir()
        self.write_program(scripts / "install_packages.sh", "#!/bin/sh\n")
        self.write_program(scripts / "wine.sh", STAND_IN)
        for name in ("cmake", "ctest"):
            self.write_program(stand_ins / name, STAND_IN)
        self.environment = {
            **os.environ,
            "PATH": f"{stand_ins}{os.pathsep}{os.environ['PATH']}",
            "CALLS": str(self.calls),
        }

    @staticmethod
    def write_program(path, text):
        path.write_text(text)
        path.chmod(0o755)

    def start(self, *arguments, **environment):
        return subprocess.Popen(
            [self.folder / "dev", *arguments],
            cwd=self.folder,
            env={**self.environment, **environment},
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )

    def run(self, *arguments, **environment):
        process = self.start(*arguments, **environment)
        output, errors = process.communicate(timeout=60)
        return process.returncode, output, errors

    def noted_calls(self):
        return self.calls.read_text().splitlines()


class DevTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.clone = Clone(folder.name)

    def test_refuses_arguments_that_a_command_does_not_take(self):
        cases = [
            ["build", "--verbose"],
            ["demo", "now"],
            ["check", "-j4"],
            ["bench", "x"],
            ["format", "--check", "x"],
            ["format", "--verbose"],
            ["help", "me"],
            ["nonsense"],
            [],
        ]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                code, _, errors = self.clone.run(*arguments)
                self.assertEqual(code, 2)
                self.assertIn("Usage: ./dev COMMAND", errors)
        self.assertEqual(self.clone.noted_calls(), [], "a refused command ran something")

    def test_passes_the_arguments_of_test_to_ctest(self):
        code, _, errors = self.clone.run("test", "-R", "some_test", "--output-on-failure")
        self.assertEqual(code, 0, errors)
        self.assertIn(" ctest --preset windows -R some_test --output-on-failure",
                      self.clone.noted_calls())


class DevFormatTest(unittest.TestCase):
    FORMATTED = "int Formatted(int value) { return value; }\n"
    UNFORMATTED = "int   Unformatted( int value ){return value;}\n"

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.clone = Clone(folder.name)
        self.folder = self.clone.folder
        shutil.copy(ROOT / ".clang-format", self.folder / ".clang-format")
        subprocess.run(["git", "init", "--quiet"], cwd=self.folder, check=True)
        (self.folder / "src").mkdir()

    def write_sources(self, sources):
        for name, text in sources.items():
            (self.folder / name).write_text(text)

    def read_sources(self, sources):
        return {name: (self.folder / name).read_text() for name in sources}

    def test_check_names_the_unformatted_sources_and_changes_nothing(self):
        sources = {
            "src/formatted.cc": self.FORMATTED,
            "src/unformatted.cc": self.UNFORMATTED,
            "src/unformatted.h": self.UNFORMATTED,
        }
        self.write_sources(sources)
        code, _, errors = self.clone.run("format", "--check")
        self.assertEqual(code, 1)
        named = [line.strip() for line in errors.splitlines() if line.startswith("  ")]
        self.assertEqual(named, ["src/unformatted.cc", "src/unformatted.h"])
        self.assertEqual(self.read_sources(sources), sources)

    def test_check_passes_on_formatted_sources_and_format_mends_the_others(self):
        sources = {"src/formatted.cc": self.FORMATTED, "src/unformatted.cc": self.UNFORMATTED}
        self.write_sources(sources)
        code, _, errors = self.clone.run("format")
        self.assertEqual(code, 0, errors)
        self.assertEqual(self.read_sources(sources)["src/formatted.cc"], self.FORMATTED)
        code, output, errors = self.clone.run("format", "--check")
        self.assertEqual((code, output, errors), (0, "", ""))


if __name__ == "__main__":
    unittest.main()
