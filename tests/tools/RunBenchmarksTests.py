#!/usr/bin/env python3
"""tools/run-benchmarks with stand-in benchmark programs: every program runs
to its end and a failing one is named last; the judged figures run in turns
with a baseline's and come out in one table, before beside after; a bound
that a figure of this tree must keep every run fails the run when broken."""

import importlib.machinery
import importlib.util
import os
import subprocess
import tempfile
import unittest

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RUNNER = os.path.join(REPOSITORY, "tools", "run-benchmarks")
BASE_BUILDER = os.path.join(REPOSITORY, "tools", "build-bench-base")


def load_figures():
    loader = importlib.machinery.SourceFileLoader("bench_figures", os.path.join(REPOSITORY, "tools", "bench-figures"))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module

# A stand-in benchmark program: notes that it ran, prints a result line, and
# writes the results it was given to --benchmark_out.
PROGRAM = """#!/usr/bin/env bash
echo "{side} $(basename "$0")" >>"{log}"
for option in "$@"; do
  case $option in --benchmark_out=*) echo '{json}' >"${{option#--benchmark_out=}}" ;; esac
done
echo "BM_Stand_in 1 ms"
exit {status}
"""


def repaint(p50, p99, grab=None):
    grabs = (f', {{"name": "BM_CaptureSourceBesideDirectGrab_1080pTo1280x800/min_time:4.000/manual_time", '
             f'"source_vs_direct": {grab}}}' if grab is not None else "")
    return ('{"benchmarks": [{"name": "BM_RepaintToDecodedByThePhone_1080p60/iterations:1", '
            f'"p50_ms": {p50}, "p99_ms": {p99}}}{grabs}]}}')


def files(saved, written, in_turns=None):
    turns = (f', {{"name": "BM_FileSavedBesideSameBytesWritten/iterations:3/manual_time", '
             f'"saved_vs_written": {in_turns}}}' if in_turns is not None else "")
    return ('{"benchmarks": ['
            f'{{"name": "BM_SameBytesWrittenAndFlushed/iterations:3/manual_time", "bytes_per_second": {written}}}, '
            f'{{"name": "BM_FileSavedToDownloads/iterations:3/manual_time", "bytes_per_second": {saved}}}{turns}]}}')


class RunBenchmarks(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.log = os.path.join(self.folder.name, "ran")

    def tearDown(self):
        self.folder.cleanup()

    def programs(self, side, found):
        folder = os.path.join(self.folder.name, side)
        os.makedirs(folder)
        for name, (json, status) in found.items():
            path = os.path.join(folder, name)
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(PROGRAM.format(side=side, log=self.log, json=json, status=status))
            os.chmod(path, 0o755)
        return folder

    def run_benchmarks(self, *arguments):
        return subprocess.run(["bash", RUNNER, *arguments], capture_output=True, text=True, check=False)

    def ran(self):
        with open(self.log, encoding="utf-8") as handle:
            return handle.read().split("\n")[:-1]

    def test_figures_run_in_turns_beside_the_baseline_and_a_failure_is_named_last(self):
        base = self.programs("base", {"bench_capture": (repaint(36, 61), 0), "bench_files": (files(50, 100), 0)})
        current = self.programs("current", {
            "bench_capture": (repaint(21, 33, 0.894), 0),
            "bench_files": (files(80, 100, 0.9), 0),
            "bench_broken": ("{}", 1),
        })
        result = self.run_benchmarks("--beside", base, "--rounds", "2", current)
        self.assertEqual(result.returncode, 1)
        # The failure did not stop the others, and it is what the run ends with.
        self.assertEqual(result.stderr.strip().splitlines()[-1], "run-benchmarks: failed: bench_broken (status 1)")
        rounds = ["base bench_capture", "current bench_capture", "base bench_files", "current bench_files"]
        self.assertEqual(self.ran(), ["current bench_broken", "current bench_capture", "current bench_files"] + rounds * 2)
        self.assertRegex(result.stdout, r"benchmark\s+figure\s+before\s+after\s+goal")
        self.assertRegex(result.stdout, r"p50 ms\s+36\.0 .*\s21\.0 ")
        self.assertRegex(result.stdout, r"p99 ms\s+61\.0 .*\s33\.0 ")
        # A baseline without a case in turns has no figure there.
        self.assertRegex(result.stdout, r"direct grab, in turns\s+—\s+0\.89 ")
        self.assertRegex(result.stdout, r"fsync, in turns\s+—\s+least 0\.90 of 2")
        # The baseline's figures are marked, but only this tree's fail the run.
        self.assertRegex(result.stdout, r"one case after the other\s+least 0\.50 of 2: fails\s+least 0\.80 of 2\s")
        self.assertNotIn("below its bound", result.stderr)

    def test_a_file_ratio_under_its_bound_in_one_round_fails_the_run(self):
        current = self.programs("current", {"bench_capture": (repaint(21, 33), 0),
                                            "bench_files": (files(80, 100, 0.66), 0)})
        result = self.run_benchmarks("--rounds", "1", current)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stdout, r"fsync, in turns\s+least 0\.66 of 1: fails\s+≥ 0\.7 every run")
        self.assertIn("below its bound: 200 MB file from the phone, saved ÷ plain write and fsync, in turns: "
                      "least 0.66 of 1 (goal ≥ 0.7 every run)", result.stderr)
        self.assertEqual(result.stderr.strip().splitlines()[-1], "run-benchmarks: failed: a figure below its bound")

    def test_without_a_baseline_the_current_tree_is_measured_alone(self):
        current = self.programs("current", {"bench_capture": (repaint(21, 33), 0),
                                            "bench_files": (files(80, 100, 0.9), 0)})
        result = self.run_benchmarks("--rounds", "1", current)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, r"figure\s+after\s+goal")
        self.assertRegex(result.stdout, r"p50 ms\s+21\.0")
        self.assertEqual(self.ran(), ["current bench_capture", "current bench_files"] * 2)

    def test_a_baseline_that_was_not_built_is_named_and_the_rest_still_runs(self):
        base = self.programs("base", {})
        current = self.programs("current", {"bench_capture": (repaint(21, 33), 0), "bench_files": (files(80, 100), 0)})
        result = self.run_benchmarks("--beside", base, "--rounds", "1", current)
        self.assertEqual(result.returncode, 1)
        self.assertIn("base bench_capture (not built in", result.stderr)
        self.assertRegex(result.stdout, r"p50 ms\s+—\s+21\.0")

    def test_a_baseline_missing_from_the_clone_is_said_in_one_line(self):
        # As in a shallow clone: the revision is not there, nothing is built.
        out = os.path.join(self.folder.name, "base")
        result = subprocess.run(["bash", BASE_BUILDER, "0" * 40, out], capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 3)
        self.assertEqual(len(result.stdout.strip().splitlines()), 1)
        self.assertIn("only the current tree is measured", result.stdout)
        self.assertFalse(os.path.exists(out))


class FileRatioBound(unittest.TestCase):
    """The saved ÷ plain-write figure must reach 0.7 in every run, so one slow
    run, or a run that measured nothing, fails it."""

    def test_the_least_run_decides(self):
        figures = load_figures()
        bounded = [figure for _, _, group in figures.FIGURES for figure in group if figure.least is not None]
        self.assertTrue(bounded)
        for values, holds in [
            ([0.93, 0.88, 0.91], True),
            ([0.7], True),
            ([0.93, 0.69, 0.91], False),
            ([0.41], False),
            ([0.93, None, 0.91], False),
            ([], False),
        ]:
            for figure in bounded:
                with self.subTest(figure=figure.name, values=values):
                    self.assertEqual(figure.holds(values), holds)


if __name__ == "__main__":
    unittest.main()
