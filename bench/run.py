#!/usr/bin/env python3
"""Runs every benchmark program of a Windows build under Wine, and prints one table.

Each benchmark of a program runs in a process of its own, since what one leaves in the heap would
slow the next, and its runs are repeated REPETITIONS times. The reference costs L, W and S run in
one more process of the program. Each run is shown by its median, in nanoseconds per iteration and,
where its program declares a limit (benchmark_limit.h), as a multiple of what the limit's unit cost
in nanoseconds (the median reference costs, another run of the program, or a counter of the run
itself), beside that limit. Then the largest peak working set of each program's processes, what
each check with a main and a limit of its own prints, and the stripped size of each DLL.

    run.py BUILD_FOLDER

Exits with 1 when a run is over its limit or reports an error, a check fails, or a DLL is too large.
"""

import json
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
WINE = ROOT / "scripts" / "wine.sh"
STRIP = "x86_64-w64-mingw32-strip"
MIB = 1 << 20
# The machine's noise moves one repetition by a third at times; the median of five holds still.
REPETITIONS = 5

REFERENCES = {"L": "LockAndUnlock", "W": "ReadWallClock", "S": "ReadSteadyClock"}
LIMIT_PREFIX = "limit:"
# The most that each DLL may take once stripped, as a host ships it.
DLL_LIMITS_MIB = {"tallyhold.dll": 8, "faultwarden.dll": 2}

TERM = r"(\d+(?:\.\d+)?)?\s*([LWS])"
NUMBER = r"\d+(?:\.\d+)?"


@dataclass
class Limit:
    """At most `factor` times `unit` (a sum of reference costs, or the figure of `run`: another run
    of the program, or a counter of the limited run), or a plain figure when no unit: the run's own,
    or that of its counter `counter`."""

    text: str
    factor: float
    unit: str | None
    terms: list[tuple[float, str]]
    counter: str | None = None
    run: str | None = None

    def unit_cost(self, references: dict[str, float], figures: dict[str, float],
                  run: dict) -> float:
        if self.run in figures:
            return figures[self.run]
        if self.run:
            return run[self.run]
        return sum(weight * references[name] for weight, name in self.terms)

    def describe(self, ratio: float) -> str:
        if self.counter:
            return f"{self.counter} {ratio:.3g}"
        if self.unit is None:
            return f"{ratio:.3g}"
        if self.run:
            return f"{ratio:.2f} x"
        if len(self.terms) == 1 and self.terms[0][0] == 1:
            return f"{ratio:.2f}{self.unit}"
        return f"{ratio:.2f} x ({self.unit})"


def parse_sum(text: str) -> list[tuple[float, str]] | None:
    terms = []
    for part in text.split("+"):
        match = re.fullmatch(TERM, part.strip())
        if not match:
            return None
        terms.append((float(match[1] or 1), match[2]))
    return terms


def parse_limit(text: str) -> Limit:
    text = text.strip()
    if re.fullmatch(NUMBER, text):
        return Limit(text, float(text), None, [])
    match = re.fullmatch(rf"(\w+)\s*<=\s*({NUMBER})", text)
    if match:
        return Limit(text, float(match[2]), None, [], counter=match[1])
    match = re.fullmatch(rf"({NUMBER})\s*x\s*\((.+)\)", text)
    if match and (terms := parse_sum(match[2])):
        return Limit(text, float(match[1]), match[2].strip(), terms)
    match = re.fullmatch(rf"({NUMBER})\s*x\s*([A-Za-z][\w/:]*)", text)
    if match and match[2] not in REFERENCES:
        return Limit(text, float(match[1]), match[2], [], run=match[2])
    terms = parse_sum(text)
    if terms and len(terms) == 1:
        weight, name = terms[0]
        return Limit(text, weight, name, [(1, name)])
    if terms:
        return Limit(text, 1, text, terms)
    raise ValueError(
        f'cannot read the limit "{text}": write "2 x (3L + W)", "4L", "2 x OtherRun/threads:1", '
        '"2 x own_counter_ns", "0.1" or "peak_mib <= 128"')


def nanoseconds(run: dict) -> float:
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[run["time_unit"]]
    return run["real_time"] * scale


def figure(run: dict) -> float | None:
    """What a run measured: nanoseconds per iteration, or the plain figure of an aggregate."""
    if run.get("aggregate_name") == "RMS":
        return run["rms"]
    if run.get("aggregate_name") == "BigO" or "real_time" not in run:
        return None
    return nanoseconds(run)


def counters(run: dict) -> str:
    known = {"name", "family_index", "per_family_instance_index", "run_name", "run_type",
             "repetitions", "repetition_index", "threads", "iterations", "real_time", "cpu_time",
             "time_unit", "items_per_second", "bytes_per_second", "label", "error_occurred",
             "error_message", "aggregate_name", "aggregate_unit", "rms"}
    extra = {k: v for k, v in run.items() if k not in known and isinstance(v, (int, float))}
    return "  ".join(f"{k}={v:.4g}" for k, v in extra.items())


def benchmarks_of(program: Path) -> list[str]:
    """The program's benchmarks but the reference costs, in its order: the names of its runs up to
    the first "/". The runs of one benchmark stay together, since a complexity is fitted to them."""
    result = subprocess.run([WINE, "run", program, "--benchmark_list_tests"],
                            capture_output=True, text=True, check=False)
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        raise SystemExit(f"error: {program.name} exited with {result.returncode} listing its runs")
    names = []
    for line in result.stdout.splitlines():
        if not (match := re.fullmatch(r"([A-Za-z_]\w*)(/\S*)?", line.strip())):
            continue
        if match[1] not in REFERENCES.values() and match[1] not in names:
            names.append(match[1])
    return names


def run_program(program: Path, runs: str) -> tuple[dict, int | None]:
    """Runs those of the program's runs whose names match the regular expression `runs`."""
    # The report goes to a file of its own, since what the code under test prints shares the
    # output stream. Wine's drive Z: is the Linux root.
    with tempfile.TemporaryDirectory() as scratch:
        report_file = Path(scratch) / "report.json"
        result = subprocess.run(
            [WINE, "run", program, f"--benchmark_filter={runs}",
             f"--benchmark_repetitions={REPETITIONS}", f"--benchmark_out=Z:{report_file}",
             "--benchmark_out_format=json"],
            capture_output=True, text=True, check=False)
        try:
            report = json.loads(report_file.read_text())
        except (OSError, json.JSONDecodeError):
            sys.stderr.write(result.stderr)
            raise SystemExit(f"error: {program.name} exited with {result.returncode} and no report")
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
    peak = re.search(r"peak working set: (\d+) bytes", result.stderr)
    return report, int(peak[1]) if peak else None


ROW = "  {:<64} {:>12} {:>18} {:>12}  {:<24} {}"


def shown_runs(runs: list[dict]) -> list[tuple[str, dict]]:
    """The runs to show, by name: the median of a repeated run, each failed repetition, a run that
    is not repeated, and the fit of a complexity."""
    repeated = {run["run_name"] for run in runs if run.get("aggregate_name") == "median"}
    shown = []
    for run in runs:
        aggregate = run.get("aggregate_name")
        if aggregate == "median":
            shown.append((run["run_name"], run))
        elif aggregate is None and (run["run_name"] not in repeated or run.get("error_occurred")):
            shown.append((run["name"], run))
        elif aggregate in ("BigO", "RMS"):
            shown.append((run["name"], run))
    return shown


def show_program(program: Path) -> bool:
    reference_names = "|".join(REFERENCES.values())
    report, peak = run_program(program, f"^({reference_names})$")
    by_name = dict(shown_runs(report["benchmarks"]))
    references = {}
    for key, name in REFERENCES.items():
        if name not in by_name:
            raise SystemExit(f"error: {program.name} did not measure {name}")
        references[key] = nanoseconds(by_name[name])
    limits = {key[len(LIMIT_PREFIX):]: parse_limit(value)
              for key, value in report["context"].items() if key.startswith(LIMIT_PREFIX)}

    runs = []
    for benchmark in benchmarks_of(program):
        report, benchmark_peak = run_program(program, f"^{benchmark}(/|$)")
        if not report["benchmarks"]:
            raise SystemExit(f"error: {program.name} ran nothing of {benchmark}")
        runs += shown_runs(report["benchmarks"])
        if benchmark_peak is not None:
            peak = max(peak or 0, benchmark_peak)
    by_name = dict(runs)
    unknown = set(limits) - set(by_name)
    unknown |= {limit.run for name, limit in limits.items() if name in by_name and limit.run
                and limit.run not in by_name and limit.run not in by_name[name]}
    if unknown:
        raise SystemExit(f"error: {program.name} declares limits for no run: {sorted(unknown)}")
    figures = {name: value for name, run in runs if (value := figure(run)) is not None}

    peak_text = f"{peak / MIB:.1f} MiB" if peak is not None else "unknown"
    print(f"\n{program.stem}: L {references['L']:.1f} ns, W {references['W']:.1f} ns, "
          f"S {references['S']:.1f} ns; largest peak working set {peak_text}")
    ok = True
    for name, run in runs:
        if run.get("error_occurred"):
            print(ROW.format(name, "", "", "", "", "ERROR: " + run["error_message"]))
            ok = False
            continue
        value = figure(run)
        if value is None:
            continue
        shown = f"{value:.1f}" if run.get("aggregate_name") != "RMS" else ""
        limit = limits.get(name)
        if limit is None:
            print(ROW.format(name, shown, "", "", "", counters(run)).rstrip())
            continue
        if limit.counter:
            value = run.get(limit.counter)
            if value is None:
                raise SystemExit(f"error: {name} reports no counter {limit.counter}")
        unit_cost = limit.unit_cost(references, figures, run) if limit.unit else None
        ratio = value / unit_cost if unit_cost is not None else value
        within = ratio <= limit.factor
        ok &= within
        verdict = "ok" if within else "OVER"
        unit_text = f"{unit_cost:.1f}" if unit_cost is not None else ""
        print(ROW.format(name, shown, limit.describe(ratio), unit_text, limit.text,
                         f"{verdict}  {counters(run)}").rstrip())
    return ok


def show_check(program: Path) -> bool:
    """Runs a program that measures and judges by itself, and shows what it printed: its standard
    error (the DLLs' log lines among it) only when it failed."""
    result = subprocess.run([WINE, "run", program], capture_output=True, text=True, check=False)
    print(f"\n{program.stem}")
    shown = result.stdout if result.returncode == 0 else result.stdout + result.stderr
    for line in shown.splitlines():
        print(f"  {line}")
    if result.returncode != 0:
        print(f"  FAILED: exited with {result.returncode}")
    return result.returncode == 0


def show_dll_sizes(bin_folder: Path) -> bool:
    print("\nStripped DLLs")
    ok = True
    with tempfile.TemporaryDirectory() as scratch:
        for name, limit in DLL_LIMITS_MIB.items():
            stripped = Path(scratch) / name
            shutil.copyfile(bin_folder / name, stripped)
            subprocess.run([STRIP, "--strip-unneeded", stripped], check=True)
            size = stripped.stat().st_size / MIB
            within = size <= limit
            ok &= within
            print(ROW.format(name, f"{size:.2f} MiB", "", "", f"{limit} MiB",
                             "ok" if within else "OVER"))
    return ok


def programs_in(list_file: Path) -> list[Path]:
    return [Path(line) for line in list_file.read_text().splitlines() if line]


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = Path(sys.argv[1])
    print(ROW.format("Run", "ns", "cost", "unit, ns", "limit", "").rstrip())
    ok = True
    for program in programs_in(build / "bench" / "benchmarks.txt"):
        ok &= show_program(program)
    for program in programs_in(build / "bench" / "checks.txt"):
        ok &= show_check(program)
    ok &= show_dll_sizes(build / "bin")
    if not ok:
        print("\nerror: a benchmark is over its limit or failed (see above)", file=sys.stderr)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
