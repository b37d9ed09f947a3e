#!/usr/bin/env python3
"""Runs the example host against a stand-in logging service and the stand-in crash handler, and
shows what reached them.

    run_demo.py BUILD_FOLDER

Wine's server must run (scripts/wine.sh start). Exits with 1 when the host sent nothing, or left no
crash report.
"""

import json
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "support"))

from logging_service import LoggingService  # noqa: E402

WINE = ROOT / "scripts" / "wine.sh"
# The product under which the example host registers for crash reporting.
PRODUCT = "TallyholdDemo"
UPLOAD_TARGET = "/log?hasfast=true"
HOST_TIMEOUT_SECONDS = 60


def fail(message):
    print(f"error: {message}", file=sys.stderr)
    sys.exit(1)


def log_port(log_host):
    host, _, port = log_host.rpartition(":")
    if host != "localhost":
        fail(f'the build uploads to "{log_host}"; the demo needs TALLYHOLD_LOG_HOST=localhost:PORT')
    return int(port)


def crash_folders():
    """The product's crash data folders in the prefix, one per Windows user."""
    users = ROOT / "build" / "wine" / "drive_c" / "users"
    return list(users.glob(f"*/AppData/Local/Velmor/{PRODUCT}"))


def windows_path(path):
    # Wine's drive Z: is the Linux root.
    return "Z:" + str(path)


def run_host(host):
    """Shows what the host prints, and returns what the libraries logged."""
    print(f"Running {host.name} under Wine")
    try:
        result = subprocess.run([WINE, "run", host], capture_output=True, text=True,
                                timeout=HOST_TIMEOUT_SECONDS, check=False)
    except subprocess.TimeoutExpired:
        fail(f"{host.name} did not end within {HOST_TIMEOUT_SECONDS} seconds")
    for line in result.stdout.splitlines():
        print(f"  | {line}")
    print()
    return result.stderr


def newest_dump():
    dumps = [dump for folder in crash_folders() for dump in folder.rglob("reports/*.dmp")]
    return max(dumps, key=lambda dump: dump.stat().st_mtime, default=None)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = pathlib.Path(sys.argv[1]).resolve()
    setup = json.loads((build / "tests" / "demo" / "demo.json").read_text())
    # Each run starts without the reports of the runs before it.
    for folder in crash_folders():
        shutil.rmtree(folder)

    try:
        server = LoggingService(port=log_port(setup["log_host"]))
    except OSError as error:
        fail(f"the stand-in logging service cannot listen on {setup['log_host']}: {error}")
    with server:
        logged = run_host(pathlib.Path(setup["host"]))
        uploads = [r.body for r in server.requests() if r.method == "POST" and r.target == UPLOAD_TARGET]

    dump = newest_dump()
    if dump is None:
        print("What the libraries logged:\n" + logged, file=sys.stderr)
        fail("the crash handler wrote no dump")
    with tempfile.TemporaryDirectory() as scratch:
        bodies = []
        for number, body in enumerate(uploads):
            path = pathlib.Path(scratch, f"upload{number}.bin")
            path.write_bytes(body)
            bodies.append(windows_path(path))
        report = subprocess.run([WINE, "run", setup["report"], f"--dump={windows_path(dump)}", *bodies],
                                check=False)
    print(f"    dump file: {dump.relative_to(ROOT)}")
    if report.returncode != 0:
        print("\nWhat the libraries logged:\n" + logged, file=sys.stderr)
    return report.returncode


if __name__ == "__main__":
    sys.exit(main())
