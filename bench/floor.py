#!/usr/bin/env python3
"""The programs against the floor of the machine: cat moving the same bytes.

Usage: floor.py BIN_DIR INPUT_DIR WORK_DIR CHECKSUMS

Five pairs, each program against a cat that reads or writes what the program
must read or write, and the listing against xxd's dump of the same object:

  disassembler big.hobj | cat      against  cat big.lst | cat      (to /dev/null)
  disassembler big.hobj > file     against  cat big.lst > file
  disassembler big.hobj | cat      against  xxd big.hobj | cat      (the same 16 MiB dumped)
  assembler compact.hasm -o x.hobj against  cat compact.hasm compact.hasm
  assembler spread.hasm -o x.hobj  against  cat spread.hasm spread.hasm

Every output is first compared with the committed checksums; nothing is
timed when one differs. The two commands of a pair then run A B A B after one
untimed run each; a run is timed from the first fork to the last exit, and its
CPU time is the user and system time of every process of it. The ratios are
those of the medians of one run. FLOOR_RUNS (default 11) sets the runs.

FLOOR_BEFORE=DIR adds the programs in DIR (an earlier build, checked the same
way) to every alternation, A A' B, and a column of their ratios, so that a
change is measured before and after in one run on one machine. Several
directories, separated by colons, add a column each (A A' A'' B), so that
each step of a change is measured alone against the one before it.
"""
import os
import statistics
import subprocess
import sys
import time

from measure import read_checksums, sha256

RUNS = int(os.environ.get("FLOOR_RUNS", "11"))

# The target of each row, x the floor: wall time and CPU time (None for
# none); None where the row is measured but holds no target.
TARGETS = {
    "listing through a pipe": (1.15, 1.4),
    "listing into a file": (1.25, 2.0),
    "listing against xxd, through a pipe": (0.4, None),
    "assembler, 65536 words": None,
    "assembler, 1M lines": None,
}


def run_pipeline(stages, cwd, stdout_path):
    """Wall and CPU seconds of one pipeline; stages are argument vectors."""
    with open(stdout_path, "wb") as sink:
        start = time.perf_counter()
        children = []
        feed = None
        for i, argv in enumerate(stages):
            last = i == len(stages) - 1
            child = subprocess.Popen(argv, cwd=cwd, stdin=feed, stdout=sink if last else subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
            if feed is not None:
                feed.close()
            feed = child.stdout
            children.append(child)
        cpu = 0.0
        for child in children:
            _, status, usage = os.wait4(child.pid, 0)
            child.returncode = os.waitstatus_to_exitcode(status)
            if child.returncode != 0:
                sys.exit(f"FAILED ({child.returncode}): {' '.join(child.args)}")
            cpu += usage.ru_utime + usage.ru_stime
        return time.perf_counter() - start, cpu


def check(bin_dir, inputs, work, sums):
    failures = []

    def expect(name, path, shown):
        got = sha256(path)
        ok = got == sums.get(name)
        print(f"  {'ok  ' if ok else 'FAIL'} {shown:44} {got}")
        if not ok:
            failures.append(shown)

    for name in ("compact.hasm", "spread.hasm", "big.hobj"):
        expect(name, os.path.join(inputs, name), name)
    for source in ("compact", "spread"):
        out = os.path.join(work, f"{source}.hobj")
        run_pipeline([[os.path.join(bin_dir, "assembler"), f"{source}.hasm", "-o", out]], inputs, os.devnull)
        expect("expected.hobj", out, f"assembler {source}.hasm = expected.hobj")
    listing = os.path.join(work, "big.lst")
    run_pipeline([[os.path.join(bin_dir, "disassembler"), "big.hobj"]], inputs, listing)
    expect("expected.lst", listing, "disassembler big.hobj = expected.lst")
    piped = os.path.join(work, "piped.lst")
    run_pipeline([[os.path.join(bin_dir, "disassembler"), "big.hobj"], ["cat"]], inputs, piped)
    expect("expected.lst", piped, "disassembler big.hobj | cat = expected.lst")
    os.remove(piped)
    if failures:
        sys.exit(f"wrong output for {', '.join(failures)}: nothing is timed")
    return listing  # the floor's cat reads the checked listing


def compare(label, commands, inputs, stdout_path):
    """Runs the commands (pipelines) in alternation; returns the medians of
    wall and CPU time of each, in order."""
    for stages in commands:
        run_pipeline(stages, inputs, stdout_path)
    walls = [[] for _ in commands]
    cpus = [[] for _ in commands]
    for _ in range(RUNS):
        for side, stages in enumerate(commands):
            wall, cpu = run_pipeline(stages, inputs, stdout_path)
            walls[side].append(wall)
            cpus[side].append(cpu)
    print(f"\n{label} ({RUNS} runs each, in alternation, median and range in ms)")
    for side, stages in enumerate(commands):
        shown = " | ".join(" ".join(os.path.basename(a) if i == 0 else a for i, a in enumerate(s)) for s in stages)
        if side < len(commands) - 1:
            shown = f"[{os.path.basename(os.path.dirname(os.path.dirname(stages[0][0])))}] {shown}"
        w, c = walls[side], cpus[side]
        print(f"  {shown:60} wall {statistics.median(w) * 1000:8.1f} ({min(w) * 1000:.1f}-{max(w) * 1000:.1f})"
              f"  cpu {statistics.median(c) * 1000:8.1f} ({min(c) * 1000:.1f}-{max(c) * 1000:.1f})")
    return [(statistics.median(w), statistics.median(c)) for w, c in zip(walls, cpus)]


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    bin_dir, inputs, work, checksums = (os.path.abspath(a) for a in sys.argv[1:])
    os.makedirs(work, exist_ok=True)
    print("Checking outputs against", checksums)
    listing = check(bin_dir, inputs, work, read_checksums(checksums))

    befores = [os.path.abspath(d) for d in os.environ.get("FLOOR_BEFORE", "").split(":") if d]
    for before in befores:
        print("Checking the earlier programs in", before)
        check(before, inputs, work, read_checksums(checksums))
    bin_dirs = befores + [bin_dir]

    object_file = os.path.join(work, "x.hobj")
    listed = os.path.join(work, "listed.lst")

    def disassembler(d):
        return os.path.join(d, "disassembler")

    def assembler(d):
        return os.path.join(d, "assembler")

    rows = [
        ("listing through a pipe", lambda d: [[disassembler(d), "big.hobj"], ["cat"]], [["cat", listing], ["cat"]],
         os.devnull),
        ("listing into a file", lambda d: [[disassembler(d), "big.hobj"]], [["cat", listing]], listed),
        ("listing against xxd, through a pipe", lambda d: [[disassembler(d), "big.hobj"], ["cat"]],
         [["xxd", "big.hobj"], ["cat"]], os.devnull),
        ("assembler, 65536 words", lambda d: [[assembler(d), "compact.hasm", "-o", object_file]],
         [["cat", "compact.hasm", "compact.hasm"]], os.devnull),
        ("assembler, 1M lines", lambda d: [[assembler(d), "spread.hasm", "-o", object_file]],
         [["cat", "spread.hasm", "spread.hasm"]], os.devnull),
    ]
    results = []
    for label, program, floor, out in rows:
        medians = compare(label, [program(d) for d in bin_dirs] + [floor], inputs, out)
        floor_wall, floor_cpu = medians[-1]
        results.append((label, [(wall / floor_wall, cpu / floor_cpu) for wall, cpu in medians[:-1]]))
    os.remove(listed)

    if len(befores) == 1:
        heads = ["before", "now"]
    else:
        heads = [os.path.basename(os.path.dirname(d)) for d in befores] + ["now"]
    print("\n| run | " + " | ".join(f"{h}: x the floor (wall; CPU)" for h in heads) + " | target (wall; CPU) |")
    print("|---|" + "---|" * len(heads) + "---|")
    for label, ratios in results:
        shown = " | ".join(f"{w:.2f}; {c:.2f}" for w, c in ratios)
        target = TARGETS[label]
        if target is None:
            print(f"| {label} | {shown} | none |")
            continue
        wall, cpu = ratios[-1]
        met = "met" if wall <= target[0] and (target[1] is None or cpu <= target[1]) else "MISSED"
        shown_target = f"<= {target[0]}" + ("" if target[1] is None else f"; <= {target[1]}")
        print(f"| {label} | {shown} | {shown_target} {met} |")


if __name__ == "__main__":
    main()
