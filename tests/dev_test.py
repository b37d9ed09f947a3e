#!/usr/bin/env python3
"""Tests of ./dev: the arguments that each command takes, and the lock on the clone's build folder.

Usage: dev_test.py [DevTest | DevFormatTest]

Each test runs a copy of ./dev in a clone of its own, where cmake, ctest and the scripts that
install packages and start Wine are stand-ins that note their calls. DevFormatTest checks the
format with the real clang-format-19.
"""

import contextlib
import fcntl
import os
import pathlib
import shutil
import signal
import subprocess
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent

# A stand-in that notes its name and arguments, once it has run. With GATE set, a build first says
# so on the FIFO GATE.started and then waits for a line on the FIFO GATE.
STAND_IN = """\
#!/usr/bin/env bash
if [[ -n ${GATE:-} && $* == --build* ]]; then
  echo started >"$GATE.started"
  read -r _ <"$GATE"
fi
echo "${TAG:-} $(basename "$0") $*" >>"$CALLS"
"""

# Starts a process that outlives the command and keeps every stream that it inherits, as Wine's
# server does.
WINE_STAND_IN = """\
#!/usr/bin/env bash
echo "${TAG:-} wine.sh $*" >>"$CALLS"
if [[ $1 == start ]]; then
  sleep 600 </dev/null >/dev/null 2>&1 &
  echo $! >>"$LEFT_BEHIND"
fi
"""


class Clone:
    """A folder with ./dev and the stand-ins, as a clone of the project."""

    def __init__(self, folder):
        self.folder = pathlib.Path(folder)
        shutil.copy(ROOT / "dev", self.folder / "dev")
        self.calls = self.folder / "calls"
        self.left_behind = self.folder / "left_behind"
        self.calls.touch()
        self.left_behind.touch()
        stand_ins = self.folder / "stand_ins"
        scripts = self.folder / "scripts"
        stand_ins.mkdir()
        scripts.mkdir()
        self.write_program(scripts / "install_packages.sh", "#!/bin/sh\n")
        self.write_program(scripts / "wine.sh", WINE_STAND_IN)
        for name in ("cmake", "ctest"):
            self.write_program(stand_ins / name, STAND_IN)
        self.environment = {
            **os.environ,
            "PATH": f"{stand_ins}{os.pathsep}{os.environ['PATH']}",
            "CALLS": str(self.calls),
            "LEFT_BEHIND": str(self.left_behind),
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

    def end_what_was_left_behind(self):
        for pid in self.left_behind.read_text().split():
            with contextlib.suppress(ProcessLookupError):
                os.kill(int(pid), signal.SIGTERM)


class DevTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.clone = Clone(folder.name)
        self.addCleanup(self.clone.end_what_was_left_behind)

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

    def test_a_second_command_waits_for_the_first_and_says_so(self):
        gate = self.clone.folder / "gate"
        os.mkfifo(gate)
        os.mkfifo(f"{gate}.started")
        first = self.clone.start("build", GATE=str(gate), TAG="first")
        with open(f"{gate}.started") as started:
            self.assertEqual(started.read(), "started\n")

        second = self.clone.start("test", TAG="second")
        waiting = second.stderr.readline()
        self.assertIn(f"Waiting for ./dev build (process {first.pid})", waiting)
        self.assertFalse([call for call in self.clone.noted_calls() if "second" in call])

        with open(gate, "w") as release:
            release.write("go\n")
        for command in (first, second):
            _, errors = command.communicate(timeout=60)
            self.assertEqual(command.returncode, 0, errors)
        tags = [call.split()[0] for call in self.clone.noted_calls()]
        self.assertEqual(tags, sorted(tags), "the commands ran at once")
        self.assertIn("second", tags)

    def test_what_a_command_leaves_running_does_not_hold_the_build_folder(self):
        code, _, errors = self.clone.run("test")
        self.assertEqual(code, 0, errors)
        self.assertTrue(self.clone.left_behind.read_text().split())

        code, _, errors = self.clone.run("build")
        self.assertEqual(code, 0, errors)
        self.assertNotIn("Waiting", errors)

    def test_format_waits_for_no_one(self):
        # It reads and writes only the sources. The stand-in of clang-format fails, which is enough:
        # it ran.
        self.clone.write_program(self.clone.folder / "stand_ins" / "clang-format-19",
                                 "#!/bin/sh\nexit 3\n")
        subprocess.run(["git", "init", "--quiet"], cwd=self.clone.folder, check=True)
        (self.clone.folder / "a.cc").write_text("int a;\n")
        (self.clone.folder / "build").mkdir()
        with open(self.clone.folder / "build" / "dev.lock", "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            code, _, errors = self.clone.run("format", "--check")
        self.assertNotIn("Waiting", errors)
        self.assertEqual(code, 1)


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
