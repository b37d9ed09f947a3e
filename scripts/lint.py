#!/usr/bin/env python3
"""Runs clang-tidy over the project's own sources, as the given build folders compile them.

The folders must be built. A source is linted as the first folder that has it compiles it. One that
passed is not linted again until it, a header that it includes, its flags or the checks change.
"""

import argparse
import concurrent.futures
import functools
import hashlib
import json
import os
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
CLANG_TIDY = "clang-tidy-19"


def output_of(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


@functools.cache
def digest_of(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()


class Build:
    """A build folder, and what CMake and Ninja know of its sources."""

    def __init__(self, folder):
        self.folder = pathlib.Path(folder).resolve()
        self.commands = {
            pathlib.Path(entry["file"]): entry["command"]
            for entry in json.loads((self.folder / "compile_commands.json").read_text())
        }
        cache = (self.folder / "CMakeCache.txt").read_text()
        self.passes = pathlib.Path(re.search(r"^TALLYHOLD_CACHE_DIR:\w+=(.*)", cache, re.M)[1], "lint")
        self.passes.mkdir(exist_ok=True)
        self.inputs = {}
        for block in output_of("ninja", "-C", self.folder, "-t", "deps").split("\n\n"):
            paths = [line.strip() for line in block.splitlines() if line.startswith(" ")]
            # Sanitizers can list their ignore lists before the source.
            source = next((path for path in paths if path.endswith((".c", ".cc"))), None)
            if source:
                self.inputs[(self.folder / source).resolve()] = paths

    def own_sources(self):
        return [
            source
            for source in self.commands
            if source.suffix in (".c", ".cc")
            and source.is_relative_to(ROOT)
            and not source.is_relative_to(self.folder)
        ]

    def lint(self, source):
        """Returns clang-tidy's findings, or nothing when it has none."""
        command = self.commands[source]
        inputs = [ROOT / ".clang-tidy", __file__, *(self.folder / p for p in self.inputs[source])]
        key = command.replace(str(ROOT), "") + "".join(map(digest_of, inputs))
        passed = self.passes / hashlib.sha256(key.encode()).hexdigest()
        if passed.exists():
            return ""
        flags = [f"--extra-arg={flag}" for flag in clang_flags(command.split()[0])]
        result = subprocess.run(
            [CLANG_TIDY, "--quiet", "-p", self.folder, *flags, source], capture_output=True, text=True
        )
        if result.returncode != 0:
            return result.stdout + result.stderr
        passed.touch()
        return ""


@functools.cache
def clang_flags(compiler):
    """What Clang needs to read a source as `compiler` does."""
    if "mingw" not in compiler:
        return []
    # Clang does not find the C++ library in the folder where Debian keeps MinGW's.
    library = pathlib.Path(output_of(compiler, "-print-file-name=include").strip(), "c++")
    target = output_of(compiler, "-dumpmachine").strip()
    return [
        f"--target={target}",
        "-Wthread-safety",
        *(f"-isystem{folder}" for folder in (library, library / target, library / "backward")),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folders", nargs="+", metavar="BUILD_FOLDER")
    parser.add_argument("--only", default="", metavar="REGEX", help="lint only matching paths")
    arguments = parser.parse_args()

    builds = {}
    for build in map(Build, arguments.folders):
        for source in build.own_sources():
            if re.search(arguments.only, str(source.relative_to(ROOT))):
                builds.setdefault(source, build)

    jobs = int(os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", os.cpu_count()))
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = pool.map(Build.lint, builds.values(), builds)
        for index, (source, findings) in enumerate(zip(builds, results), 1):
            print(f"[{index}/{len(builds)}] {source.relative_to(ROOT)}\n{findings}", end="", flush=True)
            failures += bool(findings)
    if failures:
        sys.exit(f"error: clang-tidy has findings in {failures} of {len(builds)} sources.")


if __name__ == "__main__":
    main()
